#pragma once

#include <chrono>
#include <optional>
#include <string_view>

namespace mvc::config {

/// Parses a duration written as a sequence of decimal numbers, each with an optional fraction and
/// a unit ("ns", "us", "µs", "ms", "s", "m", "h"), with an optional leading sign: "720h", "1h30m",
/// "1.5s", "-2m". "0" alone is zero. Returns nullopt for anything else or on overflow.
std::optional<std::chrono::nanoseconds> ParseDuration(std::string_view text);

}  // namespace mvc::config
