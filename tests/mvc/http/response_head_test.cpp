/*
 * Checks AppendResponseHead, which appends an HTTP status line and header block to a string and
 * returns how many of the handler's fields it dropped. Its inputs are a HeadFraming and the
 * handler's Headers. The tests cover three things: the framing table for each version and
 * keep-alive flag, leaving out framing fields the handler set itself, and dropping fields whose
 * name or value holds CR, LF or NUL.
 */
#include "mvc/http/response_head.hpp"

#include <gtest/gtest.h>

#include <string>

namespace mvc::http {
namespace {

// Adds each pair in the given order, so repeated names such as two Set-Cookie fields stay separate
// and keep their order in the written head.
Headers Fields(std::initializer_list<Headers::Field> fields) {
    Headers headers;
    for (const auto& [name, value] : fields) headers.Add(name, value);
    return headers;
}

TEST(ResponseHead, FramesTheAnswerForItsVersionAndConnection) {
    struct Row {
        const char* what;
        HeadFraming framing;
        const char* head;
    };
    // Each HeadFraming is version (11 or 10), status, body length, keep-alive, then one extra raw
    // line. Connection is written only where it differs from the version's default: close for 1.1
    // and keep-alive for 1.0. The extra line lands after the handler's fields and before
    // Content-Length.
    const Row rows[] = {
        {"1.1 kept", {11, 200, 5, true, {}}, "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 5\r\n\r\n"},
        {"1.1 closing", {11, 404, 0, false, {}},
         "HTTP/1.1 404 Not Found\r\nContent-Type: text/plain\r\nContent-Length: 0\r\nConnection: close\r\n\r\n"},
        {"1.0 kept", {10, 429, 12, true, {}},
         "HTTP/1.0 429 Too Many Requests\r\nContent-Type: text/plain\r\nContent-Length: 12\r\n"
         "Connection: keep-alive\r\n\r\n"},
        {"1.0 closing", {10, 503, 1, false, {}},
         "HTTP/1.0 503 Service Unavailable\r\nContent-Type: text/plain\r\nContent-Length: 1\r\n\r\n"},
        {"extra line", {11, 302, 0, true, "Strict-Transport-Security: max-age=60"},
         "HTTP/1.1 302 Found\r\nContent-Type: text/plain\r\nStrict-Transport-Security: max-age=60\r\n"
         "Content-Length: 0\r\n\r\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        std::string out;
        EXPECT_EQ(AppendResponseHead(out, row.framing, Fields({{"Content-Type", "text/plain"}})), 0u);
        EXPECT_EQ(out, row.head);
    }
}

TEST(ResponseHead, KeepsTheHandlersFieldsInOrderButNotItsFraming) {
    std::string out = "kept: ";
    // content-length, Connection and Transfer-Encoding are left out whatever their case, yet none
    // of them counts as dropped. The framing's own Content-Length of 3 is written last.
    const auto dropped = AppendResponseHead(
        out, {11, 200, 3, true, {}},
        Fields({{"Set-Cookie", "a=1"}, {"content-length", "99"}, {"X-Frame-Options", "SAMEORIGIN"},
                {"Connection", "close"}, {"Transfer-Encoding", "chunked"}, {"Set-Cookie", "b=2"}}));
    EXPECT_EQ(dropped, 0u);
    EXPECT_EQ(out, "kept: HTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nX-Frame-Options: SAMEORIGIN\r\nSet-Cookie: b=2\r\n"
                   "Content-Length: 3\r\n\r\n");
}

TEST(ResponseHead, LeavesOutFieldsThatCouldEndTheHeadEarly) {
    std::string out;
    const auto dropped = AppendResponseHead(
        out, {11, 200, 0, true, {}},
        Fields({{"Location", "/a\r\nSet-Cookie: evil=1"}, {"X-A", "b\nc"}, {"X-B", std::string("d\0e", 3)},
                {"X\r\nY", "z"}, {"X-Ok", "fine\tvalue"}}));
    // Four of the five fields hold CR, LF or NUL in the name or value, and each is counted. A tab
    // inside a value is kept.
    EXPECT_EQ(dropped, 4u);
    EXPECT_EQ(out, "HTTP/1.1 200 OK\r\nX-Ok: fine\tvalue\r\nContent-Length: 0\r\n\r\n");
}

}  // namespace
}  // namespace mvc::http
