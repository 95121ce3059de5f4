/*
 * Turns a sent request target into a path and query, and supplies the fixed fallback response and
 * status texts. SplitTarget first reduces an absolute-form target to origin form with OriginForm,
 * then cuts at the first '?' and percent-decodes the path.
 */
#include "mvc/http/message.hpp"

#include "mvc/text/ascii.hpp"
#include "mvc/text/percent.hpp"

namespace mvc::http {

namespace {

// A target in absolute form ("http://example.com:8080/a?b", as sent to proxies, and which servers
// must accept as well) without its scheme and authority: "/a?b". Any other target as it is.
std::string OriginForm(std::string_view target) {
    if (target.empty() || target.front() == '/') return std::string(target);
    const auto scheme_end = target.find("://");
    // A target without "://", such as "*", is returned as it is.
    if (scheme_end == std::string_view::npos) return std::string(target);
    const auto scheme = target.substr(0, scheme_end);
    if (!ascii::EqualsIgnoreCase(scheme, "http") && !ascii::EqualsIgnoreCase(scheme, "https")) {
        return std::string(target);
    }
    const auto rest = target.find_first_of("/?", scheme_end + 3);
    if (rest == std::string_view::npos) return "/";
    if (target[rest] == '?') return std::string("/").append(target.substr(rest));
    return std::string(target.substr(rest));
}

}  // namespace

void WriteBareServerError(Response& response) {
    // Resetting the whole response drops every header and any body left by the failed attempt.
    response = {};
    response.status = 500;
    response.headers.Set("Content-Type", "text/plain; charset=utf-8");
    response.body = "Internal Server Error";
}

void SplitTarget(std::string_view sent, Request& request) {
    const std::string origin = OriginForm(sent);
    const std::string_view target = origin;
    auto question = target.find('?');
    request.raw_path = std::string(target.substr(0, question));
    request.query = question == std::string_view::npos ? std::string() : std::string(target.substr(question + 1));
    // When decoding fails, path takes the raw text, so it is never left empty for a target that
    // has a path.
    if (!text::PercentDecode(request.raw_path, request.path)) request.path = request.raw_path;
}

std::string_view ReasonPhrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 201: return "Created";
        case 204: return "No Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 304: return "Not Modified";
        case 400: return "Bad Request";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 408: return "Request Timeout";
        case 413: return "Request Entity Too Large";
        case 431: return "Request Header Fields Too Large";
        case 500: return "Internal Server Error";
        case 503: return "Service Unavailable";
        // Any code outside this table gets an empty phrase.
        default: return "";
    }
}

}  // namespace mvc::http
