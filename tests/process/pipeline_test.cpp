// The request pipeline seen from a client of the running binary: security headers, the flash,
// session and validation-errors cookies, compression, method override and the request log.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <zlib.h>

#include "tests/process/sample_server.hpp"

namespace {

using namespace std::chrono_literals;
using sample_server::Describe;
using sample_server::Headers;
using sample_server::Overrides;
using sample_server::SampleServer;
using testing_support::HttpReply;

// Cookies as a browser sees them

struct SetCookieLine {
    std::string value;
    std::set<std::string> attributes;  // "Path=/", "HttpOnly", ...; their order carries no meaning
};

// Every Set-Cookie of `reply` that sets the cookie `name`.
std::vector<SetCookieLine> SetCookies(const HttpReply& reply, const std::string& name) {
    std::vector<SetCookieLine> found;
    for (const auto& header : reply.Headers("Set-Cookie")) {
        const auto equals = header.find('=');
        if (header.substr(0, equals) != name) continue;
        SetCookieLine line;
        auto at = equals + 1;
        // With no ';', semicolon is npos, so the value runs to the end of the header and the
        // attribute loop below never runs: "A=b" gives value "b" and no attributes.
        auto semicolon = header.find(';', at);
        line.value = header.substr(at, semicolon - at);
        while (semicolon != std::string::npos) {
            // Skips the spaces after each ';', so "; Path=/" yields "Path=/"; the last attribute
            // ends at npos, the end of the header.
            at = header.find_first_not_of(' ', semicolon + 1);
            semicolon = header.find(';', at);
            line.attributes.insert(header.substr(at, semicolon - at));
        }
        found.push_back(std::move(line));
    }
    return found;
}

// The attributes without Expires, whose date moves with the clock.
std::set<std::string> WithoutExpires(std::set<std::string> attributes) {
    // rfind with position 0 only tests for the prefix at the start, so a value that merely
    // contains "Expires=" later is kept.
    std::erase_if(attributes, [](const std::string& a) { return a.rfind("Expires=", 0) == 0; });
    return attributes;
}

// HMAC-SHA1 of data under key as lowercase hex: SHA-1 gives 20 bytes, so the result is 40 hex
// digits, the same width as the all-zero forged signature used in the session test.
std::string HmacSha1Hex(const std::string& data, const std::string& key) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    HMAC(EVP_sha1(), key.data(), static_cast<int>(key.size()), reinterpret_cast<const unsigned char*>(data.data()),
         data.size(), digest, &length);
    static constexpr char kHex[] = "0123456789abcdef";
    std::string hex;
    for (unsigned int i = 0; i < length; ++i) {
        // High nibble first, then low: byte 0x3a becomes "3a".
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 0x0f];
    }
    return hex;
}

// Session entries in cookie form: NUL key ':' value NUL each, escaped as a form value.
std::string EscapedEntries(const std::vector<std::pair<std::string, std::string>>& entries) {
    // Uppercase digits, so the output has the same form as the escaped cookies written by hand in
    // the tests.
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string joined;
    // Each entry is framed as NUL key ':' value NUL, so {("user", "ana")} joins to "\0user:ana\0".
    for (const auto& [key, value] : entries) joined += std::string(1, '\0') + key + ":" + value + '\0';
    std::string escaped;
    for (const char c : joined) {
        const auto byte = static_cast<unsigned char>(c);
        // Only unreserved characters pass; NUL and ':' are escaped, so "\0user:ana\0" becomes
        // "%00user%3Aana%00". The unsigned cast keeps isalnum defined for bytes above 0x7f.
        if (std::isalnum(byte) || c == '-' || c == '_' || c == '.' || c == '~') {
            escaped += c;
        } else {
            escaped += {'%', kHex[byte >> 4], kHex[byte & 0x0f]};
        }
    }
    return escaped;
}

