\! ls
system ls
SELECT 'a\';' FROM dual; # comment
/*!50003 SET @x = 1 */;
