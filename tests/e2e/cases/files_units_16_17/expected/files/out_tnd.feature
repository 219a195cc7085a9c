7_2_cgtaacgttgcatgca_2	7	ZAF_STR	cgtaacgttgcatgca	2	32	+	2	34
7_36_17_2	7	ZAF_STR	gatccatgaccttagag	2	34	+	36	70
