-- Demo content for a fresh database: courses, materials, questions with
-- their answer choices, students, rooms, scores and the administrator.
--
-- Load once, after schema.sql, into an empty database. Explicit IDs keep
-- the references between the tables stable.
--
-- Administrator login: user "admin", password "ganti-saya-segera".
-- Change it right after the first login (the stored value is an argon2id
-- hash of that password).

SET NAMES utf8mb4 COLLATE utf8mb4_general_ci;

-- ---------------------------------------------------------------------------
-- Administrator
-- ---------------------------------------------------------------------------
INSERT INTO admin (username, password) VALUES
  ('admin', '$argon2id$v=19$m=65536,t=2,p=1$ZOoE6IOo3YuTc8GSY1NS8w$7u25Po7CUEerVMfOhTcbd0a04wRu0zLPB+TIRZrv2lc');

-- ---------------------------------------------------------------------------
-- Question types
-- ---------------------------------------------------------------------------
INSERT INTO jenis_soal (ID, Nama) VALUES
  (1, 'Pilihan Ganda'),
  (2, 'Isian Singkat'),
  (3, 'Benar/Salah');

-- ---------------------------------------------------------------------------
-- Courses
-- ---------------------------------------------------------------------------
INSERT INTO mata_kuliah (Kode_MK, Nama, SKS, Deskripsi) VALUES
  ('IF101', 'Algoritma dan Pemrograman', 4, 'Dasar logika dan algoritma'),
  ('IF102', 'Struktur Data',             3, 'Penyimpanan dan olah data'),
  ('IF201', 'Basis Data',                3, 'Model relasional dan SQL'),
  ('IF301', 'Jaringan Komputer',         3, 'Dasar protokol jaringan');

-- ---------------------------------------------------------------------------
-- Learning materials
-- ---------------------------------------------------------------------------
INSERT INTO materi (ID, nama, deskripsi, Kode_MK) VALUES
  (1, 'Algoritma Dasar',            'Konsep dasar algoritma',    'IF101'),
  (2, 'Percabangan dan Perulangan', 'Struktur kontrol program',  'IF101'),
  (3, 'Stack dan Queue',            'Struktur data linear',      'IF102'),
  (4, 'Algoritma Pengurutan',       'Metode pengurutan data',    'IF102'),
  (5, 'SQL Dasar',                  'Perintah DDL dan DML',      'IF201'),
  (6, 'Normalisasi',                'Bentuk normal tabel',       'IF201'),
  (7, 'Model OSI dan TCP/IP',       'Lapisan protokol jaringan', 'IF301');

