/*
 * Table test of how LocaleStage picks cx.locale. A configured query parameter wins if it is
 * non-empty; next comes the QUIZ_LANG cookie, which wins even when empty; last comes the best
 * Accept-Language entry.
 */
#include <gtest/gtest.h>

#include <string>

#include "mvc/pipeline/stages.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"

namespace mvc {
namespace {

struct Row {
    const char* name;
    std::string parameter_setting;  // i18n.locale.parameter
    std::string target;
    const char* cookie;           // nullptr: no locale cookie
    const char* accept_language;  // nullptr: no header
    std::string expected;
};

TEST(LocaleStage, ChoosesParameterThenCookieThenAcceptLanguage) {
    // For "en;q=0.5, id;q=0.9, fr;q=0.7" the highest quality, 0.9, picks id. An entry without q,
    // or with an unreadable q, counts as 1, and equal qualities keep the earlier entry. The full
    // tag is returned, such as id-ID rather than id.
    const Row rows[] = {
        {"nothing", "", "/", nullptr, nullptr, ""},
        {"parameter", "lang", "/?lang=id", "en", "fr", "id"},
        {"empty parameter", "lang", "/?lang=", "en", "fr", "en"},
        {"parameter not configured", "", "/?lang=id", "en", "fr", "en"},
        {"other parameter", "lang", "/?locale=id", nullptr, "fr", "fr"},
        {"first parameter text", "lang", "/?lang=id&lang=en", nullptr, nullptr, "id"},
        {"cookie", "", "/", "en-US", "fr", "en-US"},
        {"empty cookie", "", "/", "", "fr", ""},
        {"single language", "", "/", nullptr, "id-ID", "id-ID"},
        {"header order", "", "/", nullptr, "id, en", "id"},
        {"quality order", "", "/", nullptr, "en;q=0.5, id;q=0.9, fr;q=0.7", "id"},
        {"missing quality is 1", "", "/", nullptr, "en;q=0.9, id", "id"},
        {"ties keep header order", "", "/", nullptr, "fr;q=0.8, en;q=0.8, id;q=0.3", "fr"},
        {"malformed quality is 1", "", "/", nullptr, "en;q=0.9, de;q=abc", "de"},
        {"spaces", "", "/", nullptr, " en-GB ; q=0.4 ,  nl ; q=0.6 ", "nl"},
        {"typical browser", "", "/", nullptr, "id-ID,id;q=0.9,en-US;q=0.8,en;q=0.7", "id-ID"},
        {"empty header", "", "/", nullptr, "", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        app.Settings().locale_parameter = row.parameter_setting;
        auto request = test::MakeRequest(row.target);
        if (row.cookie) request.headers.Add("Cookie", std::string("QUIZ_LANG=") + row.cookie);
        if (row.accept_language) request.headers.Add("Accept-Language", row.accept_language);
        Context cx(request, app.app);
        // The stage reads the merged params, not the raw query, so they are filled here first.
        ParseUrlEncoded(request.query, cx.params.query);
        cx.params.Merge();
        // Starts as a value no row expects, so a row expecting an empty locale proves that the
        // stage wrote it.
        std::string seen = "unset";
        test::RunStage(cx, LocaleStage{}, [&](Context& inner) { seen = inner.locale; });
        EXPECT_EQ(seen, row.expected);
    }
}

}  // namespace
}  // namespace mvc
