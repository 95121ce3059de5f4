/*
 * Declares the student record: an unsigned ID, e-mail, name, two signed counters and an admin
 * flag, with Fields() pairing every member with its field name in declaration order.
 */
#pragma once

#include <cstdint>
#include <string>

#include "mvc/record/field.hpp"
#include "mvc/record/validation.hpp"

namespace models {

/// A student, looked up by e-mail address.
struct Mahasiswa {
    std::uint64_t ID{};
    std::string Email;
    std::string Nama;
    // Coin and Powerups are signed, so they can hold negative values, unlike the unsigned ID.
    std::int64_t Coin{};
    std::int64_t Powerups{};
    // Value-initialised, so a new record is not an admin.
    bool IsAdmin{};

    static constexpr std::string_view kRecordName = "Mahasiswa";
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple{F<&Mahasiswa::ID>("ID"),       F<&Mahasiswa::Email>("Email"),
                          F<&Mahasiswa::Nama>("Nama"),   F<&Mahasiswa::Coin>("Coin"),
                          F<&Mahasiswa::Powerups>("Powerups"), F<&Mahasiswa::IsAdmin>("IsAdmin")};
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
