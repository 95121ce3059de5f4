/*
 * Tests Instant, which holds seconds relative to the Unix epoch, nanoseconds and a UTC offset in
 * seconds. Its default value is 0001-01-01T00:00:00Z, not the epoch. The tests cover FromCivil,
 * then ToRfc3339 with trimmed fractions and local time at the offset. They also cover strict
 * ParseRfc3339 with a round trip, and ParseLayout, which matches a strftime-like layout against
 * the whole text.
 */
#include "mvc/record/instant.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

namespace mvc {
namespace {

// Sets the fields directly. The offset leaves seconds as UTC and changes only how the instant is
// written.
Instant At(std::int64_t seconds, std::int32_t nanos = 0, std::int32_t offset_seconds = 0) {
    Instant instant;
    instant.seconds = seconds;
    instant.nanos = nanos;
    instant.offset_seconds = offset_seconds;
    return instant;
}

TEST(Instant, DefaultIsTheZeroInstant) {
    const Instant zero;
    EXPECT_TRUE(zero.IsZero());
    // The zero instant is 0001-01-01 midnight, which the FromCivil table puts at -62135596800
    // seconds.
    EXPECT_EQ(zero, Instant::FromCivil(1, 1, 1, 0, 0, 0));
    EXPECT_FALSE(At(0).IsZero());
    // IsZero needs both kZeroSeconds and zero nanos, so one extra nanosecond, or the epoch itself,
    // is not zero.
    EXPECT_FALSE(At(Instant::kZeroSeconds, 1).IsZero());
}

TEST(Instant, FromCivilCountsSecondsSinceTheUnixEpoch) {
    struct Row {
        int year;
        unsigned month, day;
        int hour, minute, second;
        std::int64_t seconds;
    };
    // Worked row: 1970 to 1999 is 30 years with 7 leap days, 10957 days; times 86400 gives
    // 946684800 for 2000-01-01. The 1969 row shows times before the epoch are negative.
    const Row rows[] = {
        {1970, 1, 1, 0, 0, 0, 0},
        {1969, 12, 31, 23, 59, 59, -1},
        {2000, 1, 1, 0, 0, 0, 946684800},
        {2024, 2, 29, 23, 59, 59, 1709251199},
        {2024, 7, 8, 13, 5, 0, 1720443900},
        {1, 1, 1, 0, 0, 0, -62135596800},
        {9999, 12, 31, 23, 59, 59, 253402300799},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::to_string(row.year) + "-" + std::to_string(row.month) + "-" + std::to_string(row.day));
        EXPECT_EQ(Instant::FromCivil(row.year, row.month, row.day, row.hour, row.minute, row.second).seconds,
                  row.seconds);
    }
}

// Trailing zero digits of the nanos are cut: 500000000 gives ".5", 120000000 gives ".12", 1000
// gives ".000001", and zero nanos give no fraction at all.
TEST(InstantRfc3339, WritesTheFractionOnlyAsFarAsItIsNonZero) {
    struct Row {
        Instant instant;
        std::string expected;
    };
    const Row rows[] = {
        {Instant{}, "0001-01-01T00:00:00Z"},
        {At(0), "1970-01-01T00:00:00Z"},
        {At(-1), "1969-12-31T23:59:59Z"},
        {At(1720443900), "2024-07-08T13:05:00Z"},
        {At(1720443900, 500000000), "2024-07-08T13:05:00.5Z"},
        {At(1720443900, 120000000), "2024-07-08T13:05:00.12Z"},
        {At(1720443900, 1000), "2024-07-08T13:05:00.000001Z"},
        {At(1720443900, 1), "2024-07-08T13:05:00.000000001Z"},
        {At(1720443900, 123456789), "2024-07-08T13:05:00.123456789Z"},
        {At(253402300799), "9999-12-31T23:59:59Z"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.instant.ToRfc3339(), row.expected);
    }
}

// The wall clock is seconds plus offset_seconds: 1720443900 plus 25200 reads 20:05 with "+07:00".
// The seconds field itself stays UTC.
TEST(InstantRfc3339, WritesTheLocalTimeOfItsOffset) {
    struct Row {
        Instant instant;
        std::string expected;
    };
    const Row rows[] = {
        {At(1720443900, 0, 7 * 3600), "2024-07-08T20:05:00+07:00"},
        {At(1720443900, 0, -(5 * 3600 + 30 * 60)), "2024-07-08T07:35:00-05:30"},
        // The local date moves across midnight and the year.
        {At(1704067199, 0, 3600), "2024-01-01T00:59:59+01:00"},
        {At(1704067200, 250000000, -3600), "2023-12-31T23:00:00.25-01:00"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(row.instant.ToRfc3339(), row.expected);
    }
}

TEST(InstantRfc3339, ReadsValidTexts) {
    struct Row {
        std::string text;
        Instant expected;
    };
    // Lower-case "t" and "z" are accepted, and "+00:00" gives the same value as "Z" because both
    // store offset 0.
    const Row rows[] = {
        {"0001-01-01T00:00:00Z", Instant{}},
        {"2024-07-08T13:05:00Z", At(1720443900)},
        {"2024-07-08t13:05:00z", At(1720443900)},
        {"2024-07-08T13:05:00.5Z", At(1720443900, 500000000)},
        {"2024-07-08T13:05:00.000000001Z", At(1720443900, 1)},
        // Digits beyond the ninth are dropped.
        {"2024-07-08T13:05:00.1234567891Z", At(1720443900, 123456789)},
        {"2024-07-08T20:05:00+07:00", At(1720443900, 0, 7 * 3600)},
        {"2024-07-08T07:35:00-05:30", At(1720443900, 0, -(5 * 3600 + 30 * 60))},
        {"2024-07-08T13:05:00+00:00", At(1720443900)},
        {"2024-02-29T23:59:59Z", At(1709251199)},
        {"2000-02-29T00:00:00Z", At(951782400)},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Instant::ParseRfc3339(row.text), row.expected);
    }
}

// The round trip keeps nanos and the offset, including negative seconds written with a -09:45
// offset.
TEST(InstantRfc3339, ReadsBackWhatItWrites) {
    const Instant rows[] = {Instant{}, At(1720443900, 500000000), At(1720443900, 123456789, 7 * 3600),
                            At(-1, 0, -(9 * 3600 + 45 * 60))};
    for (const Instant& instant : rows) {
        SCOPED_TRACE(instant.ToRfc3339());
        EXPECT_EQ(Instant::ParseRfc3339(instant.ToRfc3339()), instant);
    }
}

TEST(InstantRfc3339, RefusesMalformedTexts) {
    // These rows require a four-digit year, two-digit fields, seconds and a zone. The zone must be
    // "Z" or ±hh:mm with a colon, hours under 24 and minutes under 60. Day numbers are checked
    // against the month length, and 24:00, :60 seconds and trailing text are rejected.
    const std::string rows[] = {
        "",
        "2024-07-08",
        "2024-07-08T13:05Z",
        "2024-07-08T13:05:00",           // no zone
        "2024-07-08 13:05:00Z",          // blank instead of T
        "2024-7-08T13:05:00Z",
        "24-07-08T13:05:00Z",
        "2024-07-08T13:05:00.Z",         // fraction without digits
        "2024-07-08T13:05:00Zjunk",
        "2024-07-08T13:05:00+07",
        "2024-07-08T13:05:00+7:00",
        "2024-07-08T13:05:00+0700",
        "2024-07-08T13:05:00+24:00",
        "2024-07-08T13:05:00+07:60",
        "2024-13-01T00:00:00Z",
        "2024-00-01T00:00:00Z",
        "2024-04-31T00:00:00Z",
        "2023-02-29T00:00:00Z",
        "1900-02-29T00:00:00Z",
        "2024-07-08T24:00:00Z",
        "2024-07-08T13:60:00Z",
        "2024-07-08T13:05:60Z",
        "2024-07-08T13:05:0xZ",
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        EXPECT_EQ(Instant::ParseRfc3339(text), std::nullopt);
    }
}

// The result always has offset 0. Fields missing from the layout default to the start of the
// period: "%Y" alone gives 2024-01-01 00:00, 1704067200. "%%" matches one literal percent sign.
TEST(InstantLayout, ReadsTheWholeTextAsUtc) {
    struct Row {
        std::string text;
        std::string layout;
        std::optional<Instant> expected;
    };
    const Row rows[] = {
        {"2024-07-08 13:05", "%Y-%m-%d %H:%M", At(1720443900)},
        {"2024-07-08", "%Y-%m-%d", At(1720396800)},
        {"2024-02-29", "%Y-%m-%d", At(1709164800)},
        {"08/07/2024 13:05:09", "%d/%m/%Y %H:%M:%S", At(1720443909)},
        {"100% 2024", "100%% %Y", At(1704067200)},
        // Anything but an exact, complete match is refused.
        {"2024-07-08", "%Y-%m-%d %H:%M", std::nullopt},
        {"2024-07-08 13:05", "%Y-%m-%d", std::nullopt},
        {"2024-07-08 13:05:00", "%Y-%m-%d %H:%M", std::nullopt},
        {"2024-07-08T13:05", "%Y-%m-%d %H:%M", std::nullopt},
        {"2024-7-8", "%Y-%m-%d", std::nullopt},
        {" 2024-07-08", "%Y-%m-%d", std::nullopt},
        {"", "%Y-%m-%d", std::nullopt},
        {"2024-13-08", "%Y-%m-%d", std::nullopt},
        {"2023-02-29", "%Y-%m-%d", std::nullopt},
        {"2024-07-08 25:00", "%Y-%m-%d %H:%M", std::nullopt},
        {"2024-07-08", "%Y-%m-%e", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("[" + row.text + "] with " + row.layout);
        EXPECT_EQ(Instant::ParseLayout(row.text, row.layout), row.expected);
    }
}

}  // namespace
}  // namespace mvc
