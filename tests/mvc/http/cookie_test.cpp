/*
 * These tests cover reading Cookie header fields into a name-to-value map, looking up a single
 * cookie, and writing Set-Cookie text that holds only the attributes that were set. EscapeEntries
 * packs key-value entries into one cookie-safe text, with each entry framed as %00key%3Avalue%00
 * using form-style escaping. UnescapeEntries reads back only the well-formed frames.
 */
#include "mvc/http/cookie.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace mvc::http {
namespace {

using namespace std::string_literals;  // entry texts hold NUL bytes

struct ParseRow {
    std::vector<std::string> lines;  // one "Cookie" field each
    CookieMap expected;
};

// The first occurrence of a name wins, both within one field and across several Cookie fields.
// Blanks around names and values are trimmed. Surrounding double quotes are removed only as a
// pair. A pair without "=" or with an empty name is dropped, and only the first "=" splits a pair.
// The X-Other header is never read.
TEST(CookieParse, ReadsNameValuePairs) {
    const ParseRow rows[] = {
        {{}, {}},
        {{"a=1"}, {{"a", "1"}}},
        {{"a=1; b=2"}, {{"a", "1"}, {"b", "2"}}},
        {{"a=1;b=2;"}, {{"a", "1"}, {"b", "2"}}},
        {{"  a = 1 ;  b=2 "}, {{"a", "1"}, {"b", "2"}}},
        {{"a=1; a=2"}, {{"a", "1"}}},
        {{"a=1", "a=2; b=3"}, {{"a", "1"}, {"b", "3"}}},
        {{"a=\"quoted value\""}, {{"a", "quoted value"}}},
        {{"a=\""}, {{"a", "\""}}},
        {{"a="}, {{"a", ""}}},
        {{"flag; b=2"}, {{"b", "2"}}},
        {{"=orphan; b=2"}, {{"b", "2"}}},
        {{"sig=ab-c=d"}, {{"sig", "ab-c=d"}}},
    };
    for (const auto& row : rows) {
        std::string trace;
        for (const auto& line : row.lines) trace += "[" + line + "]";
        SCOPED_TRACE(trace);
        Headers headers;
        for (const auto& line : row.lines) headers.Add("Cookie", line);
        headers.Add("X-Other", "c=4");
        EXPECT_EQ(ParseCookies(headers), row.expected);
    }
}

TEST(CookieParse, FindsOneCookie) {
    Headers headers;
    // The field name is matched regardless of case, but cookie names are not: quiz_lang is not
    // found.
    headers.Add("cookie", "QUIZ_LANG=id; QUIZ_FLASH=");
    EXPECT_EQ(FindCookie(headers, "QUIZ_LANG"), "id");
    // A cookie that is present but empty yields "", which is distinct from nullopt for a cookie
    // that is absent.
    EXPECT_EQ(FindCookie(headers, "QUIZ_FLASH"), "");
    EXPECT_EQ(FindCookie(headers, "quiz_lang"), std::nullopt);
    EXPECT_EQ(FindCookie(headers, "QUIZ_SESSION"), std::nullopt);
}

struct FormatRow {
    SetCookie cookie;
    std::string expected;
};

TEST(CookieFormat, WritesOnlyTheAttributesSet) {
    // 1 July 2024 12:00:00 UTC.
    const std::chrono::system_clock::time_point noon{std::chrono::seconds(1719835200)};
    const FormatRow rows[] = {
        {{.name = "n", .value = "v"}, "n=v"},
        {{.name = "n", .value = ""}, "n="},
        {{.name = "n", .value = "v", .path = "/"}, "n=v; Path=/"},
        {{.name = "n", .value = "v", .domain = "example.com"}, "n=v; Domain=example.com"},
        {{.name = "n", .value = "v", .domain = ".example.com"}, "n=v; Domain=example.com"},
        {{.name = "n", .value = "v", .domain = "bad;domain"}, "n=v"},
        {{.name = "n", .value = "v", .max_age = 3600}, "n=v; Max-Age=3600"},
        {{.name = "n", .value = "v", .max_age = 0}, "n=v; Max-Age=0"},
        {{.name = "n", .value = "v", .max_age = -1}, "n=v; Max-Age=0"},
        {{.name = "n", .value = "v", .expires = noon}, "n=v; Expires=Mon, 01 Jul 2024 12:00:00 GMT"},
        {{.name = "n", .value = "v", .http_only = true}, "n=v; HttpOnly"},
        {{.name = "n", .value = "v", .secure = true}, "n=v; Secure"},
        {{.name = "n", .value = "v", .same_site = "lax"}, "n=v; SameSite=Lax"},
        {{.name = "n", .value = "v", .same_site = "strict"}, "n=v; SameSite=Strict"},
        {{.name = "n", .value = "v", .same_site = "none"}, "n=v; SameSite=None"},
        {{.name = "n", .value = "v", .same_site = "Lax"}, "n=v"},
        {{.name = "n", .value = "v", .same_site = "default"}, "n=v"},
        {{.name = "n", .value = "a;b\r\nc\"d\\e"}, "n=abcde"},
        {{.name = "n", .value = "a b"}, "n=\"a b\""},
        {{.name = "n", .value = "a,b"}, "n=\"a,b\""},
        {{.name = "QUIZ_ERRORS",
          .value = "",
          .path = "/",
          .domain = "example.com",
          .max_age = 0,
          .http_only = true,
          .secure = true,
          .same_site = "strict"},
         "QUIZ_ERRORS=; Path=/; Domain=example.com; Max-Age=0; HttpOnly; Secure; SameSite=Strict"},
        {{.name = "S", .value = "x", .path = "/", .max_age = 60, .expires = noon, .http_only = true},
         "S=x; Path=/; Expires=Mon, 01 Jul 2024 12:00:00 GMT; Max-Age=60; HttpOnly"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.expected);
        EXPECT_EQ(FormatSetCookie(row.cookie), row.expected);
    }
}

struct EscapeRow {
    std::vector<CookieEntry> entries;
    std::string escaped;
};

// A space becomes +, ~ - _ . stay as they are, and other bytes become uppercase %XX. An escaped
// ":" in a value cannot be confused with the separator. An entry whose key holds ":" is dropped,
// and entries holding a NUL yield nothing.
TEST(CookieEntries, EscapeAsFormValues) {
    const EscapeRow rows[] = {
        {{}, ""},
        {{{"k", "v"}}, "%00k%3Av%00"},
        {{{"_TS", "1719835200"}, {"user", "42"}}, "%00_TS%3A1719835200%00%00user%3A42%00"},
        {{{"", "Nama wajib diisi"}}, "%00%3ANama+wajib+diisi%00"},
        {{{"k", "a/b?c&d=e%~-_."}}, "%00k%3Aa%2Fb%3Fc%26d%3De%25~-_.%00"},
        {{{"k", "\xC3\xA9"}}, "%00k%3A%C3%A9%00"},
        {{{"k", "a:b"}}, "%00k%3Aa%3Ab%00"},
        {{{"bad:key", "v"}, {"k", "v"}}, "%00k%3Av%00"},
        {{{"bad\0key"s, "v"}, {"k", "bad\0value"s}}, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.escaped);
        EXPECT_EQ(EscapeEntries(row.entries), row.escaped);
    }
}

TEST(CookieEntries, MapEntriesEscapeInKeyOrder) {
    // The map iterates in key order, so "a" comes first even though "b" was listed first.
    const std::map<std::string, std::string, std::less<>> entries{{"b", "2"}, {"a", "1"}};
    EXPECT_EQ(EscapeEntries(entries), "%00a%3A1%00%00b%3A2%00");
}

// Text outside %00…%00 frames is skipped, and an unfinished trailing frame is ignored. A frame
// without %3A or with a bad escape such as %ZZ is dropped. + decodes to a space, and duplicate
// keys are kept in order.
TEST(CookieEntries, UnescapeReadsWellFormedEntries) {
    const EscapeRow rows[] = {
        {{}, ""},
        {{}, "garbage"},
        {{{"k", "v"}}, "%00k%3Av%00"},
        {{{"k", "a b"}}, "%00k%3Aa+b%00"},
        {{{"k", "a:b"}}, "%00k%3Aa%3Ab%00"},
        {{{"", "Nama wajib diisi"}, {"", "Email wajib diisi"}}, "%00%3ANama+wajib+diisi%00%00%3AEmail+wajib+diisi%00"},
        {{{"a", "1"}, {"b", "2"}}, "%00a%3A1%00junk%00b%3A2%00"},
        {{{"k", "v"}}, "%00k%3Av%00%00unfinished%3Avalue"},
        {{}, "%00no-colon%00"},
        {{}, "%00k%3Av%ZZ%00"},
        {{{"a", "1"}, {"a", "2"}}, "%00a%3A1%00%00a%3A2%00"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.escaped);
        EXPECT_EQ(UnescapeEntries(row.escaped), row.entries);
    }
}

TEST(CookieEntries, RoundTrip) {
    const std::vector<CookieEntry> entries{{"_TS", "session"}, {"user", "Budi Santoso"}, {"path", "/a?b=c&d"}};
    // Any entries without ":" or NUL in their keys, or NUL in their values, survive escaping and
    // unescaping unchanged.
    EXPECT_EQ(UnescapeEntries(EscapeEntries(entries)), entries);
}

}  // namespace
}  // namespace mvc::http
