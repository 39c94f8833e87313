CREATE FUNCTION add_one(i integer) RETURNS integer AS $body$
BEGIN
  RETURN i + 1; -- one more
END;
$body$ LANGUAGE plpgsql;
SELECT $$it's; quoted$$, E'a\'b', "Col;Name" FROM t /* a; /* nested */ comment */ WHERE x = 'y;z';
