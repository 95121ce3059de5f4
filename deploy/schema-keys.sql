-- Keys added after the first release of the schema. deploy/schema.sql
-- creates new tables with them; a database made before they existed gets them
-- from these statements, which scripts/db.sh runs one by one at every start.
-- When existing rows already break a unique key, the key is not added and
-- every row is kept (the start says so in one line); remove the duplicates
-- and start again to get the key. One statement per line, each of the form
-- ALTER TABLE <table> ADD [UNIQUE] KEY IF NOT EXISTS <key> (<columns>);
-- or ALTER TABLE <table> ADD PRIMARY KEY IF NOT EXISTS (<columns>);

-- One administrator row per user name; also the primary key that a Galera
-- cluster needs on every table.
ALTER TABLE admin ADD PRIMARY KEY IF NOT EXISTS (username);

-- One student per e-mail address: the lookups by address name exactly one row.
ALTER TABLE mahasiswa ADD UNIQUE KEY IF NOT EXISTS uq_mahasiswa_email (email);
-- One score per player and material.
ALTER TABLE leaderboard ADD UNIQUE KEY IF NOT EXISTS uq_leaderboard_materi_player (ID_materi, ID_player);
-- The ten best of one material: read in score order, ten rows, no sort.
ALTER TABLE leaderboard ADD KEY IF NOT EXISTS idx_leaderboard_materi_skor (ID_materi, skor);
