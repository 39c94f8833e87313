PRAGMA ›žinsu.e'r_versi˜onxxxx_in.'user_version' = cache_size;
EXPLAIN ("analyGMA ›žinsu.e'r_versi˜onxxxx_in.'user_version' = cache_size;
EXPLAIN ze") DELETE sizeº;
EXMLIIN ("analà\e)ED "L;ETEFROM t;
 DELIMITERx //
