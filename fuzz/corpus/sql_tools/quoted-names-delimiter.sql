PRAGMA main.'user_version' = cache_size;
EXPLAIN ("analyze") DELETE FROM t;
 DELIMITERx //
