#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mvc {

/// A point in time with nanosecond precision and the zone offset it was given in. The default
/// value is the zero instant, 0001-01-01T00:00:00Z.
struct Instant {
    /// Seconds since 1970-01-01T00:00:00Z (negative before it).
    std::int64_t seconds = kZeroSeconds;
    std::int32_t nanos = 0;           ///< 0 to 999,999,999
    std::int32_t offset_seconds = 0;  ///< the zone offset to show; 0 is written "Z"

    static constexpr std::int64_t kZeroSeconds = -62135596800;  // 0001-01-01T00:00:00Z

    bool IsZero() const { return seconds == kZeroSeconds && nanos == 0; }
    bool operator==(const Instant&) const = default;

    /// RFC 3339: "2024-07-08T13:05:00Z", "2024-07-08T13:05:00.5+07:00"; the fraction only as far
    /// as it is non-zero.
    std::string ToRfc3339() const;
    /// Writes the same text into `out`, which holds at least kRfc3339Max bytes; returns its length.
    std::size_t FormatRfc3339(char* out) const;
    static constexpr std::size_t kRfc3339Max = 48;
    /// Reads RFC 3339 ("T" or "t", "Z" or an offset, optional fraction up to 9 digits).
    static std::optional<Instant> ParseRfc3339(std::string_view text);
    /// Reads `text` with a strftime-style layout (%Y %m %d %H %M %S, literal characters
    /// otherwise), as UTC. The whole text must match.
    static std::optional<Instant> ParseLayout(std::string_view text, std::string_view layout);
    /// From a civil date and time in UTC.
    static Instant FromCivil(int year, unsigned month, unsigned day, int hour, int minute, int second,
                             std::int32_t nanos = 0);
};

}  // namespace mvc
