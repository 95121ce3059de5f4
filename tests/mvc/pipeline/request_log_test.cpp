/*
 * Checks two functions. ClientAddress uses the proxy headers only when behind_proxy is set.
 * LogRequest writes one info line of request stats to the request logger.
 */
#include "mvc/pipeline/request_log.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "mvc/log/log.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"

namespace mvc {
namespace {

TEST(RequestLog, ClientAddressHonoursProxyHeadersOnlyBehindAProxy) {
    struct Row {
        const char* name;
        bool behind_proxy;
        const char* forwarded_for;  // nullptr: absent
        const char* real_ip;        // nullptr: absent
        std::string expected;
    };
    // Behind a proxy, the first comma-separated X-Forwarded-For entry wins, trimmed. An empty
    // header falls through to X-Real-Ip, and with neither header the socket address from
    // MakeRequest is used.
    const Row rows[] = {
        {"direct", false, nullptr, nullptr, "127.0.0.1"},
        {"direct ignores headers", false, "10.0.0.1", "10.0.0.2", "127.0.0.1"},
        {"forwarded", true, "10.0.0.1", "10.0.0.2", "10.0.0.1"},
        {"first forwarded entry", true, " 10.0.0.1 , 10.0.0.9", nullptr, "10.0.0.1"},
        {"real ip", true, nullptr, " 10.0.0.2 ", "10.0.0.2"},
        {"empty forwarded", true, "", "10.0.0.2", "10.0.0.2"},
        {"proxy without headers", true, nullptr, nullptr, "127.0.0.1"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        test::TestApp app;
        app.Settings().behind_proxy = row.behind_proxy;
        auto request = test::MakeRequest("/");
        if (row.forwarded_for) request.headers.Add("X-Forwarded-For", row.forwarded_for);
        if (row.real_ip) request.headers.Add("X-Real-Ip", row.real_ip);
        const Context cx(request, app.app);
        EXPECT_EQ(ClientAddress(cx), row.expected);
    }
}

TEST(RequestLog, WritesOneRequestStatsLine) {
    test::TestApp app;
    auto request = test::MakeRequest("/soal?limit=3");
    request.method = "POST";
    Context cx(request, app.app);
    cx.response.status = 201;
    std::string logged;
    {
        test::LogCapture capture(log::Request());
        // A start 1500 ms ago gives duration_seconds=1.5.
        LogRequest(cx, std::chrono::steady_clock::now() - std::chrono::milliseconds(1500));
        logged = capture.Text();
    }
    // rfind from position 0 tests for a prefix. The logged path lacks the query string, and the
    // text after start= is left open because it follows the clock.
    EXPECT_EQ(logged.rfind("info Request Stats ip=127.0.0.1 path=/soal method=POST start=", 0), 0u) << logged;
    EXPECT_NE(logged.find(" status=201 duration_seconds=1.5"), std::string::npos) << logged;
    // One newline means exactly one log line.
    EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1);
}

}  // namespace
}  // namespace mvc