-- ---------------------------------------------------------------------------
-- Questions (kesulitan: 1 mudah, 2 sedang, 3 sulit,
-- ID_jenis_soal: 1 pilihan ganda, 2 isian singkat, 3 benar/salah)
-- ---------------------------------------------------------------------------
INSERT INTO soal (ID, soal, ID_materi, kesulitan, ID_jenis_soal, images) VALUES
  -- Algoritma Dasar: level 1
  ( 1, 'Algoritma adalah ...?',            1, 1, 1, ''),
  ( 2, 'Simbol keputusan pada flowchart?', 1, 1, 1, 'img/soal/flowchart-simbol.png'),
  ( 3, 'Simbol awal/akhir flowchart?',     1, 1, 1, 'img/soal/flowchart-simbol.png'),
  ( 4, 'Pseudocode dapat dikompilasi.',    1, 1, 3, ''),
  ( 5, 'Tipe data untuk bilangan bulat?',  1, 1, 2, ''),
  ( 6, 'Tipe data nilai benar/salah?',     1, 1, 1, ''),
  ( 7, 'Operator sisa bagi di Python?',    1, 1, 2, ''),
  -- Algoritma Dasar: level 2
  ( 8, 'Hasil 7 div 2 (bagi bulat)?',      1, 2, 1, ''),
  ( 9, 'Jika x=5, nilai x*2+1 adalah?',    1, 2, 1, ''),
  (10, 'Kompleksitas pencarian linear?',   1, 2, 1, ''),
  (11, 'Variabel lokal berlaku global.',   1, 2, 3, ''),
  (12, 'Sifat algoritma harus berhenti?',  1, 2, 2, ''),
  -- Algoritma Dasar: level 3
  (13, 'Kompleksitas binary search?',      1, 3, 1, ''),
  (14, 'Kompleksitas dua loop bersarang?', 1, 3, 1, ''),
  (15, 'Rekursi wajib punya kasus ...?',   1, 3, 2, ''),
  (16, 'Faktorial 5 (5!) bernilai?',       1, 3, 1, ''),
  -- Percabangan dan Perulangan
  (17, 'Perulangan dengan jumlah pasti?',  2, 1, 1, ''),
  (18, 'do-while minimal jalan sekali.',   2, 1, 3, ''),
  (19, 'for i in range(3): berapa kali?',  2, 2, 1, ''),
  (20, 'Keyword keluar paksa dari loop?',  2, 3, 2, ''),
  -- Stack dan Queue
  (21, 'Prinsip kerja stack?',             3, 1, 1, ''),
  (22, 'Prinsip kerja queue?',             3, 1, 1, ''),
  (23, 'Operasi menambah data ke stack?',  3, 2, 2, ''),
  (24, 'Fitur undo memakai queue.',        3, 3, 3, ''),
  -- Algoritma Pengurutan
  (25, 'Sort tukar elemen bersebelahan?',  4, 1, 1, ''),
  (26, 'Rata-rata waktu quick sort?',      4, 2, 1, ''),
  (27, 'Merge sort: divide and conquer.',  4, 2, 3, ''),
  (28, 'Worst case merge sort?',           4, 3, 1, ''),
  -- SQL Dasar
  (29, 'Perintah untuk mengambil data?',   5, 1, 1, ''),
  (30, 'Perintah SQL membuat tabel?',      5, 1, 2, ''),
  (31, 'DELETE termasuk perintah DML.',    5, 1, 3, ''),
  (32, 'Klausa penyaring hasil GROUP BY?', 5, 2, 1, ''),
  (33, 'Fungsi agregat penghitung baris?', 5, 2, 1, ''),
  (34, 'JOIN berisi semua baris kiri?',    5, 3, 1, ''),
  -- Normalisasi
  (35, 'Kunci unik tiap baris tabel?',     6, 1, 1, ''),
  (36, '1NF: nilai atribut harus atomik.', 6, 2, 3, ''),
  (37, '2NF hapus ketergantungan ...?',    6, 3, 1, ''),
  -- Model OSI dan TCP/IP
  (38, 'Jumlah lapisan model OSI?',        7, 1, 1, ''),
  (39, 'Protokol penerjemah nama domain?', 7, 1, 2, ''),
  (40, 'Port default HTTPS?',              7, 2, 1, ''),
  (41, 'TCP bersifat connectionless.',     7, 2, 3, ''),
  (42, 'Lapisan OSI tempat kerja router?', 7, 3, 1, '');