// Reverses EscapedEntries, and also turns '+' into a space as form decoding does, which the errors
// cookies in these tests use.
std::map<std::string, std::string> UnescapedEntries(const std::string& escaped) {
    std::string text;
    for (std::size_t i = 0; i < escaped.size(); ++i) {
        // The test on i + 2 only decodes a '%' that has two characters after it; a '%' near the
        // end is copied as is.
        if (escaped[i] == '%' && i + 2 < escaped.size()) {
            text += static_cast<char>(std::stoi(escaped.substr(i + 1, 2), nullptr, 16));
            i += 2;
        } else {
            text += escaped[i] == '+' ? ' ' : escaped[i];
        }
    }
    std::map<std::string, std::string> entries;
    // Each start is an opening NUL; after an entry's closing NUL the search from end + 1 finds the
    // next opening NUL, so "\0user:ana\0\0_TS:5\0" yields user=ana, then _TS=5.
    for (auto start = text.find('\0'); start != std::string::npos;) {
        const auto colon = text.find(':', start);
        const auto end = text.find('\0', colon);
        // An entry with no ':' or no closing NUL ends the walk, and the entries read so far are
        // kept.
        if (colon == std::string::npos || end == std::string::npos) break;
        // A repeated key keeps its last value, since the map entry is overwritten.
        entries[text.substr(start + 1, colon - start - 1)] = text.substr(colon + 1, end - colon - 1);
        start = text.find('\0', end + 1);
    }
    return entries;
}

// Builds a cookie of the form "<40 hex digits>-<escaped entries>", with the signature over the
// escaped text, the same split the session test checks on the server's reply.
std::string SignedSession(const std::vector<std::pair<std::string, std::string>>& entries,
                          const std::string& key = sample_server::kSecret) {
    const auto data = EscapedEntries(entries);
    return HmacSha1Hex(data, key) + "-" + data;
}

// The server's clock: std::time may read a coarser one that lags it by a tick at a second's turn.
std::int64_t Now() {
    // Counts whole seconds since the epoch, truncated, so 12.9 s reads as 12.
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
}

// 720 * 3600 = 2592000, the Max-Age the session test expects on the renewed cookie.
constexpr std::int64_t kSessionSeconds = 720 * 3600;  // session.expires = 720h in the sample

// One sample server in dev mode for the suite

class PipelineTest : public sample_server::SampleServerSuite {};

