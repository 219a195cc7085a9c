m9_1_ca_4	m9	ZAF_STR	ca	4	8	+	1	9
