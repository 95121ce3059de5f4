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
    if (text == "0") return std::chrono::nanoseconds{0};
    if (text.empty()) return std::nullopt;
    constexpr long double kMax = static_cast<long double>(std::numeric_limits<std::int64_t>::max());
    long double total = 0;
    while (!text.empty()) {
        std::size_t i = 0;
        long double whole = 0;
        while (i < text.size() && IsDigit(text[i])) whole = whole * 10 + (text[i++] - '0');
        const bool had_whole = i > 0;
        long double fraction = 0, scale = 1;
        bool had_fraction = false;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (i < text.size() && IsDigit(text[i])) {
                fraction = fraction * 10 + (text[i++] - '0');
                scale *= 10;
                had_fraction = true;
            }
        }
        if (!had_whole && !had_fraction) return std::nullopt;
        text.remove_prefix(i);
        const Unit* unit = nullptr;
        for (const auto& candidate : kUnits) {
            if (text.substr(0, candidate.name.size()) == candidate.name &&
                (!unit || candidate.name.size() > unit->name.size())) {
                unit = &candidate;
            }
        }
        if (!unit) return std::nullopt;
        text.remove_prefix(unit->name.size());
        total += (whole + fraction / scale) * static_cast<long double>(unit->nanos);
        if (total > kMax) return std::nullopt;
    }
    const auto nanos = static_cast<std::int64_t>(total);
    return std::chrono::nanoseconds{negative ? -nanos : nanos};
}

}  // namespace mvc::config
