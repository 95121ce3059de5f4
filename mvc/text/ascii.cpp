/*
 * Implements the locale-free trimming, case mapping and case-insensitive comparison, byte by byte
 * through the constexpr single-char ToLower and ToUpper.
 */
#include "mvc/text/ascii.hpp"

#include <algorithm>

namespace mvc::ascii {

std::string_view Trim(std::string_view text, std::string_view chars) {
    const auto first = text.find_first_not_of(chars);
    // Empty text, or text made only of bytes from chars, leaves nothing; otherwise only the end
    // still needs trimming.
    if (first == std::string_view::npos) return {};
    return TrimRight(text.substr(first), chars);
}

std::string_view TrimRight(std::string_view text, std::string_view chars) {
    const auto last = text.find_last_not_of(chars);
    // last + 1 keeps the last byte to stay: TrimRight("ab \t", kBlanks) finds 'b' at 1 and returns
    // "ab".
    return last == std::string_view::npos ? std::string_view{} : text.substr(0, last + 1);
}

std::string ToLower(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](char c) { return ToLower(c); });
    return lower;
}

std::string ToUpper(std::string_view text) {
    std::string upper(text);
    std::transform(upper.begin(), upper.end(), upper.begin(), [](char c) { return ToUpper(c); });
    return upper;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal with three iterators reads b only as far as
    // a goes.
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ToLower(x) == ToLower(y); });
}

}  // namespace mvc::ascii
