/*
 * Pins the session cookie's format and how SessionStage restores and writes it. The value is a
 * lowercase hex HMAC-SHA1 of the escaped entries, a dash, then those entries; the first entry is
 * _TS, holding the expiry in Unix seconds or "session". HexHmacSha1 and SignedCookie compute this
 * apart from the stage, so Send can offer hand-made cookies and check what comes back. A cookie is
 * restored only if its signature matches under the app's secret and its expiry has not passed.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>

#include <openssl/evp.h>
#include <openssl/hmac.h>

#include "mvc/http/cookie.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/stages.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"

namespace mvc {
namespace {

using test::CookieValueOf;
using test::SetCookieFor;

constexpr const char* kCookie = "QUIZ_SESSION";

// Signs independently of the stage, so the tests pin the cookie's format.
std::string HexHmacSha1(const std::string& key, const std::string& data) {
    // EVP_MAX_MD_SIZE fits any digest. For SHA-1, HMAC sets length to 20, which gives 40 hex
    // characters.
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        static constexpr char kHex[] = "0123456789abcdef";
        // The high nibble comes first, so the byte 0xa5 becomes "a5".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

std::string SignedCookie(const std::string& key, const std::vector<http::CookieEntry>& entries) {
    const std::string data = http::EscapeEntries(entries);
    // The signature comes first, so its 40 characters sit at the start of the cookie value.
    return HexHmacSha1(key, data) + "-" + data;
}

std::int64_t NowSeconds() {
    // Seconds since the epoch by the system clock, the same unit as _TS. The tests allow 5 s of
    // drift.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

struct Exchange {
    CookieEntries seen;                  // the session the rest of the chain saw
    std::optional<std::string> written;  // the Set-Cookie value of the session cookie
    // Counts every Set-Cookie, so a test can tell that nothing at all was written.
    int set_cookies = 0;
};

// One request through the session stage; `store` runs where the action would.
Exchange Send(test::TestApp& app, std::optional<std::string> cookie,
              std::function<void(CookieEntries&)> store = {}) {
    const SessionStage stage;
    // With no cookie, the request carries no Cookie header at all.
    auto request = cookie ? test::MakeRequest("/", {{"Cookie", std::string(kCookie) + "=" + *cookie}})
                          : test::MakeRequest("/");
    Context cx(request, app.app);
    Exchange exchange;
    // store runs after the stage has restored the session and before it writes the cookie, in the
    // place of an action.
    test::RunStage(cx, stage, [&](Context& inner) {
        exchange.seen = inner.session;
        if (store) store(inner.session);
    });
    exchange.written = SetCookieFor(cx.response, kCookie);
    exchange.set_cookies = static_cast<int>(test::SetCookies(cx.response).size());
    return exchange;
}

TEST(SessionStage, NoCookieAndNoEntriesWritesNothing) {
    test::TestApp app;
    const auto exchange = Send(app, std::nullopt);
    EXPECT_TRUE(exchange.seen.empty());
    EXPECT_EQ(exchange.set_cookies, 0);
}

TEST(SessionStage, StoredEntriesComeBackOnTheNextRequest) {
    test::TestApp app;
    const auto first = Send(app, std::nullopt, [](CookieEntries& session) { session["user"] = "Budi Santoso"; });
    ASSERT_TRUE(first.written);
    const std::string value = CookieValueOf(*first.written);

    // The value is the hex signature of the escaped entries, a "-", then those entries.
    const auto dash = value.find('-');
    ASSERT_NE(dash, std::string::npos);
    // test-secret is the secret TestApp sets, so the stage and this helper must agree on it.
    EXPECT_EQ(value.substr(0, dash), HexHmacSha1("test-secret", value.substr(dash + 1)));
    const auto entries = http::UnescapeEntries(value.substr(dash + 1));
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].first, "_TS");
    const std::int64_t expiry = std::stoll(entries[0].second);
    // The default expiry is 720 hours: 720 × 3600 = 2592000 s from now.
    EXPECT_NEAR(static_cast<double>(expiry), static_cast<double>(NowSeconds() + 720 * 3600), 5.0);
    EXPECT_EQ(entries[1], (http::CookieEntry{"user", "Budi Santoso"}));

    const auto second = Send(app, value);
    EXPECT_EQ(second.seen.at("user"), "Budi Santoso");
    EXPECT_TRUE(second.written) << "a non-empty session is written again with a fresh expiry";
}

TEST(SessionStage, CookieAttributesFollowTheSettings) {
    struct Row {
        const char* name;
        std::string domain;
        bool secure;
        std::string same_site;
        std::optional<std::chrono::seconds> expires;
        std::string attributes;  // everything after the value
    };
    // Max-Age is the expiry in seconds, so 720 h gives 2592000 and 1 h gives 3600. With no expiry,
    // neither Expires nor Max-Age appears and _TS is "session". Domain appears only when set.
    const Row rows[] = {
        {"defaults", "", false, "", std::chrono::hours(720), "; Path=/; Expires=*; Max-Age=2592000; HttpOnly"},
        {"configured", "example.com", true, "lax", std::chrono::hours(1),
         "; Path=/; Domain=example.com; Expires=*; Max-Age=3600; HttpOnly; Secure; SameSite=Lax"},
        {"browser session", "", false, "strict", std::nullopt, "; Path=/; HttpOnly; SameSite=Strict"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        app.Settings().cookie_domain = row.domain;
        app.Settings().cookie_secure = row.secure;
        app.Settings().cookie_samesite = row.same_site;
        app.Settings().session_expires = row.expires;
        const auto exchange = Send(app, std::nullopt, [](CookieEntries& session) { session["k"] = "v"; });
        ASSERT_TRUE(exchange.written);
        std::string attributes = exchange.written->substr(exchange.written->find(';'));
        // The Expires date moves with the clock; its presence is what matters here.
        if (auto at = attributes.find("Expires="); at != std::string::npos) {
            // 8 is the length of "Expires=", so only the date up to the next ";" is replaced by *.
            attributes.replace(at + 8, attributes.find(';', at) - at - 8, "*");
        }
        EXPECT_EQ(attributes, row.attributes);
        const std::string value = CookieValueOf(*exchange.written);
        const auto expiry = http::UnescapeEntries(value.substr(value.find('-') + 1)).front();
        ASSERT_EQ(expiry.first, "_TS");
        if (row.expires) {
            EXPECT_NEAR(static_cast<double>(std::stoll(expiry.second)),
                        static_cast<double>(NowSeconds() + row.expires->count()), 5.0);
        } else {
            EXPECT_EQ(expiry.second, "session");
        }
    }
}

TEST(SessionStage, RestoresOnlyValidUnexpiredCookies) {
    const std::string later = std::to_string(NowSeconds() + 3600);
    const std::string past = std::to_string(NowSeconds() - 10);
    struct Row {
        const char* name;
        std::string cookie;
        bool restored;
    };
    // Each false row must leave the session empty and write nothing. The cases are a wrong key, a
    // past expiry, a missing or non-numeric _TS, an upper-cased signature (the comparison is
    // case-sensitive), changed data, no dash, and an empty value.
    const Row rows[] = {
        {"valid", SignedCookie("test-secret", {{"_TS", later}, {"user", "7"}}), true},
        {"browser session", SignedCookie("test-secret", {{"_TS", "session"}, {"user", "7"}}), true},
        {"other key", SignedCookie("another-secret", {{"_TS", later}, {"user", "7"}}), false},
        {"expired", SignedCookie("test-secret", {{"_TS", past}, {"user", "7"}}), false},
        {"no expiry entry", SignedCookie("test-secret", {{"user", "7"}}), false},
        {"malformed expiry", SignedCookie("test-secret", {{"_TS", "soon"}, {"user", "7"}}), false},
        {"upper-case signature",
         [&] {
             auto cookie = SignedCookie("test-secret", {{"_TS", later}, {"user", "7"}});
             // The first 40 characters are exactly the SHA-1 signature, so only the signature
             // changes case.
             for (std::size_t i = 0; i < 40; ++i) cookie[i] = static_cast<char>(std::toupper(cookie[i]));
             return cookie;
         }(),
         false},
        {"tampered data",
         [&] {
             auto cookie = SignedCookie("test-secret", {{"_TS", later}, {"user", "7"}});
             // Changing the last character breaks the match between signature and data.
             cookie.back() = 'X';
             return cookie;
         }(),
         false},
        {"no dash", "0123456789abcdef", false},
        {"empty", "", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        const auto exchange = Send(app, row.cookie);
        if (row.restored) {
            EXPECT_EQ(exchange.seen.count("user"), 1u);
            EXPECT_TRUE(exchange.written);
        } else {
            EXPECT_TRUE(exchange.seen.empty());
            EXPECT_FALSE(exchange.written) << "an empty session is not written";
        }
    }
}

TEST(SessionStage, AForgedCookieIsLoggedWithoutItsValue) {
    test::TestApp app;
    // Signed with another key, so the check fails; the password entry must not reach the log.
    const std::string forged = SignedCookie("guessed-key", {{"_TS", "session"}, {"password", "rahasia123"}});
    std::string logged;
    {
        test::LogCapture capture(log::Framework());
        Send(app, forged);
        logged = capture.Text();
    }
    EXPECT_NE(logged.find("Session cookie signature failed"), std::string::npos);
    EXPECT_EQ(logged.find("rahasia123"), std::string::npos);
    // The first 40 characters are the forged signature, which must not be logged either.
    EXPECT_EQ(logged.find(forged.substr(0, 40)), std::string::npos);
}

TEST(SessionStage, AnEmptiedSessionIsStillWrittenOnce) {
    test::TestApp app;
    const std::string cookie = SignedCookie("test-secret", {{"_TS", "session"}, {"user", "7"}});
    // Clearing a restored session still writes a cookie, one holding only _TS, which replaces the
    // old cookie's entries.
    const auto exchange = Send(app, cookie, [](CookieEntries& session) { session.clear(); });
    ASSERT_TRUE(exchange.written);
    const std::string value = CookieValueOf(*exchange.written);
    const auto entries = http::UnescapeEntries(value.substr(value.find('-') + 1));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.front().first, "_TS");
}

}  // namespace
}  // namespace mvc
