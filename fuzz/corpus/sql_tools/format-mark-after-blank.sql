WITH gone AS)
SAS)
SELECT count(*) FROM gone;
WITH x AS (OPog SEELECT count(*) FROM ́gone;
WITH x AS (OPog SELECT DROP* FROM H;
