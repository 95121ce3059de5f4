#pragma once

#include <string_view>

/// Every answer text of the controllers, once.
namespace app::msg {

// Shared by the database actions.
inline constexpr std::string_view kConnectFailed = "Koneksi database gagal";
inline constexpr std::string_view kQueryFailed = "Query gagal";
inline constexpr std::string_view kReadFailed = "Baca data gagal";
inline constexpr std::string_view kInsertFailed = "Insert data gagal";
inline constexpr std::string_view kUpdateFailed = "Update data gagal";
inline constexpr std::string_view kDeleteFailed = "Delete data gagal";
inline constexpr std::string_view kValidationFailed = "Validasi gagal";

// Answer choices.
inline constexpr std::string_view kPilihanCreated = "Data pilihan berhasil ditambahkan";

// Questions.
inline constexpr std::string_view kSoalReadFailed = "Baca data soal gagal";
inline constexpr std::string_view kChoiceReadFailed = "Baca data pilihan jawaban gagal";
inline constexpr std::string_view kLimitNotPositive = "Batas limit harus lebih dari 0";
inline constexpr std::string_view kMediumCheckFailed = "Pengecekan soal medium gagal";
inline constexpr std::string_view kHardCheckFailed = "Pengecekan soal hard gagal";
inline constexpr std::string_view kIdExists = "ID sudah ada";
inline constexpr std::string_view kLastIdFailed = "Gagal mendapatkan ID terakhir";
inline constexpr std::string_view kChoiceInsertFailed = "Insert pilihan gagal";
inline constexpr std::string_view kChoicesFetchFailed = "Gagal mengambil pilihan jawaban";
inline constexpr std::string_view kChoicesScanFailed = "Gagal memindai pilihan jawaban";
inline constexpr std::string_view kChoicesUpdateFailed = "Update pilihan jawaban gagal";
inline constexpr std::string_view kSoalCreated = "Data soal berhasil ditambahkan";
inline constexpr std::string_view kSoalUpdated = "Data soal dan pilihan berhasil diupdate";
inline constexpr std::string_view kSoalDeleted = "Data soal berhasil dihapus";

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
