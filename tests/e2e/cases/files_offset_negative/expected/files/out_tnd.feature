7_1_ca_4	7	ZAF_STR	ca	4	8	+	1	9
7_3_ga_4	7	ZAF_STR	ga	4	8	+	3	11
