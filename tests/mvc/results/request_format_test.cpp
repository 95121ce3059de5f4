#include <gtest/gtest.h>

#include <string>

#include "mvc/http/message.hpp"
#include "mvc/results/write.hpp"

namespace mvc {
namespace {

TEST(RequestFormat, FromThePathEndingThenAccept) {
    struct Row {
        std::string target;
        std::string accept;  // empty: no header
        std::string format;
    };
    const Row rows[] = {
        {"/", "", "html"},
        {"/soal/list.json", "", "json"},
        {"/soal/list.JSON", "", "json"},
        {"/page.Html", "", "html"},
        {"/feed.xml", "", "xml"},
        {"/notes.TXT", "", "txt"},
        {"/report.txt?x=1.json", "", "txt"},
        {"/a.txt", "application/json", "txt"},
        {"/b.csv", "application/json", "json"},
        {"/api.json/items", "", "html"},
        {"/dir.json/", "", "html"},
        {"/", "*/*", "html"},
        {"/", "*/*, application/json", "html"},
        {"/", "application/json, */*", "json"},
        {"/", "text/html,application/xhtml+xml,application/xml;q=0.9", "html"},
        {"/", "application/xhtml+xml", "html"},
        {"/", "application/json;q=0.5, text/html", "html"},
        {"/", "application/json", "json"},
        {"/", "text/javascript", "json"},
        {"/", "application/javascript", "json"},
        {"/", "application/xml", "xml"},
        {"/", "text/xml", "xml"},
        {"/", "text/plain", "txt"},
        {"/", "text/xml, text/plain", "xml"},
        {"/", "image/png", "html"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.target + " Accept: " + row.accept);
        http::Request request;
        // SplitTarget separates the path from the query, so ".json" inside "?x=1.json" is never
        // seen.
        http::SplitTarget(row.target, request);
        if (!row.accept.empty()) request.headers.Add("Accept", row.accept);
        EXPECT_EQ(RequestFormat(request), row.format);
    }
}

}  // namespace
}  // namespace mvc
