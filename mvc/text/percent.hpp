#pragma once

#include <string>
#include <string_view>

namespace mvc::text {

/// Decodes %XX escapes into `out`; with `plus_as_space`, "+" becomes a blank (form encoding).
/// Returns false for a malformed escape.
bool PercentDecode(std::string_view text, std::string& out, bool plus_as_space = false);

}  // namespace mvc::text
