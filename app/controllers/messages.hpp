/*
 * Holds every fixed answer text the controllers send, as compile-time string views grouped by the
 * entity they concern. Failure texts also become label values of the database-failure metric, so
 * each text added here adds one possible label value.
 */
#pragma once

#include <string_view>

/// Every answer text of the controllers, once.
namespace app::msg {

// Shared by the database actions.
inline constexpr std::string_view kConnectFailed = "Koneksi database gagal";
// Count's only failure text, whatever kind of database failure occurs.
inline constexpr std::string_view kQueryFailed = "Query gagal";
inline constexpr std::string_view kReadFailed = "Baca data gagal";
// The insert failure text shared by the course, choice, question and room creators.
inline constexpr std::string_view kInsertFailed = "Insert data gagal";
inline constexpr std::string_view kUpdateFailed = "Update data gagal";
inline constexpr std::string_view kDeleteFailed = "Delete data gagal";
// Sent before any database work when Valid rejects the record in Create or Update.
inline constexpr std::string_view kValidationFailed = "Validasi gagal";

// Answer choices.
inline constexpr std::string_view kPilihanCreated = "Data pilihan berhasil ditambahkan";

// Questions.
inline constexpr std::string_view kSoalReadFailed = "Baca data soal gagal";
inline constexpr std::string_view kChoiceReadFailed = "Baca data pilihan jawaban gagal";
// GetAll's answer when its limit is zero or below; no question is counted or read.
inline constexpr std::string_view kLimitNotPositive = "Batas limit harus lebih dari 0";
// GetAll's answer when counting the difficulty-2 questions of the material fails; kHardCheckFailed
// does the same for difficulty 3.
inline constexpr std::string_view kMediumCheckFailed = "Pengecekan soal medium gagal";
inline constexpr std::string_view kHardCheckFailed = "Pengecekan soal hard gagal";
// Given by the question creator for a duplicate key on insert.
inline constexpr std::string_view kIdExists = "ID sudah ada";
// Given when reading LAST_INSERT_ID after the question insert fails, before any choice is written.
inline constexpr std::string_view kLastIdFailed = "Gagal mendapatkan ID terakhir";
inline constexpr std::string_view kChoiceInsertFailed = "Insert pilihan gagal";
// UpdateChoices passes this and kChoicesScanFailed together as the read texts for its fetch of the
// stored choices.
inline constexpr std::string_view kChoicesFetchFailed = "Gagal mengambil pilihan jawaban";
inline constexpr std::string_view kChoicesScanFailed = "Gagal memindai pilihan jawaban";
inline constexpr std::string_view kChoicesUpdateFailed = "Update pilihan jawaban gagal";
inline constexpr std::string_view kSoalCreated = "Data soal berhasil ditambahkan";
// Sent after Update even when no stored choice matched any wanted element.
inline constexpr std::string_view kSoalUpdated = "Data soal dan pilihan berhasil diupdate";
inline constexpr std::string_view kSoalDeleted = "Data soal berhasil dihapus";

// Courses.
inline constexpr std::string_view kKodeMkExists = "Kode MK sudah ada";
inline constexpr std::string_view kMataKuliahCreated = "Data mata kuliah berhasil ditambahkan";
inline constexpr std::string_view kMatkulUpdated = "Data matkul berhasil diupdate";
inline constexpr std::string_view kMatkulDeleted = "Data matkul berhasil dihapus";

// Materials.
inline constexpr std::string_view kIdMateriExists = "ID materi sudah ada";
inline constexpr std::string_view kMateriCreated = "Data materi berhasil ditambahkan";
inline constexpr std::string_view kMateriUpdated = "Data materi berhasil diupdate";
inline constexpr std::string_view kMateriDeleted = "Data materi berhasil dihapus";

// Students.
inline constexpr std::string_view kMahasiswaCreated = "Data mahasiswa berhasil ditambahkan";
inline constexpr std::string_view kPowerupsChanged = "Powerups berhasil diganti";
inline constexpr std::string_view kCoinChanged = "Coin berhasil diganti";
inline constexpr std::string_view kAdminGranted = "Akses admin baru berhasil diberikan";
inline constexpr std::string_view kMahasiswaDeleted = "Data mahasiswa berhasil dihapus";

// Administrator.
inline constexpr std::string_view kPasswordUpdated = "Password admin berhasil diupdate";
// One text covers both a wrong name and a wrong password alike.
inline constexpr std::string_view kLoginRefused = "Nama pengguna atau kata sandi salah.";
inline constexpr std::string_view kLoginWait =
    "Terlalu banyak percobaan masuk. Tunggu beberapa menit, lalu coba lagi.";
inline constexpr std::string_view kAdminOnly = "Akses ditolak: masuk sebagai administrator terlebih dahulu.";

// Rooms.
inline constexpr std::string_view kKodeRoomExists = "Kode room sudah ada";
inline constexpr std::string_view kRoomCreated = "Data room berhasil ditambahkan";
inline constexpr std::string_view kPlayersChanged = "Data player baru berhasil ditambahkan";
inline constexpr std::string_view kKeyPlayerChanged = "Data key player baru berhasil ditambahkan";
inline constexpr std::string_view kRoomDeleted = "Data room berhasil dihapus";

// Leaderboard.
inline constexpr std::string_view kIdLeaderboardExists = "ID leaderboard sudah ada";
inline constexpr std::string_view kLeaderboardCreated = "Data leaderboard berhasil ditambahkan";
inline constexpr std::string_view kLeaderboardUpdated = "Data leaderboard berhasil diupdate";

}  // namespace app::msg
