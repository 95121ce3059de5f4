#pragma once

#include <cstdint>

#include "models/mahasiswa.hpp"

namespace models {

/// The score of one student in one material, with the student's record (leaderboard listing).
struct Leaderboard {
    std::uint64_t ID{};
    std::uint64_t Skor{};
    std::uint64_t ID_materi{};
    std::uint64_t ID_player{};
    models::Mahasiswa Mahasiswa;

    static constexpr std::string_view kRecordName = "Leaderboard";
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple{F<&Leaderboard::ID>("ID"), F<&Leaderboard::Skor>("Skor"),
                          F<&Leaderboard::ID_materi>("ID_materi"), F<&Leaderboard::ID_player>("ID_player"),
                          F<&Leaderboard::Mahasiswa>("Mahasiswa")};
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
