WITH gone AS (DELETE FROM orders WHERE status = 'cancelled' RETURNING id)
SELECT count(*) FROM gone;
WITH x AS (SELECT 1) INSERT INTO log SELECT * FROM x;
