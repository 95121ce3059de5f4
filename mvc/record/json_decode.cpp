/*
 * Decodes JSON scalars into record field values. A null leaves the field as it is. A value of the
 * wrong kind, a non-integer or an out-of-range number sets the field to its zero. Integers are
 * read from the number's literal text.
 */
#include "mvc/record/json_decode.hpp"

#include <charconv>

namespace mvc {
namespace {

// Integer literals only: no fraction, no exponent, within the type's range.
template <class T>
bool ReadInteger(const json::Value& value, T& out) {
    const auto* number = value.AsNumber();
    if (!number) return false;
    const auto& text = number->literal;
    T parsed{};
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    // "1.5" and "1e3" stop the read early, and a literal too large for T reports an error, so both
    // fail.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = parsed;
    return true;
}

}  // namespace

void DecodeJson(const json::Value& value, std::int64_t& out) {
    if (value.IsNull()) return;
    if (!ReadInteger(value, out)) out = 0;
}

void DecodeJson(const json::Value& value, std::uint64_t& out) {
    if (value.IsNull()) return;
    // Any literal starting with "-" gives 0, "-0" included.
    if (const auto* number = value.AsNumber(); number && !number->literal.empty() && number->literal[0] == '-') {
        out = 0;
        return;
    }
    if (!ReadInteger(value, out)) out = 0;
}

void DecodeJson(const json::Value& value, bool& out) {
    if (value.IsNull()) return;
    const auto* flag = value.AsBool();
    out = flag ? *flag : false;
}

void DecodeJson(const json::Value& value, std::string& out) {
    if (value.IsNull()) return;
    const auto* text = value.AsString();
    out = text ? *text : std::string();
}

void DecodeJson(const json::Value& value, Instant& out) {
    if (value.IsNull()) return;
    const auto* text = value.AsString();
    auto parsed = text ? Instant::ParseRfc3339(*text) : std::nullopt;
    // Text that is not RFC 3339 gives the zero instant.
    out = parsed.value_or(Instant{});
}

void DecodeJson(const json::Value& value, std::optional<Instant>& out) {
    if (value.IsNull()) return;
    const auto* text = value.AsString();
    // Here, unparsable text gives an empty optional.
    out = text ? Instant::ParseRfc3339(*text) : std::nullopt;
}

}  // namespace mvc
