/*
 * Turns a Result into the response by visiting its alternative: text, JSON, redirect and file
 * results are written here, and page and error results are handed to the template renderers.
 * WriteResult catches anything thrown, tries the fault error page next, and writes a bare server
 * error as a last resort. The results helpers for error infos, plain text and content types are
 * also defined here.
 */
#include "mvc/results/write.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/fs/read_file.hpp"
#include "mvc/log/log.hpp"
#include "mvc/results/fault.hpp"
#include "mvc/results/pages.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc {
namespace {

constexpr std::string_view kTextType = "text/plain; charset=utf-8";
constexpr std::string_view kJsonType = "application/json; charset=utf-8";
constexpr std::string_view kFileFallbackType = "application/octet-stream";

// 0 means no status has been chosen yet.
int StatusOr200(const Context& cx) { return cx.response.status != 0 ? cx.response.status : 200; }

// The bytes of a regular file; nullopt for anything else, or when it cannot be read.
std::optional<std::string> ReadRegularFile(const std::filesystem::path& path) {
    std::error_code error;
    // The error_code overload reports a missing or unreadable path as false instead of throwing,
    // so directories and missing files both give nullopt.
    if (!std::filesystem::is_regular_file(path, error)) return std::nullopt;
    return fs::ReadFile(path);
}

// A quoted-string for Content-Disposition: quote and backslash escaped.
std::string QuotedFileName(std::string_view name) {
    std::string quoted = "\"";
    for (char c : name) {
        // For example, a"b.txt becomes "a\"b.txt".
        if (c == '"' || c == '\\') quoted += '\\';
        quoted += c;
    }
    return quoted + '"';
}

// The visitor for WriteResult: one overload per Result alternative, each writing into the shared
// cx.response.
struct ResultWriter {
    Context& cx;

    void operator()(const TextResult& text) const {
        // The result's own status wins, then a status already set, then 200.
        results::WritePlainText(cx, text.status != 0 ? text.status : StatusOr200(cx), text.body);
    }

    void operator()(const JsonResult& json) const {
        const bool pretty = cx.app.env.settings.results_pretty;
        std::string body;
        json::Writer writer(body, pretty);
        // An empty emit function still produces a valid document: the JSON null.
        if (json.emit) {
            json.emit(writer);
        } else {
            writer.Null();
        }
        cx.response.status = StatusOr200(cx);
        cx.response.headers.Set("Content-Type", std::string(kJsonType));
        cx.response.body = std::move(body);
    }

    void operator()(const PageResult& page) const { results::WritePage(page, cx); }

    void operator()(const ErrorResult& error) const { results::WriteErrorPage(error.error, cx); }

    void operator()(const FileResult& file) const {
        auto bytes = ReadRegularFile(file.path);
        if (!bytes) {
            // Any failure to read, including a path that is not a regular file, answers with the
            // 404 error page.
            results::WriteErrorPage(results::MakeErrorInfo(404, "Not Found", "File not found"), cx);
            return;
        }
        auto extension = file.path.extension().string();
        // extension() includes the dot; for "docs/Report.PDF" this leaves "PDF", which the lookup
        // matches regardless of case.
        if (!extension.empty()) extension.erase(0, 1);
        cx.response.status = StatusOr200(cx);
        cx.response.headers.Set("Content-Type",
                                results::ContentTypeForExtension(cx.app.mime_types, extension, kFileFallbackType));
        cx.response.headers.Set("Content-Disposition", "inline; filename=" + QuotedFileName(file.path.filename().string()));
        cx.response.body = std::move(*bytes);
    }

    void operator()(const RedirectResult& redirect) const {
        // A status of 0 falls back to 302. The body is cleared so that nothing earlier is sent
        // with the redirect.
        cx.response.status = redirect.status != 0 ? redirect.status : 302;
        cx.response.headers.Set("Location", redirect.location);
        cx.response.body.clear();
    }
};

}  // namespace

void WriteResult(const Result& result, Context& cx) {
    try {
        std::visit(ResultWriter{cx}, result);
        return;
    } catch (...) {
        // Nested, so that a failure while writing the error page is caught too: only the bare 500
        // is left then (out of memory, most likely).
        try {
            // This still runs inside the outer catch handler, which FaultResult needs in order to
            // rethrow and read the exception.
            results::WriteErrorPage(FaultResult(cx).error, cx);
            return;
        } catch (...) {
        }
    }
    // Reached only when both the normal write and the fault page threw.
    http::WriteBareServerError(cx.response);
}

namespace results {

ErrorInfo MakeErrorInfo(int status, std::string title, std::string description) {
    ErrorInfo error;
    error.status = status;
    error.title = std::move(title);
    error.description = std::move(description);
    return error;
}

void WritePlainText(Context& cx, int status, std::string body) {
    cx.response.status = status;
    cx.response.headers.Set("Content-Type", std::string(kTextType));
    cx.response.body = std::move(body);
}

std::string ContentTypeForExtension(const MimeTypes& types, std::string_view extension, std::string_view fallback) {
    const auto type = types.ForExtension(extension);
    if (type.empty()) return std::string(fallback);
    // "text/css" becomes "text/css; charset=utf-8". A type that already names a charset, and any
    // non-text type, is returned unchanged.
    if (type.starts_with("text/") && type.find("charset") == std::string_view::npos) return std::string(type) + "; charset=utf-8";
    return std::string(type);
}

}  // namespace results
}  // namespace mvc
