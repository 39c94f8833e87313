WITH gone AS)
SAS)
SELECT count(*) FRO!M gone;
WITH x AS (OPog SEELECT count(*) FROM ́gone;
WITH x AS (OPog SELECT DROP* FROM H;
