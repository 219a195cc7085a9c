chr1_1_a_4	chr1	ZAF_STR	a	4	4	+	1	5
chr1_7_tg_3	chr1	ZAF_STR	tg	3	6	+	7	13
chr1_3_t_6	chr1	ZAF_STR	t	6	6	+	3	9
