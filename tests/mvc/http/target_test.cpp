/*
 * Checks SplitTarget, which fills a Request's path, raw_path and query from a request target.
 * Origin form and http or https absolute form reduce to the same path, with the scheme in any case
 * and with user info, a port or a bracketed host. path is percent-decoded while raw_path is not,
 * and an empty path becomes "/". Other schemes and "*" are kept whole.
 */
#include <gtest/gtest.h>

#include "mvc/http/message.hpp"

namespace {

TEST(SplitTarget, OriginAndAbsoluteForms) {
    struct Row {
        const char* target;
        const char* path;
        const char* raw_path;
        const char* query;
    } rows[] = {
        {"/a%20b?x=1", "/a b", "/a%20b", "x=1"},
        {"/", "/", "/", ""},
        {"http://example.com/a%20b?x=1", "/a b", "/a%20b", "x=1"},
        {"HTTPS://example.com:8443/api/soal", "/api/soal", "/api/soal", ""},
        {"http://user@[::1]:9000/p/q?", "/p/q", "/p/q", ""},
        {"http://example.com", "/", "/", ""},
        {"http://example.com?x=1", "/", "/", "x=1"},
        // Not an absolute form this server knows: kept as it is, and no route will match it.
        {"ftp://example.com/a", "ftp://example.com/a", "ftp://example.com/a", ""},
        {"*", "*", "*", ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target);
        mvc::http::Request request;
        mvc::http::SplitTarget(row.target, request);
        EXPECT_EQ(request.path, row.path);
        EXPECT_EQ(request.raw_path, row.raw_path);
        EXPECT_EQ(request.query, row.query);
    }
}

}  // namespace
