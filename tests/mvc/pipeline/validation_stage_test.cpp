/*
 * Tests ValidationStage, which loads validation errors from the QUIZ_ERRORS cookie into the
 * context before the inner handler runs. Once a cookie arrives it is deleted, and errors are
 * written back only when the handler calls Keep. Send builds a request with an optional cookie and
 * runs the stage around a lambda. The lambda records the errors it can see, may add its own, and
 * afterwards Send collects the Set-Cookie lines. The cases cover a missing, single, double, empty
 * or unreadable cookie and a JSON request.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "mvc/http/cookie.hpp"
#include "mvc/pipeline/stages.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"

namespace mvc {
namespace {

// Encoded with an empty key. KeptErrorsAreWrittenForTheNextRequest expects exactly these bytes
// back when that single error is kept.
const std::string kOneError =
    http::EscapeEntries(std::vector<http::CookieEntry>{{"", "Nama tidak boleh kosong"}});
// Two entries in a fixed order; the restored list must match this order.
const std::string kTwoErrors = http::EscapeEntries(
    std::vector<http::CookieEntry>{{"mahasiswa.Nama", "Nama wajib"}, {"", "Email wajib"}});

using Error = std::pair<std::string, std::string>;  // key, message

struct Outcome {
    std::vector<Error> seen;
    std::vector<std::string> set_cookies;
};

Outcome Send(test::TestApp& app, std::optional<std::string> errors_cookie, bool json_body,
             std::function<void(Validation&)> action = {}) {
    // A missing errors_cookie sends no Cookie header at all. That differs from the empty-string
    // row, which still expects a clearing cookie.
    auto request = errors_cookie ? test::MakeRequest("/", {{"Cookie", "QUIZ_ERRORS=" + *errors_cookie}})
                                 : test::MakeRequest("/");
    Context cx(request, app.app);
    // Marks the request as a JSON request; the "json request" row expects no restore and no
    // clearing.
    if (json_body) cx.params.json_body = "{}";
    Outcome outcome;
    // Errors are read inside the handler, before action runs, so seen holds only what the stage
    // restored and none of the action's own Adds.
    test::RunStage(cx, ValidationStage{}, [&](Context& inner) {
        for (const auto& error : inner.validation.Errors()) outcome.seen.emplace_back(error.key, error.message);
        if (action) action(inner.validation);
    });
    // Read after RunStage returns, so cookies written after the inner handler finishes are
    // included.
    outcome.set_cookies = test::SetCookies(cx.response);
    return outcome;
}

TEST(ValidationStage, RestoresAndClearsTheErrorsCookie) {
    struct Row {
        const char* name;
        std::optional<std::string> cookie;
        bool json_body;
        std::vector<Error> restored;
        bool cleared;
    };
    const Row rows[] = {
        {"no cookie", std::nullopt, false, {}, false},
        {"one error", kOneError, false, {{"", "Nama tidak boleh kosong"}}, true},
        {"two errors", kTwoErrors, false, {{"mahasiswa.Nama", "Nama wajib"}, {"", "Email wajib"}}, true},
        {"empty cookie", "", false, {}, true},
        {"malformed cookie", "%zz", false, {}, true},
        {"json request", kOneError, true, {}, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        // The clearing cookie is expected to carry this domain as its Domain attribute.
        app.Settings().cookie_domain = "example.com";
        const auto outcome = Send(app, row.cookie, row.json_body);
        // Empty and malformed cookies restore nothing, yet their rows still expect the cookie to
        // be cleared.
        EXPECT_EQ(outcome.seen, row.restored);
        const std::vector<std::string> expected_cookies =
            row.cleared ? std::vector<std::string>{"QUIZ_ERRORS=; Path=/; Domain=example.com; Max-Age=0; HttpOnly"}
                        : std::vector<std::string>{};
        EXPECT_EQ(outcome.set_cookies, expected_cookies);
    }
}

// With no cookie_domain set, the clearing cookie has no Domain attribute. Secure and SameSite=None
// follow the settings and are appended after HttpOnly.
TEST(ValidationStage, ClearingFollowsSecureAndSameSite) {
    test::TestApp app;
    app.Settings().cookie_secure = true;
    app.Settings().cookie_samesite = "none";
    const auto outcome = Send(app, kOneError, false);
    EXPECT_EQ(outcome.set_cookies,
              std::vector<std::string>{"QUIZ_ERRORS=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=None"});
}

TEST(ValidationStage, KeptErrorsAreWrittenForTheNextRequest) {
    test::TestApp app;
    const auto outcome = Send(app, std::nullopt, false, [](Validation& validation) {
        validation.Add("", "Nama tidak boleh kosong");
        // The entry without a message is dropped: the expected cookie equals kOneError, which
        // holds only the first error.
        validation.Add("empty", "");
        validation.Keep();
    });
    // The kept cookie has no Max-Age, and no clearing cookie appears because none arrived with the
    // request.
    EXPECT_EQ(outcome.set_cookies, std::vector<std::string>{"QUIZ_ERRORS=" + kOneError + "; Path=/; HttpOnly"});
}

// Adding an error without calling Keep writes no cookie at all.
TEST(ValidationStage, ErrorsNotKeptAreNotWritten) {
    test::TestApp app;
    const auto outcome =
        Send(app, std::nullopt, false, [](Validation& validation) { validation.Add("", "Validasi gagal"); });
    EXPECT_TRUE(outcome.set_cookies.empty());
}

}  // namespace
}  // namespace mvc
