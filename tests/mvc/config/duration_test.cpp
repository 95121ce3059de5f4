/*
 * Tests ParseDuration, which reads an optional sign followed by number-unit pairs into nanoseconds
 * or returns no value. The units are h, m, s, ms, us or its two micro spellings, and ns; a bare
 * zero is the only number accepted without a unit.
 */
#include "mvc/config/duration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

namespace mvc::config {
namespace {

using std::chrono::nanoseconds;
constexpr std::int64_t kSecond = 1'000'000'000;
constexpr std::int64_t kMinute = 60 * kSecond;
constexpr std::int64_t kHour = 60 * kMinute;

// "0.7m" is 0.7 × 60 s = 42 s; a dot may have digits on one side only, as in "1.s" or ".5s".
TEST(ParseDuration, AcceptedDurations)
{
    struct Row {
        std::string text;
        std::int64_t nanos;
    };
    const Row rows[] = {
        {"720h", 720 * kHour},
        {"1h30m", kHour + 30 * kMinute},
        {"1.5s", kSecond + kSecond / 2},
        {"0", 0},
        {"-0", 0},
        {"+0", 0},
        {"-2m", -2 * kMinute},
        {"+5s", 5 * kSecond},
        {"0s", 0},
        {"1.s", kSecond},
        {".5s", kSecond / 2},
        {"2h45m30.5s", 2 * kHour + 45 * kMinute + 30 * kSecond + kSecond / 2},
        {"1m1s1ms1us1ns", kMinute + kSecond + 1'000'000 + 1'000 + 1},
        {"300ms", 300'000'000},
        {"7us", 7'000},
        {"7\xC2\xB5s", 7'000},  // micro sign
        {"7\xCE\xBCs", 7'000},  // Greek mu
        {"12ns", 12},
        {"0.7m", 42 * kSecond},
        {"-1.5h", -(kHour + 30 * kMinute)},
        {"9223372036854775807ns", INT64_MAX},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("[" + row.text + "]");
        const std::optional<nanoseconds> parsed = ParseDuration(row.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->count(), row.nanos);
    }
}

TEST(ParseDuration, RejectedDurations)
{
    // "2562048h" is rejected because it exceeds the int64 nanosecond range, which ends just above
    // 2562047 hours.
    const std::string rows[] = {
        "",  "h",  "10",   "5x",    "-",     "+",      ".",     ".s",    "s",   "1h30",  "1 h",
        " 1h", "1h ", "1h-30m", "--1h", "1.5.s", "1hh", "ms5", "1e3s", "1H",
        "9223372036854775808ns", "2562048h",
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE("[" + text + "]");
        EXPECT_FALSE(ParseDuration(text).has_value());
    }
}

// Fractions must scale exactly: 0.13m is 13/100 × 60 s = 7.8 s and 1.05m is 63 s, with no
// off-by-one nanosecond.
TEST(ParseDuration, DecimalFractionsAreExact)
{
    struct Row {
        std::string text;
        std::int64_t nanos;
    };
    const Row rows[] = {
        {"0.001s", 1'000'000},
        {"0.064s", 64'000'000},
        {"1.05m", 63 * kSecond},
        {"0.13m", 7'800'000'000},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("[" + row.text + "]");
        const std::optional<nanoseconds> parsed = ParseDuration(row.text);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(parsed->count(), row.nanos);
    }
}

}  // namespace
}  // namespace mvc::config
