/*
 * Parses duration text such as "1h30m" or "1.5s" into nanoseconds, reading one number-and-unit
 * term at a time and summing the terms with checks against int64 overflow.
 */
#include "mvc/config/duration.hpp"

#include <array>
#include <cstdint>
#include <limits>
#include <utility>

namespace mvc::config {
namespace {

struct Unit {
    std::string_view name;
    std::int64_t nanos;
};
// Longer names first, so "ms" is not read as "m".
constexpr std::array<Unit, 8> kUnits{{
    {"ns", 1},
    {"us", 1'000},
    {"\xC2\xB5s", 1'000},  // micro sign
    {"\xCE\xBCs", 1'000},  // Greek mu
    {"ms", 1'000'000},
    {"s", 1'000'000'000},
    {"m", 60'000'000'000},
    {"h", 3'600'000'000'000},
}};

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text) {
    bool negative = false;
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    // A sign before a lone "0" is allowed, so "-0" is zero; any other number needs a unit, so "5"
    // gives nullopt.
    if (text == "0") return std::chrono::nanoseconds{0};
    if (text.empty()) return std::nullopt;
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    std::int64_t total = 0;
    while (!text.empty()) {
        std::size_t i = 0;
        std::int64_t whole = 0;
        bool overflow = false;
        while (i < text.size() && IsDigit(text[i])) {
            // Once the whole part would pass int64, the digits are still consumed but no longer
            // added; the term is refused only after its unit has been read.
            if (whole > (kMax - (text[i] - '0')) / 10) overflow = true;
            if (!overflow) whole = whole * 10 + (text[i] - '0');
            ++i;
        }
        const bool had_whole = i > 0;
        // The fraction keeps at most 18 digits; digits beyond cannot change a nanosecond count.
        std::int64_t fraction = 0;
        double scale = 1;
        bool had_fraction = false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && IsDigit(text[i])) {
                // Example "1.5s": fraction 5 and scale 10, so 5 × (1e9 / 10) = 500000000 is added
                // to 1000000000.
                if (scale < 1e18) {
                    fraction = fraction * 10 + (text[i] - '0');
                    scale *= 10;
                }
                ++i;
                had_fraction = true;
            }
        }
        // A bare ".", or a unit with no number before it as in "h", is refused.
        if (!had_whole && !had_fraction) return std::nullopt;
        text.remove_prefix(i);
        const Unit* unit = nullptr;
        // The longest matching name wins whatever the table order, so "ms" is taken over "m".
        for (const auto& candidate : kUnits) {
            if (text.substr(0, candidate.name.size()) == candidate.name &&
                (!unit || candidate.name.size() > unit->name.size())) {
                unit = &candidate;
            }
        }
        if (!unit) return std::nullopt;
        text.remove_prefix(unit->name.size());
        if (overflow || whole > kMax / unit->nanos) return std::nullopt;
        std::int64_t value = whole * unit->nanos;
        // Dividing the unit first keeps "1.05m" and "0.001s" exact.
        value += static_cast<std::int64_t>(static_cast<double>(fraction) * (static_cast<double>(unit->nanos) / scale));
        // The sign is applied once to the whole total, so "-1h30m" is minus ninety minutes.
        if (value < 0 || total > kMax - value) return std::nullopt;
        total += value;
    }
    return std::chrono::nanoseconds{negative ? -total : total};
}

}  // namespace mvc::config
