#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "mvc/http/headers.hpp"

namespace mvc::http {

/// Cookie name -> value.
using CookieMap = std::map<std::string, std::string, std::less<>>;

/// Every cookie of the request's "Cookie" header fields, in order. Pairs are separated by ";",
/// names and values trimmed, a value between double quotes loses them; a pair without "=" or
/// with an empty name is skipped. When a name occurs twice, the first value wins.
CookieMap ParseCookies(const Headers& headers);

/// The value of the cookie `name` in the request's headers (first occurrence), or nullopt.
std::optional<std::string> FindCookie(const Headers& headers, std::string_view name);

/// The attributes of one "Set-Cookie" header value.
struct SetCookie {
    std::string name{};
    std::string value{};
    std::string path{};    ///< empty: no Path attribute
    std::string domain{};  ///< empty: no Domain attribute
    /// nullopt: no Max-Age; 0 or less: "Max-Age=0" (delete now).
    std::optional<std::int64_t> max_age{};
    /// nullopt: no Expires attribute.
    std::optional<std::chrono::system_clock::time_point> expires{};
    bool http_only = false;
    bool secure = false;
    /// "lax", "strict" or "none" write SameSite=Lax/Strict/None; anything else writes nothing.
    std::string same_site{};
};

/// The header value: "name=value" then Path, Domain, Expires, Max-Age, HttpOnly, Secure,
/// SameSite, each only when set. Bytes not allowed in a cookie value (controls, '"', ';', '\\',
/// non-ASCII) are dropped, and a value holding a blank or "," is put between double quotes.
/// A domain that holds anything but letters, digits, '.', '-' and ':' is left out; a leading
/// '.' is dropped.
std::string FormatSetCookie(const SetCookie& cookie);

/// One key/value entry of a session, flash or validation-errors cookie.
using CookieEntry = std::pair<std::string, std::string>;

/// Joins entries as NUL, key, ":", value, NUL each, then escapes the whole text as a form value
/// (letters, digits and "-_.~" kept, blank as "+", every other byte as %XX). An entry whose key
/// holds ":" or NUL, or whose value holds NUL, cannot be represented and is left out.
std::string EscapeEntries(const std::vector<CookieEntry>& entries);
std::string EscapeEntries(const std::map<std::string, std::string, std::less<>>& entries);

/// The reverse of EscapeEntries: form-unescapes `value` and returns every well-formed entry
/// (NUL, key without ":", ":", value without NUL, NUL) in order; text between entries is
/// skipped. A value that does not unescape yields no entries.
std::vector<CookieEntry> UnescapeEntries(std::string_view value);

}  // namespace mvc::http
