/*
 * Declares the course record: code, name, SKS and description, with Fields() pairing each member
 * with its field name.
 */
#pragma once

#include <cstdint>
#include <string>

#include "mvc/record/field.hpp"
#include "mvc/record/validation.hpp"

namespace models {

/// A course, keyed by its code (column Kode_MK).
struct MataKuliah {
    // The record has no numeric ID; the code is its key.
    std::string Kode;
    std::string Nama;
    // Unsigned and zero by default, so a new record holds zero until it is set.
    std::uint64_t SKS{};
    std::string Deskripsi;

    static constexpr std::string_view kRecordName = "MataKuliah";
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple{F<&MataKuliah::Kode>("Kode"), F<&MataKuliah::Nama>("Nama"), F<&MataKuliah::SKS>("SKS"),
                          F<&MataKuliah::Deskripsi>("Deskripsi")};
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
