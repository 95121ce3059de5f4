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

}  // namespace app::msg
