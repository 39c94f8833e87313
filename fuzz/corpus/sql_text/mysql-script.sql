# a hash comment; still a comment
INSERT INTO `my;table` (a, b) VALUES ('it''s', "dq \" ;"), (0x1F, b'01');
SELECT * FROM t WHERE a -- c
= 1;;
DELIMITER ;