// Each row sends one request and checks the four security headers, the cleared flash cookie, and
// that no session or errors cookie is set when none came in.
TEST_F(PipelineTest, SecurityHeadersAndFlashCookieFollowHowTheRequestEnded) {
    const std::vector<std::pair<std::string, std::string>> security{
        {"X-Frame-Options", "SAMEORIGIN"},
        {"X-XSS-Protection", "1; mode=block"},
        {"X-Content-Type-Options", "nosniff"},
        {"Referrer-Policy", "strict-origin-when-cross-origin"},
    };
    // Rows with this header show that a flash cookie in the request does not change what is set:
    // rows that reach the end still clear it, rows with no route still set nothing.
    const Headers flash_in{{"Cookie", "QUIZ_FLASH=%00notice%3ATersimpan%00"}};
    struct Row {
        const char* name;
        const char* method;
        const char* target;
        Headers headers;
        int status;
        bool routed;  // passed the header stage
        bool flash;   // the chain returned normally
    } rows[] = {
        {"page", "GET", "/", {}, 200, true, true},
        {"JSON", "GET", "/@tests.list", {}, 200, true, true},
        {"text", "GET", "/api/jenis-soal", {}, 200, true, true},
        {"file", "GET", "/public/robots.txt", {}, 200, true, true},
        {"error page from an action", "GET", "/public/missing.txt", {}, 404, true, true},
        {"flash message carried in", "GET", "/@tests.list", flash_in, 200, true, true},
        {"no route", "GET", "/nope", {}, 404, false, false},
        {"no route for the method", "POST", "/api/soal/1", {}, 404, false, false},
        {"no route, flash message carried in", "GET", "/nope", flash_in, 404, false, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reply = server_->Send(row.method, row.target, "", "", row.headers);
        EXPECT_EQ(reply.status, row.status) << Describe(reply);

        // Each header found must sit at or after next, and next becomes its position + 1, so the
        // four appear in the listed order while other headers may lie between them.
        std::size_t next = 0;  // the security headers come in this order
        for (const auto& [name, value] : security) {
            const auto values = reply.Headers(name);
            // Unrouted requests carry none of these headers, so the order check is skipped for
            // them.
            if (!row.routed) {
                EXPECT_TRUE(values.empty()) << name;
                continue;
            }
            // Exactly one value per header, so a duplicated header fails here.
            ASSERT_EQ(values, std::vector<std::string>{value}) << name;
            const auto at = std::find_if(reply.headers.begin(), reply.headers.end(),
                                         [&](const auto& field) { return field.first == name; });
            const auto position = static_cast<std::size_t>(at - reply.headers.begin());
            EXPECT_GE(position, next) << name << " out of order";
            next = position + 1;
        }

        const auto flash = SetCookies(reply, "QUIZ_FLASH");
        if (row.flash) {
            ASSERT_EQ(flash.size(), 1u) << Describe(reply);
            // An empty value with no Max-Age or Expires, since the attribute sets must match
            // exactly.
            EXPECT_EQ(flash[0].value, "");
            // Set equality ignores attribute order but fails on any missing or extra attribute.
            EXPECT_EQ(flash[0].attributes, (std::set<std::string>{"Path=/", "HttpOnly", "SameSite=Strict"}));
        } else {
            EXPECT_TRUE(flash.empty()) << Describe(reply);
        }
        EXPECT_TRUE(SetCookies(reply, "QUIZ_SESSION").empty()) << "no session came in";
        EXPECT_TRUE(SetCookies(reply, "QUIZ_ERRORS").empty()) << "no errors came in";
    }
}

// The server renews the session only for a cookie it can verify with its own key whose _TS is a
// future time or "session"; forged, wrongly keyed, expired, unsigned or _TS-less cookies get no
// Set-Cookie.
TEST_F(PipelineTest, SessionCookieIsRenewedOnlyWhenValidlySignedAndUnexpired) {
    // One hour ahead, well clear of the expiry check.
    const auto future = std::to_string(Now() + 3600);
    struct Row {
        const char* name;
        std::string cookie;  // "" sends none
        bool renewed;
    } rows[] = {
        {"no cookie", "", false},
        {"signed, unexpired", SignedSession({{"_TS", future}, {"user", "ana"}}), true},
        {"signed, browser-session expiry", SignedSession({{"_TS", "session"}, {"user", "ana"}}), true},
        {"forged signature", "0000000000000000000000000000000000000000-" + EscapedEntries({{"_TS", future}, {"user", "ana"}}),
         false},
        {"signed with another key", SignedSession({{"_TS", future}, {"user", "ana"}}, "other-secret"), false},
        {"expired", SignedSession({{"_TS", std::to_string(Now() - 10)}, {"user", "ana"}}), false},
        {"without expiry", SignedSession({{"user", "ana"}}), false},
        {"unsigned", EscapedEntries({{"_TS", future}, {"user", "ana"}}), false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Headers headers;
        if (!row.cookie.empty()) headers.emplace_back("Cookie", "QUIZ_SESSION=" + row.cookie);
        // Read before sending, so the new expiry must be at least this plus the session length.
        const auto sent_at = Now();
        const auto reply = server_->Get("/@tests.list", headers);
        ASSERT_EQ(reply.status, 200);
        const auto session = SetCookies(reply, "QUIZ_SESSION");
        if (!row.renewed) {
            EXPECT_TRUE(session.empty()) << Describe(reply);
            continue;
        }
        ASSERT_EQ(session.size(), 1u) << Describe(reply);
        // A hex signature holds no '-', so the first dash splits signature from data even if the
        // escaped data contains more dashes.
        const auto dash = session[0].value.find('-');
        ASSERT_NE(dash, std::string::npos) << session[0].value;
        const auto data = session[0].value.substr(dash + 1);
        // The renewed cookie must be signed again with the server's key, over the data as sent.
        EXPECT_EQ(session[0].value.substr(0, dash), HmacSha1Hex(data, sample_server::kSecret)) << "signed again";
        const auto entries = UnescapedEntries(data);
        // Exactly two entries: user and _TS, with nothing added.
        EXPECT_EQ(entries.size(), 2u) << data;
        // The count check yields "" for a missing user instead of letting at() throw, so the
        // mismatch is reported.
        EXPECT_EQ(entries.count("user") ? entries.at("user") : "", "ana");
        ASSERT_TRUE(entries.count("_TS")) << data;
        // _TS comes back numeric even when the incoming cookie held "session".
        const auto expiry = std::stoll(entries.at("_TS"));
        // With sent_at = 1000, the expiry must lie between 1000 + 2592000 and the clock after the
        // reply plus 2592000.
        EXPECT_GE(expiry, sent_at + kSessionSeconds);
        EXPECT_LE(expiry, Now() + kSessionSeconds);
        EXPECT_EQ(WithoutExpires(session[0].attributes),
                  (std::set<std::string>{"Path=/", "Max-Age=2592000", "HttpOnly", "SameSite=Strict"}));
        // The four fixed attributes plus one Expires make five.
        EXPECT_EQ(session[0].attributes.size(), 5u) << "with an Expires date";
    }
}

// The errors cookie is cleared only when it came in and the request's Content-Type is not JSON,
// with or without parameters; a request without it gets nothing.
TEST_F(PipelineTest, ValidationErrorsCookieIsClearedUnlessTheRequestIsJson) {
    struct Row {
        const char* name;
        Headers headers;
        bool cleared;
    } rows[] = {
        {"carried", {{"Cookie", "QUIZ_ERRORS=%00%3AKode+tidak+boleh+kosong%00"}}, true},
        {"carried by a JSON request",
         {{"Cookie", "QUIZ_ERRORS=%00%3AKode+tidak+boleh+kosong%00"}, {"Content-Type", "application/json"}}, false},
        {"carried by a JSON request with charset",
         {{"Cookie", "QUIZ_ERRORS=%00%3Ax%00"}, {"Content-Type", "application/json; charset=utf-8"}}, false},
        {"not carried", {{"Cookie", "OTHER=1"}}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto reply = server_->Get("/@tests.list", row.headers);
        ASSERT_EQ(reply.status, 200) << Describe(reply);
        const auto errors = SetCookies(reply, "QUIZ_ERRORS");
        if (!row.cleared) {
            EXPECT_TRUE(errors.empty()) << Describe(reply);
            continue;
        }
        ASSERT_EQ(errors.size(), 1u) << Describe(reply);
        EXPECT_EQ(errors[0].value, "");
        // Max-Age=0 deletes the cookie at once, unlike the flash cookie, which is cleared with no
        // Max-Age.
        EXPECT_EQ(errors[0].attributes, (std::set<std::string>{"Path=/", "Max-Age=0", "HttpOnly", "SameSite=Strict"}));
    }
}

// A separate server whose prefix renames all three cookies, so the QUIZ_ names must not appear at
// all.
TEST(PipelineCookies, AttributesFollowTheConfiguration) {
    const SampleServer server(Overrides{{"cookie.prefix", "GAME"},
                               {"cookie.domain", "quiz.example"},
                               {"cookie.secure", "true"},
                               {"cookie.samesite", "strict"},
                               {"session.expires", "1h"}});
    ASSERT_TRUE(server.Started()) << server.Stderr();
    // The session is signed with the default key and expires in 60 s; the errors cookie is sent
    // under both prefixes to show only GAME_ERRORS is acted on.
    const auto reply = server.Get(
        "/@tests.list",
        {{"Cookie", "GAME_SESSION=" + SignedSession({{"_TS", std::to_string(Now() + 60)}, {"user", "ana"}}) +
                        "; GAME_ERRORS=%00%3Ax%00; QUIZ_ERRORS=%00%3Ax%00"}});
    ASSERT_EQ(reply.status, 200) << Describe(reply);

    const auto flash = SetCookies(reply, "GAME_FLASH");
    ASSERT_EQ(flash.size(), 1u) << Describe(reply);
    // Domain is configured, yet only the session and errors cookies carry it.
    EXPECT_EQ(flash[0].attributes, (std::set<std::string>{"Path=/", "HttpOnly", "Secure", "SameSite=Strict"}))
        << "the flash cookie has no Domain";

    const auto session = SetCookies(reply, "GAME_SESSION");
    ASSERT_EQ(session.size(), 1u) << Describe(reply);
    // session.expires = 1h gives Max-Age=3600.
    EXPECT_EQ(WithoutExpires(session[0].attributes),
              (std::set<std::string>{"Path=/", "Domain=quiz.example", "Max-Age=3600", "HttpOnly", "Secure",
                                     "SameSite=Strict"}));

    const auto errors = SetCookies(reply, "GAME_ERRORS");
    ASSERT_EQ(errors.size(), 1u) << Describe(reply);
    EXPECT_EQ(errors[0].attributes, (std::set<std::string>{"Path=/", "Domain=quiz.example", "Max-Age=0", "HttpOnly",
                                                           "Secure", "SameSite=Strict"}));
    EXPECT_TRUE(SetCookies(reply, "QUIZ_ERRORS").empty()) << "another prefix's cookie is not ours";
    EXPECT_TRUE(SetCookies(reply, "QUIZ_FLASH").empty());
}

// An X-HTTP-Method-Override header is honoured only on a POST with a non-empty value; otherwise
// POST /api/soal/1 finds no route, as the header-stage test also shows.
TEST_F(PipelineTest, MethodOverrideAppliesToPostOnly) {
    struct Row {
        const char* name;
        const char* method;
        Headers headers;
        int status;
        std::string description;
    } rows[] = {
        // Soal.Update validates its (empty) record first; Soal.Delete reaches for the database.
        {"POST as PUT", "POST", {{"X-HTTP-Method-Override", "PUT"}}, 200, "Validasi gagal"},
        {"POST as DELETE", "POST", {{"X-HTTP-Method-Override", "DELETE"}}, 200, "Koneksi database gagal"},
        {"plain POST", "POST", {}, 404, "No matching route found: /api/soal/1"},
        {"empty override", "POST", {{"X-HTTP-Method-Override", ""}}, 404, "No matching route found: /api/soal/1"},
        {"override on GET", "GET", {{"X-HTTP-Method-Override", "PUT"}}, 404, "No matching route found: /api/soal/1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Copied because the rows are const and each request adds its own Accept header.
        auto headers = row.headers;
        // Asks for plain text so the expected message can be found by a substring search in the
        // body.
        headers.emplace_back("Accept", "text/plain");
        const auto reply = server_->Send(row.method, "/api/soal/1", "", "", headers);
        EXPECT_EQ(reply.status, row.status) << Describe(reply);
        EXPECT_NE(reply.body.find(row.description), std::string::npos) << reply.body;
    }
}

// Compression

std::optional<std::string> Inflate(const std::string& data, int window_bits) {
    // Zero-initialised, so zalloc, zfree and opaque are null and zlib uses its default allocators.
    z_stream stream{};
    if (inflateInit2(&stream, window_bits) != Z_OK) return std::nullopt;
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    std::string out;
    int status = Z_OK;
    // Runs while inflate reports progress; Z_STREAM_END, Z_BUF_ERROR or a data error ends the
    // loop.
    while (status == Z_OK) {
        char chunk[16384];
        stream.next_out = reinterpret_cast<Bytef*>(chunk);
        stream.avail_out = sizeof chunk;
        status = inflate(&stream, Z_NO_FLUSH);
        // The bytes written this round are the chunk size minus what is still free in it.
        out.append(chunk, sizeof chunk - stream.avail_out);
    }
    inflateEnd(&stream);
    // Success needs the stream to end and every input byte to be used, so truncated data or
    // trailing bytes give nullopt.
    if (status != Z_STREAM_END || stream.avail_in != 0) return std::nullopt;
    return out;
}

// zlib reads gzip data only when 16 is added to the window bits; 15 is the largest window, 32 KiB.
constexpr int kGzipWindow = 15 + 16;  // gzip wrapper only
constexpr int kZlibWindow = 15;       // zlib wrapper only: HTTP's "deflate"

// With compression on, gzip wins when both codings are equally acceptable or "*" is sent; q-values
// can favour deflate; identity, gzip;q=0 or no header send the body as is.
TEST(PipelineCompression, CodingIsChosenFromAcceptEncodingWhenEnabled) {
    const SampleServer server(Overrides{{"results.compressed", "true"}});
    ASSERT_TRUE(server.Started()) << server.Stderr();
    struct Row {
        const char* accept_encoding;  // nullptr: no header
        const char* coding;           // "" when sent as is
    } rows[] = {
        {"gzip, deflate", "gzip"},
        {"deflate", "deflate"},
        {"deflate, gzip", "gzip"},
        {"*", "gzip"},
        {"deflate;q=0.5, gzip;q=0.4", "deflate"},
        {"identity", ""},
        {"gzip;q=0", ""},
        {nullptr, ""},
    };
    for (const char* target : {"/@tests.list", "/api/jenis-soal", "/"}) {
        SCOPED_TRACE(target);
        // An identity reply is the baseline that each compressed body must inflate back to.
        const auto plain = server.Get(target, {{"Accept-Encoding", "identity"}});
        ASSERT_EQ(plain.status, 200);
        ASSERT_FALSE(plain.Has("Content-Encoding")) << Describe(plain);
        for (const auto& row : rows) {
            SCOPED_TRACE(row.accept_encoding ? row.accept_encoding : "(no Accept-Encoding)");
            Headers headers;
            if (row.accept_encoding) headers.emplace_back("Accept-Encoding", row.accept_encoding);
            const auto reply = server.Get(target, headers);
            ASSERT_EQ(reply.status, 200);
            EXPECT_EQ(reply.Header("Content-Type"), plain.Header("Content-Type"));
            // A non-empty coding means exactly one Content-Encoding header; an empty one means
            // none.
            EXPECT_EQ(reply.Headers("Content-Encoding").size(), *row.coding ? 1u : 0u) << Describe(reply);
            EXPECT_EQ(reply.Header("Content-Encoding"), row.coding);
            // Content-Length must count the encoded bytes, not the plain ones.
            EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.body.size()));
            const std::string coding = row.coding;
            if (coding.empty()) {
                EXPECT_EQ(reply.body, plain.body);
            } else {
                if (coding == "gzip") {
                    // 1f 8b is the gzip magic number from RFC 1952.
                    EXPECT_EQ(reply.body.substr(0, 2), "\x1f\x8b");
                }
                EXPECT_EQ(Inflate(reply.body, coding == "gzip" ? kGzipWindow : kZlibWindow), plain.body);
            }
        }
    }
    // An SVG reply is not compressed even when gzip is accepted.
    const auto image = server.Get("/favicon.ico", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(image.status, 200);
    EXPECT_EQ(image.Header("Content-Type"), "image/svg+xml");
    EXPECT_FALSE(image.Has("Content-Encoding")) << "not a compressible type";
    // An unrouted request ends before the compression stage, so its 404 is never encoded.
    const auto unrouted = server.Get("/nope", {{"Accept-Encoding", "gzip"}});
    EXPECT_EQ(unrouted.status, 404);
    EXPECT_FALSE(unrouted.Has("Content-Encoding")) << "the chain ended before the compression stage";
}

// The suite's server runs with compression off, so no coding is applied even when gzip and deflate
// are both offered.
TEST_F(PipelineTest, NothingIsCompressedWhenCompressionIsOff) {
    for (const char* target : {"/@tests.list", "/api/jenis-soal", "/"}) {
        SCOPED_TRACE(target);
        const auto reply = server_->Get(target, {{"Accept-Encoding", "gzip, deflate"}});
        EXPECT_EQ(reply.status, 200);
        EXPECT_FALSE(reply.Has("Content-Encoding")) << Describe(reply);
        EXPECT_EQ(reply.Header("Content-Length"), std::to_string(reply.body.size()));
    }
    // The body equals the plain message, which compressed bytes could not.
    EXPECT_EQ(server_->Get("/api/jenis-soal", {{"Accept-Encoding", "gzip"}}).body, "Koneksi database gagal");
}

// Request log

TEST_F(PipelineTest, RequestLogNamesTheForwardedClientOnlyBehindAProxy) {
    // A second server trusts forwarding headers; the suite's server does not, so it logs the
    // socket peer 127.0.0.1.
    const SampleServer proxied(Overrides{{"app.behind.proxy", "true"}});
    ASSERT_TRUE(proxied.Started()) << proxied.Stderr();
    struct Row {
        const char* name;
        const SampleServer* server;
        const char* path;
        Headers headers;
        const char* client;
    } rows[] = {
        {"not behind a proxy", server_.get(), "/api/jenis-soal", {{"X-Forwarded-For", "203.0.113.7"}}, "127.0.0.1"},
        {"forwarded chain", &proxied, "/api/jenis-soal", {{"X-Forwarded-For", "203.0.113.7, 10.0.0.1"}}, "203.0.113.7"},
        {"real IP", &proxied, "/@tests.list", {{"X-Real-Ip", "198.51.100.2"}}, "198.51.100.2"},
        {"no forwarding header", &proxied, "/", {}, "127.0.0.1"},
        {"unrouted", &proxied, "/nope", {{"X-Forwarded-For", "203.0.113.9"}}, "203.0.113.9"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Only output written after this offset is searched, so earlier requests' log lines cannot
        // match.
        const auto before = row.server->Stdout().size();
        const auto reply = row.server->Get(row.path, row.headers);
        const std::string expected =
            std::string("Request Stats ip=") + row.client + " path=" + row.path + " method=GET ";
        // The log line may be written after the reply arrives, so stdout is polled every 10 ms for
        // up to 2 s.
        const auto deadline = std::chrono::steady_clock::now() + 2s;
        std::string logged;
        while (std::chrono::steady_clock::now() < deadline) {
            logged = row.server->Stdout().substr(before);
            // Stops once any request line shows up; the exact expected text is checked after the
            // loop.
            if (logged.find("Request Stats") != std::string::npos) break;
            std::this_thread::sleep_for(10ms);
        }
        EXPECT_NE(logged.find(expected), std::string::npos) << logged;
        // The trailing space keeps "status=20" from matching inside "status=200".
        EXPECT_NE(logged.find("status=" + std::to_string(reply.status) + " "), std::string::npos) << logged;
    }
}

}  // namespace
