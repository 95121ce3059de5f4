/*
 * Works out the response format for a request. An ending of "html", "json", "xml" or "txt" (any
 * case) on the last path segment wins. Otherwise the Accept header is checked against ordered
 * substring rules, and "html" is the result when nothing matches.
 */
#include <array>
#include <string>
#include <string_view>

#include "mvc/http/message.hpp"
#include "mvc/results/write.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

constexpr std::array<std::string_view, 4> kPathFormats = {"html", "json", "xml", "txt"};

struct AcceptRule {
    std::string_view format;
    std::array<std::string_view, 3> needles;  // any one of them, found anywhere in Accept
};

// Tried in order after the empty and "*/*" cases; the first rule with a match decides.
constexpr std::array<AcceptRule, 4> kAcceptRules = {{
    {"html", {"application/xhtml", "text/html", ""}},
    {"json", {"application/json", "text/javascript", "application/javascript"}},
    {"xml", {"application/xml", "text/xml", ""}},
    {"txt", {"text/plain", "", ""}},
}};

std::string_view LastSegment(const http::Request& request) {
    std::string_view path = request.path;
    // When the decoded path is empty, the raw target up to the query string is used instead.
    if (path.empty()) path = std::string_view(request.target).substr(0, request.target.find('?'));
    // With no slash, rfind gives npos, and npos + 1 wraps to 0, so the whole path is taken.
    return path.substr(path.rfind('/') + 1);
}

}  // namespace

std::string RequestFormat(const http::Request& request) {
    const auto segment = LastSegment(request);
    // For example, "/users/5.JSON" gives the ending "JSON", which matches "json"; "/a.b/c" has no
    // dot in its last segment and falls through to Accept.
    if (const auto dot = segment.rfind('.'); dot != std::string_view::npos) {
        const auto ending = segment.substr(dot + 1);
        for (const auto format : kPathFormats) {
            if (ascii::EqualsIgnoreCase(ending, format)) return std::string(format);
        }
    }
    const auto accept = request.headers.Value("Accept");
    if (accept.empty() || accept.starts_with("*/*")) return "html";
    for (const auto& rule : kAcceptRules) {
        for (const auto needle : rule.needles) {
            // Empty needles only pad the arrays and are skipped. The rule order decides ties:
            // "text/plain, application/json" gives "json" because the json rule comes before the
            // txt rule.
            if (!needle.empty() && accept.find(needle) != std::string_view::npos) return std::string(rule.format);
        }
    }
    return "html";
}

}  // namespace mvc
