#pragma once

#include <string>
#include <string_view>

namespace mvc::ascii {

// ASCII text helpers. None of them consults the C or C++ locale: bytes outside ASCII are never
// white space, never letters and never change case.

/// SP and HTAB: the optional white space of HTTP header fields, and the blanks of routes and
/// configuration lines.
inline constexpr std::string_view kBlanks = " \t";

/// SP, HTAB, LF, VT, FF and CR: the bytes std::isspace accepts in the "C" locale.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

/// True for SP and HTAB.
constexpr bool IsBlank(char c) { return c == ' ' || c == '\t'; }

/// `c` with A-Z mapped to a-z; any other byte unchanged.
constexpr char ToLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

/// `c` with a-z mapped to A-Z; any other byte unchanged.
constexpr char ToUpper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

/// `text` without its leading and trailing bytes that occur in `chars`; "" when every byte does.
/// The result views `text`.
std::string_view Trim(std::string_view text, std::string_view chars);

/// `text` without its trailing bytes that occur in `chars`. The result views `text`.
std::string_view TrimRight(std::string_view text, std::string_view chars);

/// `text` without leading and trailing SP and HTAB: Trim(text, kBlanks).
inline std::string_view TrimBlanks(std::string_view text) { return Trim(text, kBlanks); }

/// `text` without leading and trailing white space: Trim(text, kWhiteSpace).
inline std::string_view TrimWhiteSpace(std::string_view text) { return Trim(text, kWhiteSpace); }

/// A copy of `text` with A-Z mapped to a-z.
std::string ToLower(std::string_view text);

/// A copy of `text` with a-z mapped to A-Z.
std::string ToUpper(std::string_view text);

/// True when `a` and `b` have the same length and their bytes are equal after ToLower, so ASCII
/// letters compare without regard to case ("[" and "{" stay different).
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

}  // namespace mvc::ascii
