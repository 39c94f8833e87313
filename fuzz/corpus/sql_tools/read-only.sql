SELECT * FROM "Müşteriler" WHERE ad = 'Çağrı';
EXPLAIN SELECT 1;
PRAGMA table_info(users);
SHOW TABLES;
VALUES (1), (2);
