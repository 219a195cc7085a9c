c1_1_ca_5	c1	ZAF_STR	ca	5	10	+	1	11
