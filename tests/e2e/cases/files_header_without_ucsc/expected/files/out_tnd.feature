7_1_ca_4	7	ZAF_STR	ca	4	8	+	1	9
