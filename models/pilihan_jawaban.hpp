/*
 * Declares the answer-choice record, which extends mvc::RecordHeader; Fields() joins the header's
 * fields with the choice's own into one tuple.
 */
#pragma once

#include <cstdint>
#include <string>

#include "mvc/record/field.hpp"
#include "mvc/record/validation.hpp"

namespace models {

/// An answer choice of a question.
struct PilihanJawaban : mvc::RecordHeader {
    std::uint64_t ID{};  // hides the header's ID
    std::uint64_t ID_soal{};
    std::string Pilihan;
    bool IsTrue{};
    bool IgnoreCase{};

    static constexpr std::string_view kRecordName = "PilihanJawaban";
    static constexpr auto Fields() {
        using mvc::F;
        // std::tuple_cat puts the header's fields first and this struct's fields after them. Here
        // &PilihanJawaban::ID names this struct's own ID, because name lookup finds the derived
        // member before the header's.
        return std::tuple_cat(mvc::HeaderFields<PilihanJawaban>(),
                              std::tuple{F<&PilihanJawaban::ID>("ID"), F<&PilihanJawaban::ID_soal>("ID_soal"),
                                         F<&PilihanJawaban::Pilihan>("Pilihan"), F<&PilihanJawaban::IsTrue>("IsTrue"),
                                         F<&PilihanJawaban::IgnoreCase>("IgnoreCase")});
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
