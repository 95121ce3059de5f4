/*
 * Fills cx.params from the query string and, depending on Content-Type, from the body, then merges
 * them and runs the rest of the chain. A JSON body is kept as raw text, a multipart body becomes
 * form values and files, and an urlencoded body becomes form values. Any other type leaves the
 * form empty. An oversized or malformed body is logged and skipped rather than failing the
 * request.
 */
#include <algorithm>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/log/log.hpp"
#include "mvc/params/multipart.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/startup/environment.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

// This byte limit applies to urlencoded bodies only, and only when max_request_size is not
// positive.
constexpr std::int64_t kDefaultFormLimit = 10 * 1024 * 1024;

// The part of Content-Type before ";", trimmed and in lower case; "text/html" when absent.
std::string ContentType(const http::Request& request) {
    auto header = request.headers.Get("Content-Type");
    // A missing header yields a type that no branch below handles, so only the query is read.
    if (!header) return "text/html";
    // "Multipart/Form-Data; boundary=x" becomes "multipart/form-data".
    return ascii::ToLower(ascii::TrimBlanks(header->substr(0, header->find(';'))));
}

bool TakesBodyValues(std::string_view method) { return method == "POST" || method == "PUT" || method == "PATCH"; }

}  // namespace

void ParamsStage::Run(Context& cx, Chain rest) const {
    const auto& request = cx.request;
    const auto& settings = cx.app.env.settings;
    if (!ParseUrlEncoded(request.query, cx.params.query)) log::Framework().warn("Malformed query string");

    const auto type = ContentType(request);
    if (type == "application/json" || type == "text/json") {
        // A JSON body is dropped when the request flagged it as over the limit or when it exceeds
        // a positive max_request_size; a non-positive setting skips the size check here.
        if (request.body_over_limit ||
            (settings.max_request_size > 0 && static_cast<std::int64_t>(request.body.size()) > settings.max_request_size)) {
            log::Framework().warn("JSON body over the request size limit dropped");
        } else {
            cx.params.json_body = request.body;
        }
    } else if (type == "multipart/form-data") {
        const auto boundary = MultipartBoundary(request.headers.Value("Content-Type"));
        // Converts mebibytes to bytes, with a negative setting treated as 0, so 32 becomes
        // 33554432.
        const auto memory = static_cast<std::size_t>(std::max<std::int64_t>(settings.multipart_max_mib, 0)) << 20;
        if (request.body_over_limit || !boundary || !ParseMultipart(request.body, *boundary, memory, cx.params.form, cx.params.files)) {
            log::Framework().warn("Malformed multipart body ignored");
        }
    } else if (type == "application/x-www-form-urlencoded") {
        const auto limit = settings.max_request_size > 0 ? settings.max_request_size : kDefaultFormLimit;
        ValueMap body_values;
        if (request.body_over_limit || static_cast<std::int64_t>(request.body.size()) > limit) {
            log::Framework().warn("Form body over the size limit ignored");
        } else if (!ParseUrlEncoded(request.body, body_values)) {
            log::Framework().warn("Malformed form body ignored");
            body_values.clear();
        } else if (TakesBodyValues(cx.method.empty() ? request.method : cx.method)) {
            // The body's values come first, then the query's.
            for (const auto& [name, texts] : cx.params.query) {
                // For a name in both, body "a=1" and query "a=2" give form a = [1, 2]; names found
                // only in the query are added too.
                auto& slot = body_values[name];
                slot.insert(slot.end(), texts.begin(), texts.end());
            }
            cx.params.form = std::move(body_values);
        } else {
            // For other methods the body's values are dropped and the form mirrors the query.
            cx.params.form = cx.params.query;
        }
    }
    cx.params.Merge();
    // Uploaded parts spilled to temporary files do not outlive the request, however it ends.
    struct RemoveUploads {
        const Params& params;
        ~RemoveUploads() { RemoveTemporaryFiles(params.files); }
    } remove_uploads{cx.params};
    rest(cx);
}

}  // namespace mvc
