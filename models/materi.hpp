#pragma once

#include <cstdint>
#include <string>

#include "models/matkul.hpp"

namespace models {

/// A learning material of a course; the listings fill only the course's name.
struct Materi {
    std::uint64_t ID{};
    std::string Nama;
    std::string Deskripsi;
    std::string Kode_MK;
    models::MataKuliah MataKuliah;

    static constexpr std::string_view kRecordName = "Materi";
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple{F<&Materi::ID>("ID"), F<&Materi::Nama>("Nama"), F<&Materi::Deskripsi>("Deskripsi"),
                          F<&Materi::Kode_MK>("Kode_MK"), F<&Materi::MataKuliah>("MataKuliah")};
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
