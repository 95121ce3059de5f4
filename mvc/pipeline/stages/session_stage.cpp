/*
 * Restores the session from a signed cookie named by cookie_prefix plus "_SESSION", lets the rest
 * of the chain change cx.session, then writes a freshly signed cookie back. The cookie value is
 * the hex HMAC-SHA1 of the escaped entries, a dash, and then the entries. A bad signature, a
 * missing dash or a lapsed expiry gives an empty session. The expiry travels inside the entries
 * under "_TS", either as Unix seconds or as "session" when no lifetime is configured.
 */
#include <charconv>
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/http/cookie.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {
namespace {

constexpr std::string_view kCookieSuffix = "_SESSION";
constexpr std::string_view kExpiryKey = "_TS";
constexpr std::string_view kNoExpiry = "session";

std::string Sign(std::string_view data, std::string_view key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    // An empty std::string still has a valid data pointer, which HMAC needs even for a 0-length key.
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    // SHA-1 yields 20 bytes, so the signature is 40 hex characters.
    hex.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        // The high nibble comes first, so byte 0xa5 becomes "a5".
        hex.push_back(kHex[digest[i] >> 4]);
        hex.push_back(kHex[digest[i] & 0x0f]);
    }
    return hex;
}

bool Verify(std::string_view data, std::string_view signature, std::string_view key) {
    const std::string expected = Sign(data, key);
    // Constant time, so that the comparison does not reveal how much of a forged signature matched.
    return signature.size() == expected.size() &&
           CRYPTO_memcmp(signature.data(), expected.data(), expected.size()) == 0;
}

std::int64_t UnixSeconds(std::chrono::system_clock::time_point when) {
    return std::chrono::duration_cast<std::chrono::seconds>(when.time_since_epoch()).count();
}

bool Expired(const CookieEntries& session, std::chrono::system_clock::time_point now) {
    const auto found = session.find(kExpiryKey);
    // A validly signed cookie without "_TS" is treated as expired.
    if (found == session.end()) return true;
    const std::string& expiry = found->second;
    if (expiry == kNoExpiry) return false;
    std::int64_t seconds = 0;
    const auto [end, error] = std::from_chars(expiry.data(), expiry.data() + expiry.size(), seconds);
    if (error != std::errc{} || end != expiry.data() + expiry.size()) return true;
    // Only a strictly earlier time counts as expired, so a "_TS" equal to now still holds.
    return seconds < UnixSeconds(now);
}

CookieEntries Restore(const Context& cx, const std::string& cookie_name) {
    const auto value = http::FindCookie(cx.request.headers, cookie_name);
    if (!value) return {};
    // The split is at the first dash; the hex signature has no dash, so the data after it may
    // contain dashes.
    const auto dash = value->find('-');
    const std::string_view signature = std::string_view(*value).substr(0, dash);
    const std::string_view data =
        dash == std::string::npos ? std::string_view{} : std::string_view(*value).substr(dash + 1);
    if (dash == std::string::npos || !Verify(data, signature, cx.app.session_secret)) {
        log::Framework().warn("Session cookie signature failed");
        return {};
    }
    CookieEntries session;
    // insert_or_assign lets a later duplicate key replace an earlier one.
    for (auto& [key, entry] : http::UnescapeEntries(data)) session.insert_or_assign(std::move(key), std::move(entry));
    if (Expired(session, std::chrono::system_clock::now())) return {};
    return session;
}

std::string SessionCookie(const Context& cx, const std::string& cookie_name) {
    const config::Settings& settings = cx.app.env.settings;
    // Works on a copy, so the expiry is written into the cookie without touching cx.session.
    CookieEntries entries = cx.session;
    http::SetCookie cookie{.name = cookie_name,
                           .path = "/",
                           .domain = settings.cookie_domain,
                           .http_only = true,
                           .secure = settings.cookie_secure,
                           .same_site = settings.cookie_samesite};
    if (settings.session_expires) {
        // With session_expires of 3600 seconds and now at Unix second 1000, "_TS" becomes "4600"
        // and Max-Age becomes 3600.
        const auto expires = std::chrono::system_clock::now() + *settings.session_expires;
        entries.insert_or_assign(std::string(kExpiryKey), std::to_string(UnixSeconds(expires)));
        cookie.max_age = settings.session_expires->count();
        cookie.expires = expires;
    } else {
        entries.insert_or_assign(std::string(kExpiryKey), std::string(kNoExpiry));
    }
    const std::string data = http::EscapeEntries(entries);
    cookie.value = Sign(data, cx.app.session_secret) + "-" + data;
    return http::FormatSetCookie(cookie);
}

}  // namespace

void SessionStage::Run(Context& cx, Chain rest) const {
    const std::string cookie_name = cx.app.env.settings.cookie_prefix + std::string(kCookieSuffix);
    cx.session = Restore(cx, cookie_name);
    // Taken before the chain runs, so a session emptied by later stages still gets a cookie that
    // replaces the old one; a request that neither brought nor made entries gets no Set-Cookie.
    const bool held_entries = !cx.session.empty();
    rest(cx);
    if (held_entries || !cx.session.empty()) cx.response.headers.Add("Set-Cookie", SessionCookie(cx, cookie_name));
}

}  // namespace mvc