-- ---------------------------------------------------------------------------
-- Answer choices (short answers compare without regard to case)
-- ---------------------------------------------------------------------------
INSERT INTO pilihan_jawaban (ID, ID_soal, pilihan, isTrue, ignoreCase) VALUES
  -- 1
  (  1,  1, 'Langkah logis penyelesaian', 1, 0),
  (  2,  1, 'Bahasa pemrograman',         0, 0),
  (  3,  1, 'Perangkat keras komputer',   0, 0),
  (  4,  1, 'Sistem operasi',             0, 0),
  -- 2
  (  5,  2, 'Belah ketupat',              1, 0),
  (  6,  2, 'Persegi panjang',            0, 0),
  (  7,  2, 'Oval',                       0, 0),
  (  8,  2, 'Jajar genjang',              0, 0),
  -- 3
  (  9,  3, 'Oval (terminator)',          1, 0),
  ( 10,  3, 'Belah ketupat',              0, 0),
  ( 11,  3, 'Persegi panjang',            0, 0),
  ( 12,  3, 'Jajar genjang',              0, 0),
  -- 4
  ( 13,  4, 'Benar',                      0, 0),
  ( 14,  4, 'Salah',                      1, 0),
  -- 5
  ( 15,  5, 'integer',                    1, 1),
  -- 6
  ( 16,  6, 'Boolean',                    1, 0),
  ( 17,  6, 'Integer',                    0, 0),
  ( 18,  6, 'Float',                      0, 0),
  ( 19,  6, 'Char',                       0, 0),
  -- 7
  ( 20,  7, '%',                          1, 1),
  -- 8
  ( 21,  8, '3',                          1, 0),
  ( 22,  8, '3.5',                        0, 0),
  ( 23,  8, '4',                          0, 0),
  ( 24,  8, '1',                          0, 0),
  -- 9
  ( 25,  9, '11',                         1, 0),
  ( 26,  9, '10',                         0, 0),
  ( 27,  9, '12',                         0, 0),
  ( 28,  9, '7',                          0, 0),
  -- 10
  ( 29, 10, 'O(n)',                       1, 0),
  ( 30, 10, 'O(log n)',                   0, 0),
  ( 31, 10, 'O(1)',                       0, 0),
  ( 32, 10, 'O(n^2)',                     0, 0),
  -- 11
  ( 33, 11, 'Benar',                      0, 0),
  ( 34, 11, 'Salah',                      1, 0),
  -- 12
  ( 35, 12, 'finiteness',                 1, 1),
  -- 13
  ( 36, 13, 'O(log n)',                   1, 0),
  ( 37, 13, 'O(n)',                       0, 0),
  ( 38, 13, 'O(n log n)',                 0, 0),
  ( 39, 13, 'O(1)',                       0, 0),
  -- 14
  ( 40, 14, 'O(n^2)',                     1, 0),
  ( 41, 14, 'O(n)',                       0, 0),
  ( 42, 14, 'O(2n)',                      0, 0),
  ( 43, 14, 'O(log n)',                   0, 0),
  -- 15
  ( 44, 15, 'basis',                      1, 1),
  -- 16
  ( 45, 16, '120',                        1, 0),
  ( 46, 16, '24',                         0, 0),
  ( 47, 16, '60',                         0, 0),
  ( 48, 16, '720',                        0, 0),
  -- 17
  ( 49, 17, 'for',                        1, 0),
  ( 50, 17, 'while',                      0, 0),
  ( 51, 17, 'if',                         0, 0),
  ( 52, 17, 'switch',                     0, 0),
  -- 18
  ( 53, 18, 'Benar',                      1, 0),
  ( 54, 18, 'Salah',                      0, 0),
  -- 19
  ( 55, 19, '3',                          1, 0),
  ( 56, 19, '2',                          0, 0),
  ( 57, 19, '4',                          0, 0),
  ( 58, 19, '1',                          0, 0),
  -- 20
  ( 59, 20, 'break',                      1, 1),
  -- 21
  ( 60, 21, 'LIFO',                       1, 0),
  ( 61, 21, 'FIFO',                       0, 0),
  ( 62, 21, 'Acak',                       0, 0),
  ( 63, 21, 'Berdasarkan prioritas',      0, 0),
  -- 22
  ( 64, 22, 'FIFO',                       1, 0),
  ( 65, 22, 'LIFO',                       0, 0),
  ( 66, 22, 'Acak',                       0, 0),
  ( 67, 22, 'Berdasarkan prioritas',      0, 0),
  -- 23
  ( 68, 23, 'push',                       1, 1),
  -- 24
  ( 69, 24, 'Benar',                      0, 0),
  ( 70, 24, 'Salah',                      1, 0),
  -- 25
  ( 71, 25, 'Bubble sort',                1, 0),
  ( 72, 25, 'Merge sort',                 0, 0),
  ( 73, 25, 'Quick sort',                 0, 0),
  ( 74, 25, 'Selection sort',             0, 0),
  -- 26
  ( 75, 26, 'O(n log n)',                 1, 0),
  ( 76, 26, 'O(n^2)',                     0, 0),
  ( 77, 26, 'O(n)',                       0, 0),
  ( 78, 26, 'O(log n)',                   0, 0),
  -- 27
  ( 79, 27, 'Benar',                      1, 0),
  ( 80, 27, 'Salah',                      0, 0),
  -- 28
  ( 81, 28, 'O(n log n)',                 1, 0),
  ( 82, 28, 'O(n^2)',                     0, 0),
  ( 83, 28, 'O(n)',                       0, 0),
  ( 84, 28, 'O(2^n)',                     0, 0),
  -- 29
  ( 85, 29, 'SELECT',                     1, 0),
  ( 86, 29, 'INSERT',                     0, 0),
  ( 87, 29, 'UPDATE',                     0, 0),
  ( 88, 29, 'DELETE',                     0, 0),
  -- 30
  ( 89, 30, 'CREATE TABLE',               1, 1),
  -- 31
  ( 90, 31, 'Benar',                      1, 0),
  ( 91, 31, 'Salah',                      0, 0),
  -- 32
  ( 92, 32, 'HAVING',                     1, 0),
  ( 93, 32, 'WHERE',                      0, 0),
  ( 94, 32, 'ORDER BY',                   0, 0),
  ( 95, 32, 'LIMIT',                      0, 0),
  -- 33
  ( 96, 33, 'COUNT()',                    1, 0),
  ( 97, 33, 'SUM()',                      0, 0),
  ( 98, 33, 'AVG()',                      0, 0),
  ( 99, 33, 'MAX()',                      0, 0),
  -- 34
  (100, 34, 'LEFT JOIN',                  1, 0),
  (101, 34, 'INNER JOIN',                 0, 0),
  (102, 34, 'RIGHT JOIN',                 0, 0),
  (103, 34, 'CROSS JOIN',                 0, 0),
  -- 35
  (104, 35, 'Primary key',                1, 0),
  (105, 35, 'Foreign key',                0, 0),
  (106, 35, 'Index',                      0, 0),
  (107, 35, 'View',                       0, 0),
  -- 36
  (108, 36, 'Benar',                      1, 0),
  (109, 36, 'Salah',                      0, 0),
  -- 37
  (110, 37, 'Parsial',                    1, 0),
  (111, 37, 'Transitif',                  0, 0),
  (112, 37, 'Multivalue',                 0, 0),
  (113, 37, 'Join',                       0, 0),
  -- 38
  (114, 38, '7',                          1, 0),
  (115, 38, '4',                          0, 0),
  (116, 38, '5',                          0, 0),
  (117, 38, '6',                          0, 0),
  -- 39
  (118, 39, 'DNS',                        1, 1),
  -- 40
  (119, 40, '443',                        1, 0),
  (120, 40, '80',                         0, 0),
  (121, 40, '21',                         0, 0),
  (122, 40, '8080',                       0, 0),
  -- 41
  (123, 41, 'Benar',                      0, 0),
  (124, 41, 'Salah',                      1, 0),
  -- 42
  (125, 42, 'Network',                    1, 0),
  (126, 42, 'Data link',                  0, 0),
  (127, 42, 'Transport',                  0, 0),
  (128, 42, 'Physical',                   0, 0);

