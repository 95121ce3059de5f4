/*
 * Converts between Instant values and calendar dates and text. Two day-count helpers map a civil
 * date to days since 1970-01-01 and back, working in 400-year eras of 146097 days. Formatting adds
 * the display offset, splits the result into a day and a second of the day, and writes fixed-width
 * digits. Both parsers read fixed-width digit runs, check ranges with ValidCivil, and build the
 * result through FromCivil. Parsed RFC 3339 offsets are subtracted to reach UTC and are kept for
 * display.
 */
#include "mvc/record/instant.hpp"

#include <cstdio>
#include <cstring>

namespace mvc {
namespace {

// Days since 1970-01-01 of a civil date (proleptic Gregorian), valid far beyond year 1.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Years are counted from March, so February, with its leap day, ends the year.
    y -= m <= 2;
    // Floors the division for negative years, since C++ division truncates toward zero.
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01: y is 1969, era 4, yoe 369, doy 306 and doe 135080, and 4*146097 + 135080 -
    // 719468 = 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

void CivilFromDays(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
    // Shifts day 0 to 0000-03-01, so the era arithmetic runs on March-based years.
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    d = doy - (153 * mp + 2) / 5 + 1;
    m = mp < 10 ? mp + 3 : mp - 9;
    y += m <= 2;
}

// Rounds toward negative infinity: FloorDiv(-1, 86400) is -1, so one second before the epoch lands
// on the previous day at second 86399.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

unsigned DaysInMonth(std::int64_t y, unsigned m) {
    static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // 2000 is a leap year, 1900 is not.
    const bool leap = (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
    return m == 2 && leap ? 29 : kDays[m - 1];
}

bool ReadDigits(std::string_view text, std::size_t& at, std::size_t count, int& out) {
    // On failure `at` is left unchanged, though `out` may hold a partial value.
    if (at + count > text.size()) return false;
    out = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[at + i];
        if (c < '0' || c > '9') return false;
        out = out * 10 + (c - '0');
    }
    at += count;
    return true;
}

bool ValidCivil(int year, int month, int day, int hour, int minute, int second) {
    // Seconds must be below 60, and year 0 is accepted.
    return year >= 0 && month >= 1 && month <= 12 && day >= 1 &&
           static_cast<unsigned>(day) <= DaysInMonth(year, static_cast<unsigned>(month)) && hour >= 0 && hour < 24 &&
           minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

}  // namespace

Instant Instant::FromCivil(int year, unsigned month, unsigned day, int hour, int minute, int second,
                           std::int32_t nanos) {
    Instant instant;
    instant.seconds = DaysFromCivil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second;
    instant.nanos = nanos;
    return instant;
}

std::size_t Instant::FormatRfc3339(char* out) const {
    static constexpr char kZero[] = "0001-01-01T00:00:00Z";
    // The zero instant with no offset is written from the fixed text.
    if (IsZero() && offset_seconds == 0) {
        std::memcpy(out, kZero, sizeof kZero - 1);
        return sizeof kZero - 1;
    }
    const std::int64_t local = seconds + offset_seconds;
    const std::int64_t days = FloorDiv(local, 86400);
    const auto rest = static_cast<int>(local - days * 86400);
    std::int64_t year;
    unsigned month, day;
    CivilFromDays(days, year, month, day);
    char* at = out;
    auto two = [&](unsigned value) {
        *at++ = static_cast<char>('0' + value / 10);
        *at++ = static_cast<char>('0' + value % 10);
    };
    // Negative years and years past four digits go through snprintf, which pads to at least four
    // digits and keeps the sign.
    if (year < 0 || year > 9999) {
        at += std::snprintf(at, 24, "%04lld", static_cast<long long>(year));
    } else {
        // 2024 is written as "20" then "24".
        two(static_cast<unsigned>(year / 100));
        two(static_cast<unsigned>(year % 100));
    }
    *at++ = '-';
    two(month);
    *at++ = '-';
    two(day);
    *at++ = 'T';
    two(static_cast<unsigned>(rest / 3600));
    *at++ = ':';
    two(static_cast<unsigned>(rest / 60 % 60));
    *at++ = ':';
    two(static_cast<unsigned>(rest % 60));
    if (nanos != 0) {
        // Nine digits, then the trailing zeros dropped.
        *at++ = '.';
        char* digits = at;
        std::int32_t value = nanos;
        // Fills nine digits from the right, so 500000000 gives "500000000", and the trimming below
        // leaves ".5"; the trim always stops because nanos is non-zero.
        for (int i = 8; i >= 0; --i) {
            digits[i] = static_cast<char>('0' + value % 10);
            value /= 10;
        }
        at += 9;
        while (at[-1] == '0') --at;
    }
    if (offset_seconds == 0) {
        *at++ = 'Z';
    } else {
        // Only hours and minutes are shown, so -25200 seconds is written "-07:00".
        const int offset = offset_seconds < 0 ? -offset_seconds : offset_seconds;
        *at++ = offset_seconds < 0 ? '-' : '+';
        two(static_cast<unsigned>(offset / 3600));
        *at++ = ':';
        two(static_cast<unsigned>(offset / 60 % 60));
    }
    return static_cast<std::size_t>(at - out);
}

std::string Instant::ToRfc3339() const {
    char buffer[kRfc3339Max];
    return std::string(buffer, FormatRfc3339(buffer));
}

std::optional<Instant> Instant::ParseRfc3339(std::string_view text) {
    std::size_t at = 0;
    int year, month, day, hour, minute, second;
    auto expect = [&](char c) {
        if (at < text.size() && text[at] == c) {
            ++at;
            return true;
        }
        return false;
    };
    // Every field has a fixed width, so "2024-7-08T00:00:00Z" fails.
    if (!ReadDigits(text, at, 4, year) || !expect('-') || !ReadDigits(text, at, 2, month) || !expect('-') ||
        !ReadDigits(text, at, 2, day) || !(expect('T') || expect('t')) || !ReadDigits(text, at, 2, hour) ||
        !expect(':') || !ReadDigits(text, at, 2, minute) || !expect(':') || !ReadDigits(text, at, 2, second)) {
        return std::nullopt;
    }
    if (!ValidCivil(year, month, day, hour, minute, second)) return std::nullopt;
    std::int32_t nanos = 0;
    if (expect('.')) {
        int digits = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
            // Digits past the ninth are consumed but dropped, not rounded.
            if (digits < 9) nanos = nanos * 10 + (text[at] - '0');
            ++digits;
            ++at;
        }
        if (digits == 0) return std::nullopt;
        // Short fractions are scaled up, so ".5" gives 500000000 nanoseconds.
        for (int i = digits; i < 9; ++i) nanos *= 10;
    }
    int offset = 0;
    if (expect('Z') || expect('z')) {
        offset = 0;
    } else if (at < text.size() && (text[at] == '+' || text[at] == '-')) {
        const int sign = text[at++] == '-' ? -1 : 1;
        int oh, om;
        // Offset hours up to 23 and minutes up to 59 are accepted.
        if (!ReadDigits(text, at, 2, oh) || !expect(':') || !ReadDigits(text, at, 2, om) || oh > 23 || om > 59) {
            return std::nullopt;
        }
        offset = sign * (oh * 3600 + om * 60);
    } else {
        return std::nullopt;
    }
    // Any text after the offset makes the whole parse fail.
    if (at != text.size()) return std::nullopt;
    auto instant = FromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hour, minute, second, nanos);
    // "2024-07-08T13:05:00+07:00" yields 06:05:00 UTC, with offset_seconds 25200 kept for display.
    instant.seconds -= offset;
    instant.offset_seconds = offset;
    return instant;
}

