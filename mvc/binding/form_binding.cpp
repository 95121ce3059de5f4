/*
 * Turns the first text bound to a parameter name into an int64, uint64, bool, string or Instant,
 * and supplies the index reading and warnings that the record and list templates of the header
 * call. Each scalar overload first sets `out` to its zero value. A missing name or an unusable
 * text therefore leaves zero, and conversion failures are only logged, never reported to the
 * caller.
 */
#include "mvc/binding/form_binding.hpp"

#include <charconv>
#include <limits>

#include "mvc/binding/bind.hpp"
#include "mvc/log/log.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

const std::string* FirstText(const ValueMap& values, std::string_view name) {
    auto found = values.find(name);
    // A name present with an empty text list counts as missing, the same as an absent name.
    if (found == values.end() || found->second.empty()) return nullptr;
    return &found->second.front();
}

}  // namespace

namespace detail {

std::optional<std::uint64_t> ReadIndex(std::string_view rest) {
    if (rest.empty() || rest.front() != '[') return std::nullopt;
    auto close = rest.find(']');
    // close == 1 is "[]", the append form, which carries no index.
    if (close == std::string_view::npos || close == 1) return std::nullopt;
    auto digits = rest.substr(1, close - 1);
    std::uint64_t index = 0;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), index);
    // Too many digits for any index is as much above the limit as an index can be.
    if (error == std::errc::result_out_of_range && end == digits.data() + digits.size()) {
        return std::numeric_limits<std::uint64_t>::max();
    }
    // Contents that are not numeric or only partly numeric, such as "[x]", "[-1]" or "[2a]", read
    // as index 0.
    if (error != std::errc() || end != digits.data() + digits.size()) return 0;
    return index;
}

void WarnUnknownField(std::string_view name) { log::App().warn("No field for parameter {}", name); }

void WarnIndexTooLarge(std::string_view name, std::int64_t max_index) {
    log::App().warn("Ignoring parameter {}: index above {}", name, max_index);
}

}  // namespace detail

void BindValue(const ValueMap& values, const BindOptions&, std::string_view name, std::int64_t& out) {
    const auto* text = FirstText(values, name);
    out = 0;
    // An empty text leaves 0 without a warning; only non-empty text that fails to parse is logged.
    if (!text || text->empty()) return;
    if (!ParseInt64(*text, out)) {
        out = 0;
        log::App().warn("Failed to bind {} as an integer: '{}'", name, *text);
    }
}

void BindValue(const ValueMap& values, const BindOptions&, std::string_view name, std::uint64_t& out) {
    const auto* text = FirstText(values, name);
    out = 0;
    if (!text || text->empty()) return;
    std::string_view digits = *text;
    auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), out);
    // Trailing characters fail the whole text: "12ab" is read as 12 by from_chars, then reset to
    // 0. A leading "-" or "+" is rejected.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size()) {
        out = 0;
        log::App().warn("Failed to bind {} as an unsigned integer: '{}'", name, *text);
    }
}

void BindValue(const ValueMap& values, const BindOptions&, std::string_view name, bool& out) {
    const auto* text = FirstText(values, name);
    out = false;
    if (!text) return;
    // Unlike ascii::kWhiteSpace, VT and FF are not stripped.
    const std::string flag = ascii::ToLower(ascii::Trim(*text, " \t\r\n"));
    // Only these six spellings, after trimming and lowercasing, are false; any other text, such as
    // "no" or "2", binds true, while an absent name binds false.
    out = !(flag.empty() || flag == "0" || flag == "f" || flag == "0.0" || flag == "off" || flag == "false");
}

void BindValue(const ValueMap& values, const BindOptions&, std::string_view name, std::string& out) {
    const auto* text = FirstText(values, name);
    out = text ? *text : std::string();
}

void BindValue(const ValueMap& values, const BindOptions& options, std::string_view name, Instant& out) {
    const auto* text = FirstText(values, name);
    out = Instant{};
    if (!text) return;
    auto parsed = Instant::ParseLayout(*text, options.datetime_layout);
    // The date-only layout is the fallback when the datetime layout does not match.
    if (!parsed) parsed = Instant::ParseLayout(*text, options.date_layout);
    if (parsed) {
        out = *parsed;
    } else {
        log::App().warn("Failed to bind {} as a time: '{}'", name, *text);
    }
}

}  // namespace mvc
