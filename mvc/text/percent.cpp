/*
 * Decodes percent escapes byte by byte into out; HexValue gives one hex digit's value in either
 * case, or -1 for any other byte.
 */
#include "mvc/text/percent.hpp"

namespace mvc::text {
namespace {

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

}  // namespace

bool PercentDecode(std::string_view text, std::string& out, bool plus_as_space) {
    out.clear();
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '%') {
            // An escape needs two bytes after '%': for "a%4", i is 1 and i + 2 is 3, not below the
            // size 3, so it fails. On false, out keeps what was decoded so far.
            if (i + 2 >= text.size()) return false;
            int high = HexValue(text[i + 1]), low = HexValue(text[i + 2]);
            if (high < 0 || low < 0) return false;
            // Example: "%2B" gives 2 * 16 + 11 = 43, a '+', which stays a '+' because only a
            // literal '+' becomes a blank.
            out.push_back(static_cast<char>(high * 16 + low));
            i += 2;
        } else if (c == '+' && plus_as_space) {
            out.push_back(' ');
        } else {
            out.push_back(c);
        }
    }
    return true;
}

}  // namespace mvc::text
