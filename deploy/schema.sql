-- Database schema of the quiz server.
--
-- Loaded at every start of the database, so every statement must stay
-- idempotent (CREATE TABLE IF NOT EXISTS). The loader selects the
-- database. This file never creates or switches one.
--
-- Column order matters: the server reads whole rows with SELECT * and
-- assigns the columns by position. Do not reorder, insert or drop columns.
--
-- Conventions:
--   * every column is NOT NULL (a NULL cannot be read into a record),
--   * identifiers, scores, levels and material/player references are read
--     into unsigned 64-bit fields: BIGINT UNSIGNED,
--   * coin and powerups are signed 64-bit: BIGINT,
--   * flags are TINYINT(1) restricted to 0/1,
--   * short texts are VARCHAR(32), defaults are 0 and the empty text.
--
-- There are no foreign keys on purpose: the server deletes courses,
-- materials, questions and students without touching their dependent rows,
-- and those deletes must not be refused.
--
-- Keys added after tables were first created also go into
-- deploy/schema-keys.sql, which brings older databases up to date.
--
-- The server must run with lower_case_table_names=1 (some statements write
-- the room table as ROOM).
--
-- Every table has a primary key: a Galera cluster replicates rows by it
-- (without one, updates and deletes on other nodes are slow and unsafe).

-- Administrator credentials. `password` holds an argon2id encoded hash
-- ($argon2id$v=19$m=...,t=...,p=...$salt$hash), far longer than 32 chars.
CREATE TABLE IF NOT EXISTS admin (
  username VARCHAR(32)  NOT NULL DEFAULT '',
  password VARCHAR(255) NOT NULL DEFAULT '',
  PRIMARY KEY (username)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Question types (read-only for the server).
CREATE TABLE IF NOT EXISTS jenis_soal (
  ID   BIGINT UNSIGNED NOT NULL DEFAULT 0,
  Nama VARCHAR(32)     NOT NULL DEFAULT '',
  PRIMARY KEY (ID)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Students. Note: email comes before nama.
CREATE TABLE IF NOT EXISTS mahasiswa (
  ID       BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  email    VARCHAR(32)     NOT NULL DEFAULT '',
  nama     VARCHAR(32)     NOT NULL DEFAULT '',
  coin     BIGINT          NOT NULL DEFAULT 0,
  powerups BIGINT          NOT NULL DEFAULT 0,
  isAdmin  TINYINT(1)      NOT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  UNIQUE KEY uq_mahasiswa_email (email),
  CONSTRAINT chk_mahasiswa_isadmin CHECK (isAdmin IN (0, 1))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Courses, keyed by their course code.
CREATE TABLE IF NOT EXISTS mata_kuliah (
  Kode_MK   VARCHAR(32)     NOT NULL,
  Nama      VARCHAR(32)     NOT NULL DEFAULT '',
  SKS       BIGINT UNSIGNED NOT NULL DEFAULT 0,
  Deskripsi VARCHAR(32)     NOT NULL DEFAULT '',
  PRIMARY KEY (Kode_MK)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Learning materials. Kode_MK refers to mata_kuliah.Kode_MK.
CREATE TABLE IF NOT EXISTS materi (
  ID        BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  nama      VARCHAR(32)     NOT NULL DEFAULT '',
  deskripsi VARCHAR(32)     NOT NULL DEFAULT '',
  Kode_MK   VARCHAR(32)     NOT NULL DEFAULT '',
  PRIMARY KEY (ID),
  KEY idx_materi_kode_mk (Kode_MK)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Questions. Note: ID_materi comes before kesulitan (level 1, 2 or 3).
CREATE TABLE IF NOT EXISTS soal (
  ID            BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  soal          VARCHAR(32)     NOT NULL DEFAULT '',
  ID_materi     BIGINT UNSIGNED NOT NULL DEFAULT 0,
  kesulitan     BIGINT UNSIGNED NOT NULL DEFAULT 0,
  ID_jenis_soal BIGINT UNSIGNED NOT NULL DEFAULT 0,
  images        VARCHAR(1024)   NOT NULL DEFAULT '',
  PRIMARY KEY (ID),
  KEY idx_soal_materi_kesulitan (ID_materi, kesulitan)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Answer choices of a question. The insert of the choices of a question does
-- not give ignoreCase, so it relies on the default.
CREATE TABLE IF NOT EXISTS pilihan_jawaban (
  ID         BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  ID_soal    BIGINT UNSIGNED NOT NULL DEFAULT 0,
  pilihan    VARCHAR(32)     NOT NULL DEFAULT '',
  isTrue     TINYINT(1)      NOT NULL DEFAULT 0,
  ignoreCase TINYINT(1)      NOT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  KEY idx_pilihan_jawaban_soal (ID_soal),
  CONSTRAINT chk_pilihan_jawaban_istrue CHECK (isTrue IN (0, 1)),
  CONSTRAINT chk_pilihan_jawaban_ignorecase CHECK (ignoreCase IN (0, 1))
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Scores: one student (ID_player) in one material (ID_materi).
CREATE TABLE IF NOT EXISTS leaderboard (
  ID        BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  skor      BIGINT UNSIGNED NOT NULL DEFAULT 0,
  ID_materi BIGINT UNSIGNED NOT NULL DEFAULT 0,
  ID_player BIGINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  UNIQUE KEY uq_leaderboard_materi_player (ID_materi, ID_player),
  -- The ten best, overall and of one material: ten rows read in score
  -- order, no sort.
  KEY idx_leaderboard_skor (skor),
  KEY idx_leaderboard_materi_skor (ID_materi, skor)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;

-- Multiplayer rooms. player and keyPlayer are opaque texts owned by the
-- game client.
CREATE TABLE IF NOT EXISTS room (
  ID        BIGINT UNSIGNED NOT NULL AUTO_INCREMENT,
  kode      VARCHAR(32)     NOT NULL DEFAULT '',
  player    VARCHAR(32)     NOT NULL DEFAULT '',
  keyPlayer VARCHAR(32)     NOT NULL DEFAULT '',
  ID_materi BIGINT UNSIGNED NOT NULL DEFAULT 0,
  PRIMARY KEY (ID),
  UNIQUE KEY uq_room_kode (kode),
  KEY idx_room_materi (ID_materi)
) ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_general_ci;
