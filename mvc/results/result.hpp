#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <variant>

#include "mvc/json/writer.hpp"

namespace mvc {

/// Plain text: "text/plain; charset=utf-8", the bytes exactly, no line end added.
struct TextResult {
    std::string body;
    int status = 0;  ///< 0: the status already set, else 200
};

/// A JSON document, produced at write time so that the layout (compact or indented) is decided
/// in one place.
struct JsonResult {
    std::function<void(json::Writer&)> emit;
};

/// An HTML page rendered from the template "<Controller>/<Action>.<format>" (or `template_name`).
struct PageResult {
    std::string template_name;  ///< empty: derived from the action and the request format
};

/// What went wrong, for the error page.
struct ErrorInfo {
    int status = 500;
    std::string title;
    std::string description;
};

/// The error page "errors/<status>.<format>", or its plain-text fallback.
struct ErrorResult {
    ErrorInfo error;
};

/// A file's bytes, sent inline with the content type of its extension.
struct FileResult {
    std::filesystem::path path;
};

/// A redirect to `location`.
struct RedirectResult {
    std::string location;
    int status = 302;
};

/// The one answer of an action or a stage.
using Result = std::variant<TextResult, JsonResult, PageResult, ErrorResult, FileResult, RedirectResult>;

/// A text answer with the default status.
inline Result Text(std::string_view message) { return TextResult{std::string(message)}; }

/// A JSON answer; `emit` writes exactly one value.
inline Result Json(std::function<void(json::Writer&)> emit) { return JsonResult{std::move(emit)}; }

/// An error page with the given status, title and description.
inline Result Error(int status, std::string title, std::string description) {
    ErrorInfo error;
    error.status = status;
    error.title = std::move(title);
    error.description = std::move(description);
    return ErrorResult{std::move(error)};
}
inline Result NotFound(std::string description) { return Error(404, "Not Found", std::move(description)); }
inline Result Forbidden(std::string description) { return Error(403, "Forbidden", std::move(description)); }

inline Result File(std::filesystem::path path) { return FileResult{std::move(path)}; }
inline Result Redirect(std::string location) { return RedirectResult{std::move(location)}; }

}  // namespace mvc
