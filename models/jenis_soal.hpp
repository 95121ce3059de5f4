/*
 * Declares the question-type record, an ID and a name, whose Fields() pairs each member with its
 * field name.
 */
#pragma once

#include <cstdint>
#include <string>

#include "mvc/record/field.hpp"
#include "mvc/record/validation.hpp"

namespace models {

/// A question type.
struct JenisSoal {
    std::uint64_t ID{};
    std::string Nama;

    // ArgTypeName returns this as the argument type in the action table.
    static constexpr std::string_view kRecordName = "JenisSoal";
    static constexpr auto Fields() {
        using mvc::F;
        return std::tuple{F<&JenisSoal::ID>("ID"), F<&JenisSoal::Nama>("Nama")};
    }
    void Validate(mvc::Validation& v) const;
};

}  // namespace models
