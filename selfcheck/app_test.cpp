/*
 * Builds the AppTest suite: MakeAppTest sets the name, before and after hooks that only print to
 * standard error, and one test. That test fetches "/" through the HTTP probe and throws
 * TestFailure at the first mismatch, status before Content-Type.
 */
#include "selfcheck/app_test.hpp"

#include <iostream>
#include <string_view>

#include <fmt/format.h>

#include "mvc/testing/http_probe.hpp"

namespace selfcheck {
namespace {

constexpr int kExpectedStatus = 200;
constexpr std::string_view kExpectedContentType = "text/html; charset=utf-8";

void TestThatIndexPageWorks(const mvc::testing::TestEnv& env) {
    const auto reply = mvc::testing::Get(env, "/");
    // The message gives expected then actual, e.g. "Status: (expected) 200 != 404 (actual)".
    if (reply.status != kExpectedStatus) {
        throw mvc::testing::TestFailure(
            fmt::format("Status: (expected) {} != {} (actual)", kExpectedStatus, reply.status));
    }
    // The comparison is exact, so the same type without the blank or in other letter case also
    // fails.
    if (reply.content_type != kExpectedContentType) {
        throw mvc::testing::TestFailure(fmt::format("Header {}: (expected) {} != {} (actual)", "Content-Type",
                                                    kExpectedContentType, reply.content_type));
    }
}

}  // namespace

mvc::testing::Suite MakeAppTest() {
    mvc::testing::Suite suite;
    suite.name = "AppTest";
    suite.before = [](const mvc::testing::TestEnv&) { std::cerr << "Set up\n" << std::flush; };
    suite.after = [](const mvc::testing::TestEnv&) { std::cerr << "Tear down\n" << std::flush; };
    suite.tests.push_back({"TestThatIndexPageWorks", TestThatIndexPageWorks});
    return suite;
}

}  // namespace selfcheck
