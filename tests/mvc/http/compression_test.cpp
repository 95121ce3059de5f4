/*
 * These tests cover four things: picking a content coding from an Accept-Encoding value, naming
 * each coding, deciding which media types are compressible, and compressing into the gzip and zlib
 * formats, checked by inflating the result with Inflate. CompressResponse puts these together. It
 * rewrites a Response's body and headers only when a coding was chosen, the status may carry a
 * body, the content type is compressible and no Content-Encoding is already set.
 */
#include "mvc/http/compression.hpp"

#include <gtest/gtest.h>

#include <array>
#include <string>

#include <zlib.h>

#include "mvc/http/message.hpp"
#include "tests/mvc/support/inflate.hpp"

namespace mvc::http {
namespace {

using testing_support::Inflate;

struct ChoiceRow {
    const char* accept_encoding;
    Coding expected;
};

// These rows show the rules: gzip wins over deflate at equal weight, `*` counts as gzip, and names
// ignore case. An entry with q=0 is refused, and so is one with an unreadable q or a parameter
// other than q. identity never yields a coding, and empty list items are skipped.
TEST(CompressionChoice, FollowsAcceptEncoding) {
    const ChoiceRow rows[] = {
        {"", Coding::kNone},
        {"identity", Coding::kNone},
        {"br", Coding::kNone},
        {"gzip", Coding::kGzip},
        {"deflate", Coding::kDeflate},
        {"gzip, deflate", Coding::kGzip},
        {"deflate, gzip", Coding::kGzip},
        {"gzip, deflate, br", Coding::kGzip},
        {"*", Coding::kGzip},
        {"deflate, *", Coding::kGzip},
        {"*, deflate", Coding::kGzip},
        {"GZIP", Coding::kGzip},
        {"gzip;q=0", Coding::kNone},
        {"gzip;q=0.0", Coding::kNone},
        {"gzip;q=1", Coding::kGzip},
        {"gzip; q=0.5", Coding::kGzip},
        {"deflate;q=0.5", Coding::kDeflate},
        {"deflate;q=0.5, gzip;q=0.4", Coding::kDeflate},
        {"deflate;q=0.4, gzip;q=0.5", Coding::kGzip},
        {"deflate;q=0.5, gzip;q=0.5", Coding::kGzip},
        {"gzip;q=0.5, deflate;q=0.9", Coding::kGzip},
        {"gzip;q=0, deflate;q=0.1", Coding::kDeflate},
        {"deflate, gzip;q=0.5", Coding::kDeflate},
        {"*;q=0.5", Coding::kGzip},
        {"*;q=0", Coding::kNone},
        {"gzip;q=abc", Coding::kNone},
        {"gzip;level=9", Coding::kNone},
        {"identity, deflate;q=0.3", Coding::kDeflate},
        {" , gzip ,", Coding::kGzip},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.accept_encoding);
        EXPECT_EQ(ChooseCoding(row.accept_encoding), row.expected);
    }
}

TEST(CompressionChoice, NamesCodings) {
    EXPECT_EQ(CodingName(Coding::kGzip), "gzip");
    EXPECT_EQ(CodingName(Coding::kDeflate), "deflate");
    EXPECT_EQ(CodingName(Coding::kNone), "");
}

// Matching ignores letter case and anything after ";". The list is explicit, so text/javascript
// and an empty type are not compressible.
TEST(CompressionTypes, ListsCompressibleTypes) {
    const std::pair<const char*, bool> rows[] = {
        {"text/plain; charset=utf-8", true},  {"text/csv", true},
        {"text/html; charset=utf-8", true},   {"text/xml", true},
        {"text/css", true},                   {"application/json; charset=utf-8", true},
        {"application/xml", true},            {"application/xhtml+xml", true},
        {"application/rss+xml", true},        {"application/javascript", true},
        {"application/x-javascript", true},   {"Application/JSON", true},
        {"image/png", false},                 {"application/octet-stream", false},
        {"text/javascript", false},           {"", false},
    };
    for (const auto& [type, expected] : rows) {
        SCOPED_TRACE(type);
        EXPECT_EQ(IsCompressible(type), expected);
    }
}

TEST(CompressionCodec, CompressesInBothFormats) {
    // 5000 identical bytes compress well, so the size check is sure to hold for both formats.
    const std::string body(5000, 'a');
    for (const Coding coding : {Coding::kGzip, Coding::kDeflate}) {
        SCOPED_TRACE(std::string(CodingName(coding)));
        const auto compressed = Compress(coding, body);
        ASSERT_TRUE(compressed);
        EXPECT_LT(compressed->size(), body.size());
        EXPECT_EQ(Inflate(*compressed), body);
    }
    // The gzip magic number versus the zlib header of a 32 KiB window.
    EXPECT_EQ(Compress(Coding::kGzip, body)->substr(0, 2), "\x1f\x8b");
    EXPECT_EQ(Compress(Coding::kDeflate, body)->substr(0, 1), "\x78");
    // An empty body still gives a complete gzip stream, which inflates back to empty.
    EXPECT_EQ(Inflate(*Compress(Coding::kGzip, "")), "");
    // With kNone the body comes back unchanged.
    EXPECT_EQ(Compress(Coding::kNone, "plain"), "plain");
}

struct ResponseRow {
    const char* name;
    Coding coding;
    int status;
    const char* content_type;
    const char* content_encoding;  // nullptr: none set
    bool compressed;
};

// A 500 page is still compressed. Bodiless statuses 204 and 304, a non-compressible or missing
// type, and an existing Content-Encoding each leave the response as it was.
TEST(CompressionResponse, CompressesOnlyWhenEveryConditionHolds) {
    const ResponseRow rows[] = {
        {"json with gzip", Coding::kGzip, 200, "application/json; charset=utf-8", nullptr, true},
        {"text with deflate", Coding::kDeflate, 200, "text/plain; charset=utf-8", nullptr, true},
        {"error page", Coding::kGzip, 500, "text/html; charset=utf-8", nullptr, true},
        {"no coding", Coding::kNone, 200, "application/json", nullptr, false},
        {"no content", Coding::kGzip, 204, "text/plain", nullptr, false},
        {"not modified", Coding::kGzip, 304, "text/plain", nullptr, false},
        {"image", Coding::kGzip, 200, "image/png", nullptr, false},
        {"no content type", Coding::kGzip, 200, nullptr, nullptr, false},
        {"already encoded", Coding::kGzip, 200, "text/plain", "br", false},
    };
    const std::string body = "{\"Nama\":\"Budi\",\"Nama2\":\"Budi\",\"Nama3\":\"Budi\"}";
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Response response;
        response.status = row.status;
        if (row.content_type) response.headers.Add("Content-Type", row.content_type);
        if (row.content_encoding) response.headers.Add("Content-Encoding", row.content_encoding);
        // Content-Length is set so the test can see it removed when compression changes the body's
        // size.
        response.headers.Add("Content-Length", std::to_string(body.size()));
        response.body = body;

        CompressResponse(response, row.coding);

        if (row.compressed) {
            EXPECT_EQ(response.headers.Value("Content-Encoding"), CodingName(row.coding));
            EXPECT_FALSE(response.headers.Has("Content-Length"));
            // Vary tells caches that the stored body depends on the request's Accept-Encoding.
            EXPECT_EQ(response.headers.Value("Vary"), "Accept-Encoding");
            EXPECT_EQ(Inflate(response.body), body);
        } else {
            EXPECT_EQ(response.body, body);
            EXPECT_EQ(response.headers.Value("Content-Length"), std::to_string(body.size()));
            EXPECT_FALSE(response.headers.Has("Vary"));
            // An untouched response keeps its own Content-Encoding; when none was set, Value
            // yields an empty text.
            EXPECT_EQ(response.headers.Value("Content-Encoding"), row.content_encoding ? row.content_encoding : "");
        }
    }
}

}  // namespace
}  // namespace mvc::http