-- ---------------------------------------------------------------------------
-- Students (Fajar is the teaching assistant with the admin flag)
-- ---------------------------------------------------------------------------
INSERT INTO mahasiswa (ID, email, nama, coin, powerups, isAdmin) VALUES
  (1, 'andi.pratama@student.ac.id',  'Andi Pratama',    150, 3, 0),
  (2, 'siti.rahma@student.ac.id',    'Siti Rahmawati',  320, 5, 0),
  (3, 'budi.santoso@student.ac.id',  'Budi Santoso',     80, 1, 0),
  (4, 'dewi.lestari@student.ac.id',  'Dewi Lestari',    210, 2, 0),
  (5, 'rizky.maulana@student.ac.id', 'Rizky Maulana',    45, 0, 0),
  (6, 'fajar.nugroho@student.ac.id', 'Fajar Nugroho',   500, 8, 1);

-- ---------------------------------------------------------------------------
-- Multiplayer rooms (player and keyPlayer are texts owned by the game client,
-- here: comma-separated student IDs)
-- ---------------------------------------------------------------------------
INSERT INTO room (ID, kode, player, keyPlayer, ID_materi) VALUES
  (1, 'ALG7K2', '1,2,4', '1', 1),
  (2, 'SQL3MX', '2,3',   '2', 5),
  (3, 'NET8PZ', '5',     '5', 7);

-- ---------------------------------------------------------------------------
-- Scores
-- ---------------------------------------------------------------------------
INSERT INTO leaderboard (ID, skor, ID_materi, ID_player) VALUES
  ( 1, 850, 1, 2),
  ( 2, 720, 1, 1),
  ( 3, 640, 1, 4),
  ( 4, 410, 1, 3),
  ( 5, 300, 1, 5),
  ( 6, 560, 2, 1),
  ( 7, 480, 3, 4),
  ( 8, 900, 5, 2),
  ( 9, 530, 5, 3),
  (10, 610, 7, 5),
  (11, 470, 7, 1);
