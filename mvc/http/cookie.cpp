/*
 * Reads request cookies, writes Set-Cookie header values and packs key/value entries into one
 * cookie value. ParseCookies and FindCookie scan the "Cookie" fields. FormatSetCookie cleans the
 * value and the domain and renders the attributes, with an English GMT date for Expires.
 * EscapeEntries and UnescapeEntries are inverses built on NUL-delimited "key:value" records that
 * are form-escaped as a whole.
 */
#include "mvc/http/cookie.hpp"

#include <array>
#include <ctime>

#include <fmt/format.h>

#include "mvc/text/ascii.hpp"
#include "mvc/text/percent.hpp"

namespace mvc::http {
namespace {

bool IsCookieValueByte(char c) {
    // Every byte at 0x7f or above fails one of the two range tests, whether char is signed or not.
    return c >= 0x20 && c < 0x7f && c != '"' && c != ';' && c != '\\';
}

std::string SanitizeValue(std::string_view value) {
    std::string clean;
    clean.reserve(value.size());
    bool needs_quotes = false;
    for (char c : value) {
        if (!IsCookieValueByte(c)) continue;
        // A blank or comma could be read as a separator, so the value is quoted: "a b;c" becomes
        // "\"a bc\"".
        if (c == ' ' || c == ',') needs_quotes = true;
        clean.push_back(c);
    }
    return needs_quotes ? "\"" + clean + "\"" : clean;
}

bool IsDomainByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '-' ||
           c == ':';
}

std::optional<std::string_view> UsableDomain(std::string_view domain) {
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    if (domain.empty()) return std::nullopt;
    for (char c : domain) {
        if (!IsDomainByte(c)) return std::nullopt;
    }
    return domain;
}

std::string_view SameSiteName(std::string_view configured) {
    // Only these exact lowercase spellings are recognised: "Lax" yields "" and no attribute.
    if (configured == "lax") return "Lax";
    if (configured == "strict") return "Strict";
    if (configured == "none") return "None";
    return {};
}

// HTTP dates are always English and GMT, whatever the process locale.
std::string HttpDate(std::chrono::system_clock::time_point when) {
    static constexpr std::array<const char*, 7> kDays{"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static constexpr std::array<const char*, 12> kMonths{"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                                         "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t seconds = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    // gmtime_r fills a tm the caller owns rather than a shared buffer, so concurrent calls do not
    // interfere.
    gmtime_r(&seconds, &utc);
    return fmt::format("{}, {:02} {} {:04} {:02}:{:02}:{:02} GMT", kDays[utc.tm_wday], utc.tm_mday,
                       kMonths[utc.tm_mon], utc.tm_year + 1900, utc.tm_hour, utc.tm_min, utc.tm_sec);
}

bool IsUnreserved(unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.' || c == '~';
}

std::string FormEscape(std::string_view text) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string escaped;
    escaped.reserve(text.size() * 3);
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsUnreserved(byte)) {
            escaped.push_back(c);
        } else if (c == ' ') {
            // A blank becomes '+', which UnescapeEntries undoes by passing plus_as_space. Example:
            // "a b:" escapes to "a+b%3A".
            escaped.push_back('+');
        } else {
            escaped.push_back('%');
            escaped.push_back(kHex[byte >> 4]);
            escaped.push_back(kHex[byte & 0x0f]);
        }
    }
    return escaped;
}

bool Representable(std::string_view key, std::string_view value) {
    // The two-byte view is needed because a plain ":\0" literal would stop at the NUL and search
    // only for ':'. A ':' in a key would be split at the wrong place on unescape, and a NUL would
    // end an entry early.
    return key.find_first_of(std::string_view(":\0", 2)) == std::string_view::npos &&
           value.find('\0') == std::string_view::npos;
}

template <class Entries>
std::string JoinAndEscape(const Entries& entries) {
    std::string joined;
    for (const auto& [key, value] : entries) {
        if (!Representable(key, value)) continue;
        // Each entry carries its own leading and trailing NUL, so {"k","v"} becomes "\0k:v\0" and
        // escapes to "%00k%3Av%00".
        joined.push_back('\0');
        joined += key;
        joined.push_back(':');
        joined += value;
        joined.push_back('\0');
    }
    return FormEscape(joined);
}

}  // namespace

CookieMap ParseCookies(const Headers& headers) {
    CookieMap cookies;
    for (std::string_view line : headers.All("Cookie")) {
        while (!line.empty()) {
            const auto semicolon = line.find(';');
            std::string_view pair = line.substr(0, semicolon);
            line = semicolon == std::string_view::npos ? std::string_view{} : line.substr(semicolon + 1);
            const auto equals = pair.find('=');
            if (equals == std::string_view::npos) continue;
            const std::string_view name = ascii::TrimBlanks(pair.substr(0, equals));
            std::string_view value = ascii::TrimBlanks(pair.substr(equals + 1));
            if (name.empty()) continue;
            if (value.size() >= 2 && value.front() == '"' && value.back() == '"') {
                value = value.substr(1, value.size() - 2);
            }
            // emplace leaves an existing key alone, which is what makes the first value win.
            cookies.emplace(std::string(name), std::string(value));  // keeps the first
        }
    }
    return cookies;
}

std::optional<std::string> FindCookie(const Headers& headers, std::string_view name) {
    // Every call parses all the Cookie fields afresh.
    const CookieMap cookies = ParseCookies(headers);
    if (auto found = cookies.find(name); found != cookies.end()) return found->second;
    return std::nullopt;
}

std::string FormatSetCookie(const SetCookie& cookie) {
    std::string header = cookie.name + "=" + SanitizeValue(cookie.value);
    if (!cookie.path.empty()) header += "; Path=" + cookie.path;
    if (auto domain = UsableDomain(cookie.domain)) header += fmt::format("; Domain={}", *domain);
    if (cookie.expires) header += "; Expires=" + HttpDate(*cookie.expires);
    if (cookie.max_age) {
        // A negative Max-Age is written as 0, which expires the cookie at once.
        header += "; Max-Age=" + std::to_string(*cookie.max_age > 0 ? *cookie.max_age : 0);
    }
    if (cookie.http_only) header += "; HttpOnly";
    if (cookie.secure) header += "; Secure";
    if (auto same_site = SameSiteName(cookie.same_site); !same_site.empty()) {
        header += fmt::format("; SameSite={}", same_site);
    }
    return header;
}

std::string EscapeEntries(const std::vector<CookieEntry>& entries) { return JoinAndEscape(entries); }

std::string EscapeEntries(const std::map<std::string, std::string, std::less<>>& entries) {
    return JoinAndEscape(entries);
}

std::vector<CookieEntry> UnescapeEntries(std::string_view value) {
    std::vector<CookieEntry> entries;
    std::string text;
    if (!text::PercentDecode(value, text, /*plus_as_space=*/true)) return entries;
    std::size_t start = text.find('\0');
    while (start != std::string::npos) {
        // The first ':' after the opening NUL ends the key, which is why keys may not hold ':'.
        // Values may hold ':', since only the closing NUL ends them.
        const std::size_t colon = text.find(':', start + 1);
        if (colon == std::string::npos) break;
        const std::size_t end = text.find('\0', colon + 1);
        if (end == std::string::npos) break;
        entries.emplace_back(text.substr(start + 1, colon - start - 1), text.substr(colon + 1, end - colon - 1));
        // The next entry starts at the next NUL after the closing one, so stray text between
        // entries is skipped.
        start = text.find('\0', end + 1);
    }
    return entries;
}

}  // namespace mvc::http
