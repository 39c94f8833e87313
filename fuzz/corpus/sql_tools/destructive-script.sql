-- nightly clean-up
delete from sessions;
UPDATE users SET active = false WHERE last_seen < now() - interval '1 year';
DROP TABLE IF EXISTS tmp_import;
truncate audit_log;
ALTER TABLE users ADD COLUMN nickname text;