std::optional<Instant> Instant::ParseLayout(std::string_view text, std::string_view layout) {
    // Fields the layout leaves out keep these defaults, so "%Y-%m" on "2024-07" gives
    // 2024-07-01T00:00:00Z.
    int year = 1, month = 1, day = 1, hour = 0, minute = 0, second = 0;
    std::size_t at = 0;
    for (std::size_t i = 0; i < layout.size(); ++i) {
        // A lone "%" at the end of the layout is matched as a literal character.
        if (layout[i] == '%' && i + 1 < layout.size()) {
            const char directive = layout[++i];
            bool ok = false;
            switch (directive) {
                case 'Y': ok = ReadDigits(text, at, 4, year); break;
                case 'm': ok = ReadDigits(text, at, 2, month); break;
                case 'd': ok = ReadDigits(text, at, 2, day); break;
                case 'H': ok = ReadDigits(text, at, 2, hour); break;
                case 'M': ok = ReadDigits(text, at, 2, minute); break;
                case 'S': ok = ReadDigits(text, at, 2, second); break;
                case '%': ok = at < text.size() && text[at++] == '%'; break;
                // Any other directive fails the parse.
                default: return std::nullopt;
            }
            if (!ok) return std::nullopt;
        } else if (at >= text.size() || text[at++] != layout[i]) {
            return std::nullopt;
        }
    }
    if (at != text.size() || !ValidCivil(year, month, day, hour, minute, second)) return std::nullopt;
    return FromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day), hour, minute, second);
}

}  // namespace mvc
