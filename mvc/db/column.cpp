/*
 * Converts column text into field values strictly. Each Read function first rejects NULL through
 * Required, then checks the text for its type, and throws a kRead Error on any mismatch instead of
 * choosing a value.
 */
#include "mvc/db/column.hpp"

#include <charconv>

namespace mvc::db {
namespace {

[[noreturn]] void Fail(const std::string& what) { throw Error(Error::Kind::kRead, what); }

std::string_view Required(std::optional<std::string_view> text) {
    if (!text) Fail("NULL in a column read into a field");
    return *text;
}

template <class T>
void ReadNumber(std::string_view text, T& out) {
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    // from_chars takes a leading "-" for signed types but no "+" or blanks, and the whole text
    // must be used. So "12abc", "+5" and " 7" fail, and so does a number out of the type's range.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) {
        Fail("column value '" + std::string(text) + "' is not a number of the field's type");
    }
}

}  // namespace

void ReadSigned(std::optional<std::string_view> text, std::int64_t& out) { ReadNumber(Required(text), out); }

void ReadUnsigned(std::optional<std::string_view> text, std::uint64_t& out) {
    auto value = Required(text);
    // This is checked before parsing so that the message names the sign; "-0" is refused too.
    if (!value.empty() && value.front() == '-') Fail("negative value '" + std::string(value) + "' for an unsigned field");
    ReadNumber(value, out);
}

void ReadFlag(std::optional<std::string_view> text, bool& out) {
    auto value = Required(text);
    if (value == "1") {
        out = true;
    } else if (value == "0") {
        out = false;
    } else {
        Fail("flag column holds '" + std::string(value) + "', not 0 or 1");
    }
}

void ReadText(std::optional<std::string_view> text, std::string& out) { out = std::string(Required(text)); }

}  // namespace mvc::db
