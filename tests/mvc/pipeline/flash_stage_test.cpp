/*
 * Runs FlashStage ahead of a step that sets or reads the flash entries, then inspects the
 * QUIZ_FLASH Set-Cookie the stage writes afterwards. It checks that the cookie carries only the
 * outgoing messages, goes out after every normal run, and stays unset when the rest of the chain
 * throws.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "mvc/http/cookie.hpp"
#include "mvc/pipeline/stages.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"

namespace mvc {
namespace {

TEST(FlashStage, AlwaysSetsTheFlashCookie) {
    struct Row {
        const char* name;
        bool secure;
        std::string same_site;
        CookieEntries out;
        std::string expected;
    };
    // The last row shows the escaped form: each entry is framed by %00, key and value are joined
    // by an escaped colon, and the space is written as +. An unknown SameSite value adds no
    // attribute, and an empty value is still sent.
    const Row rows[] = {
        {"empty", false, "", {}, "QUIZ_FLASH=; Path=/; HttpOnly"},
        {"secure strict", true, "strict", {}, "QUIZ_FLASH=; Path=/; HttpOnly; Secure; SameSite=Strict"},
        {"unknown same-site", false, "sometimes", {}, "QUIZ_FLASH=; Path=/; HttpOnly"},
        {"one message", false, "", {{"success", "Data tersimpan"}},
         "QUIZ_FLASH=%00success%3AData+tersimpan%00; Path=/; HttpOnly"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        app.Settings().cookie_secure = row.secure;
        app.Settings().cookie_samesite = row.same_site;
        app.Settings().cookie_domain = "example.com";  // never on the flash cookie
        const auto request = test::MakeRequest("/");
        Context cx(request, app.app);
        // The step fills flash_out where an action would, before the stage builds its cookie.
        test::RunStage(cx, FlashStage{}, [&](Context& inner) { inner.flash_out = row.out; });
        EXPECT_EQ(test::SetCookies(cx.response), std::vector<std::string>{row.expected});
    }
}

TEST(FlashStage, OffersTheReceivedMessages) {
    test::TestApp app;
    const auto request = test::MakeRequest(
        "/", {{"Cookie", "QUIZ_FLASH=" + http::EscapeEntries(std::vector<http::CookieEntry>{{"error", "Gagal"}})}});
    Context cx(request, app.app);
    CookieEntries seen;
    test::RunStage(cx, FlashStage{}, [&](Context& inner) { seen = inner.flash_in; });
    EXPECT_EQ(seen, (CookieEntries{{"error", "Gagal"}}));
    // The received messages are not sent again.
    EXPECT_EQ(test::SetCookies(cx.response), std::vector<std::string>{"QUIZ_FLASH=; Path=/; HttpOnly"});
}

TEST(FlashStage, AFaultLeavesTheCookieUnset) {
    test::TestApp app;
    const auto request = test::MakeRequest("/");
    Context cx(request, app.app);
    EXPECT_THROW(test::RunStage(cx, FlashStage{}, [](Context&) { throw std::runtime_error("boom"); }),
                 std::runtime_error);
    // The cookie is built only after the rest of the chain returns, so an exception passing
    // through leaves the response without it.
    EXPECT_TRUE(test::SetCookies(cx.response).empty());
}

}  // namespace
}  // namespace mvc
