/*
 * Drives a server started with no routes over raw sockets to check the HTTP layer: pipelining,
 * HEAD, rejected framing, the Host rule, chunked bodies and the read timeout. SetUp writes a
 * temporary deployment that binds loopback with a 1000-byte request limit and a 2-second read
 * timeout, then launches the process. Each test sends raw bytes through Exchange and splits the
 * answer with ParseReplies. With no routes configured, a 404 shows that a request got through
 * parsing to the routing stage.
 */
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/http_client.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::Exchange;
using testing_support::ParseReplies;
using testing_support::RunningServer;
using testing_support::TempDeployment;

// A server with no routes: every request is answered 404 by the routing stage, which is all
// these tests of the HTTP layer need.
class HttpServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        deployment_.Write("framework/conf/app.conf", "log.crit.output = stderr\n");
        // Port 0 lets the server pick a free port, which Port() then reports. The
        // body-over-the-limit row needs the 1000-byte limit, and the slow-request test needs the
        // 2-second read timeout.
        deployment_.Write("quiz/conf/app.conf",
                          "http.addr = 127.0.0.1\nhttp.port = 0\nhttp.maxrequestsize = 1000\nhttp.timeout.read = 2\n");
        server_ = std::make_unique<RunningServer>(deployment_);
        // A fatal failure in SetUp keeps the test body from running against a server that never
        // came up.
        ASSERT_TRUE(server_->Started()) << server_->process().Stderr();
    }
    int Port() const { return server_->Port(); }

    TempDeployment deployment_;
    std::unique_ptr<RunningServer> server_;
};

TEST_F(HttpServerTest, PipelinedRequestsAreAnsweredInOrder) {
    // All three requests leave in one write. Only the last asks to close, so the exchange ends
    // after the server has answered it.
    auto raw = Exchange(Port(),
                        "GET /first HTTP/1.1\r\nHost: x\r\n\r\n"
                        "GET /second HTTP/1.1\r\nHost: x\r\n\r\n"
                        "GET /third HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    auto replies = ParseReplies(raw);
    ASSERT_EQ(replies.size(), 3u) << raw;
    const char* paths[] = {"/first", "/second", "/third"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(replies[i].status, 404);
        // The 404 body names the path, so finding each path in the reply at the same index proves
        // the replies come back in order.
        EXPECT_NE(replies[i].body.find(paths[i]), std::string::npos) << replies[i].body;
    }
}

TEST_F(HttpServerTest, HeadGetsTheHeadersWithoutTheBody) {
    auto raw = Exchange(Port(), "HEAD /nothing HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    // head=true tells the parser not to wait for the body that Content-Length announces.
    auto replies = ParseReplies(raw, /*head=*/true);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 404);
    // The head still announces the length a GET would get, yet no bytes follow the blank line.
    EXPECT_NE(replies[0].Header("Content-Length"), "0");
    EXPECT_EQ(raw.substr(raw.find("\r\n\r\n") + 4), "") << "no body after the head";
}

TEST_F(HttpServerTest, RequestsThatCannotBeReadWholeCloseTheConnection) {
    struct Row {
        const char* name;
        std::string request;
        int status;
    } rows[] = {
        {"transfer coding other than chunked",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked, gzip\r\n\r\n0\r\n\r\n", 400},
        {"length and transfer coding together",
         "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 400},
        {"conflicting lengths", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\nContent-Length: 4\r\n\r\nabcd", 400},
        {"unparsable length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 3x\r\n\r\nabc", 400},
        {"head over 32 KiB", "GET / HTTP/1.1\r\nHost: x\r\nX-Big: " + std::string(33 * 1024, 'a') + "\r\n\r\n", 431},
        // Answered without its body (no route here: 404), then the connection closes.
        {"body over the limit", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 2000\r\n\r\n" + std::string(2000, 'b'), 404},
        {"not http", "HELLO\r\n\r\n", 400},
        {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\nAccept: */*\r\n\r\n", 400},
        {"two Host fields", "GET / HTTP/1.1\r\nHost: x\r\nHost: y\r\n\r\n", 400},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // The connection must be closed by the server: Exchange returns at the close.
        const auto started = std::chrono::steady_clock::now();
        // The 5-second wait is longer than the 4-second bound below. A server that keeps the
        // connection open therefore exceeds the bound instead of ending the exchange early.
        auto replies = ParseReplies(Exchange(Port(), row.request, 5s));
        EXPECT_LT(std::chrono::steady_clock::now() - started, 4s) << "connection left open";
        ASSERT_EQ(replies.size(), 1u);
        // A malformed head gets 400 and an oversized head gets 431. The 2000-byte body exceeds the
        // 1000-byte limit and is answered with the routing 404 before the close.
        EXPECT_EQ(replies[0].status, row.status);
    }
}

TEST_F(HttpServerTest, HostIsRequiredFromHttp11Only) {
    // An HTTP/1.1 request without Host is refused with 400, and the body names the missing header.
    auto missing = ParseReplies(Exchange(Port(), "GET /first HTTP/1.1\r\nConnection: close\r\n\r\n"));
    ASSERT_EQ(missing.size(), 1u);
    EXPECT_EQ(missing[0].status, 400);
    EXPECT_NE(missing[0].body.find("Host"), std::string::npos) << missing[0].body;
    // HTTP/1.0 has no Host requirement: answered by the routing stage.
    auto old = ParseReplies(Exchange(Port(), "GET /first HTTP/1.0\r\n\r\n"));
    ASSERT_EQ(old.size(), 1u);
    EXPECT_EQ(old[0].status, 404);
}

TEST_F(HttpServerTest, ChunkedBodyIsAccepted) {
    // The chunked body is one 3-byte chunk and then the zero-size end chunk. Reaching 404 shows it
    // was decoded and the request was routed.
    auto replies = ParseReplies(Exchange(Port(),
                                         "POST /chunked HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n"
                                         "Connection: close\r\n\r\n3\r\nabc\r\n0\r\n\r\n"));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 404);
}

TEST_F(HttpServerTest, SlowRequestIsCutAtTheReadTimeout) {
    const auto started = std::chrono::steady_clock::now();
    // The head never ends with a blank line, so only the server's 2-second read timeout can end
    // the exchange.
    auto raw = Exchange(Port(), "GET / HTTP/1.1\r\nHost: x\r\n", 10s);
    const auto waited = std::chrono::steady_clock::now() - started;
    // The bounds allow for timing slack on both sides of the 2 seconds, and the upper bound is
    // still well below the client's 10-second wait.
    EXPECT_GE(waited, 1500ms);
    EXPECT_LT(waited, 6s);
}

}  // namespace
