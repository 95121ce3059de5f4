/*
 * Declares the question record on top of mvc::RecordHeader: header fields first, then its own
 * scalars, a list of answer choices and the nested material and question-type records, all paired
 * with field names in Fields().
 */
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/jenis_soal.hpp"
#include "models/materi.hpp"
#include "models/pilihan_jawaban.hpp"

namespace models {

/// A question with its answer choices, its material and its question type.
struct Soal : mvc::RecordHeader {
    std::uint64_t ID{};  // hides the header's ID
    // A data member may share the class's name only while the class has no user-declared
    // constructor. After this line, a plain Soal inside the class means this member.
    std::string Soal;
    // The element type is written as models::PilihanJawaban because the member declared here takes
    // over the plain name within the class.
    std::vector<models::PilihanJawaban> PilihanJawaban;
    std::uint64_t Kesulitan{};
    std::uint64_t ID_Materi{};
    models::Materi Materi;
    std::uint64_t ID_jenis_soal{};
    models::JenisSoal JenisSoal;
    std::string Images;

    static constexpr std::string_view kRecordName = "Soal";
    static constexpr auto Fields() {
        using mvc::F;
        using S = models::Soal;
        return std::tuple_cat(mvc::HeaderFields<S>(),
                              std::tuple{F<&S::ID>("ID"), F<&S::Soal>("Soal"), F<&S::PilihanJawaban>("PilihanJawaban"),
                                         F<&S::Kesulitan>("Kesulitan"), F<&S::ID_Materi>("ID_Materi"),
                                         F<&S::Materi>("Materi"), F<&S::ID_jenis_soal>("ID_jenis_soal"),
                                         F<&S::JenisSoal>("JenisSoal"), F<&S::Images>("Images")});
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
