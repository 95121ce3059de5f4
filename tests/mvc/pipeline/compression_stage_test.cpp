/*
 * Checks CompressionStage together with WriteResult and ApplyCompression. During the pipeline the
 * stage only records a chosen coding in cx.compress. The choice depends on the settings, the
 * Accept-Encoding fields and any status already set. After the result is written, ApplyCompression
 * encodes the body and sets Content-Encoding and Vary. Tests inflate the encoded body and compare
 * it with the plain text written before.
 */
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <string>

#include <zlib.h>

#include "mvc/http/compression.hpp"
#include "mvc/pipeline/apply_compression.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/results/write.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"
#include "tests/mvc/support/inflate.hpp"

namespace mvc {
namespace {

using testing_support::Inflate;

// A repetitive JSON answer of 20 equal strings.
Result JsonList() {
    return Json([](json::Writer& writer) {
        writer.BeginArray();
        for (int i = 0; i < 20; ++i) writer.String("Budi Santoso");
        writer.EndArray();
    });
}

struct Row {
    const char* name;
    bool enabled;             // results.compressed
    const char* accept;       // nullptr: no Accept-Encoding
    int preset_status;        // status set before the stage
    bool json;                // else a text answer
    const char* encoding;     // expected Content-Encoding, "" for none
};

// The stage decides; the request handler writes the result, then applies the decision.
TEST(CompressionStage, CompressesWrittenAnswersWhenEnabledAndAccepted) {
    // gzip wins when both codings are listed. "identity" alone, a missing header or the setting
    // turned off give no encoding. A status of 204 or 304 set before the stage also gives none,
    // even though a text result is written afterwards.
    const Row rows[] = {
        {"json, gzip and deflate accepted", true, "gzip, deflate", 0, true, "gzip"},
        {"json, deflate accepted", true, "deflate", 0, true, "deflate"},
        {"text, gzip accepted", true, "gzip", 0, false, "gzip"},
        {"identity only", true, "identity", 0, true, ""},
        {"no header", true, nullptr, 0, true, ""},
        {"disabled", false, "gzip, deflate", 0, false, ""},
        {"disabled json", false, "gzip", 0, true, ""},
        {"no content so far", true, "gzip", 204, false, ""},
        {"not modified so far", true, "gzip", 304, false, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        app.Settings().results_compressed = row.enabled;
        auto request = test::MakeRequest("/");
        if (row.accept) request.headers.Add("Accept-Encoding", row.accept);
        Context cx(request, app.app);
        cx.response.status = row.preset_status;
        // The inner step runs after the stage has made its choice and supplies the result to be
        // written.
        test::RunStage(cx, CompressionStage{}, [&](Context& inner) {
            inner.result = row.json ? JsonList() : Text(std::string(300, 'x'));
        });
        ASSERT_TRUE(cx.result);
        WriteResult(*cx.result, cx);
        // The plain body is copied before ApplyCompression so it can be compared with the inflated
        // output.
        const std::string plain = cx.response.body;
        ApplyCompression(cx);

        EXPECT_EQ(cx.response.headers.Value("Content-Encoding"), row.encoding);
        if (std::string_view(row.encoding).empty()) {
            EXPECT_EQ(cx.response.body, plain);
            EXPECT_FALSE(cx.response.headers.Has("Vary"));
        } else {
            EXPECT_EQ(Inflate(cx.response.body), plain);
            EXPECT_EQ(cx.response.headers.Value("Vary"), "Accept-Encoding");
        }
    }
}

// The stage still picks gzip, but a body that already carries Content-Encoding is not encoded
// again.
TEST(CompressionStage, AnswersAlreadyEncodedStayAsTheyAre) {
    test::TestApp app;
    app.Settings().results_compressed = true;
    auto request = test::MakeRequest("/", {{"Accept-Encoding", "gzip"}});
    Context cx(request, app.app);
    test::RunStage(cx, CompressionStage{});
    EXPECT_EQ(cx.compress, http::Coding::kGzip);
    cx.response.status = 200;
    cx.response.headers.Set("Content-Type", "text/plain");
    cx.response.headers.Set("Content-Encoding", "gzip");
    cx.response.body = "already packed";
    ApplyCompression(cx);
    EXPECT_EQ(cx.response.body, "already packed");
}

// The two fields are read as one list, "deflate, gzip", and gzip is chosen just as for "gzip,
// deflate".
TEST(CompressionStage, MultipleAcceptEncodingFieldsCountAsOneList) {
    test::TestApp app;
    app.Settings().results_compressed = true;
    auto request = test::MakeRequest("/", {{"Accept-Encoding", "deflate"}, {"Accept-Encoding", "gzip"}});
    Context cx(request, app.app);
    test::RunStage(cx, CompressionStage{});
    EXPECT_EQ(cx.compress, http::Coding::kGzip);
}

}  // namespace
}  // namespace mvc
