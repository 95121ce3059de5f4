#include <algorithm>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "mvc/app_state.hpp"
#include "mvc/json/writer.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/context.hpp"
#include "mvc/results/pages.hpp"
#include "mvc/results/write.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::results {
namespace {

constexpr int kContextLines = 5;  // shown before and after the failing line

std::string JsonLiteral(std::string_view text) {
    std::string literal;
    json::AppendQuoted(literal, text);
    return literal;
}

// The fault's file as given, else below the base directory or the source root.
std::optional<std::ifstream> OpenSource(const std::string& file, const Context& cx) {
    std::vector<std::filesystem::path> candidates{file};
    if (cx.app.env != nullptr && std::filesystem::path(file).is_relative()) {
        candidates.push_back(cx.app.env->paths.base / file);
        candidates.push_back(cx.app.env->paths.source_root / file);
    }
    for (const auto& candidate : candidates) {
        std::error_code error;
        if (!std::filesystem::is_regular_file(candidate, error)) continue;
        std::ifstream in(candidate);
        if (in) return in;
    }
    return std::nullopt;
}

ViewValue::List SourceLines(const ErrorInfo& error, const Context& cx) {
    ViewValue::List lines;
    auto in = OpenSource(error.file, cx);
    if (!in) return lines;
    const int first = std::max(1, error.line - kContextLines);
    const int last = error.line + kContextLines;
    std::string text;
    for (int number = 1; number <= last && std::getline(*in, text); ++number) {
        if (number < first) continue;
        lines.push_back(ViewValue::Object{
            {"Number", number}, {"Text", text}, {"IsErrorLine", number == error.line}});
    }
    return lines;
}

ViewValue ErrorValue(const ErrorInfo& error, int status, const Context& cx) {
    ViewValue::Object object{
        {"Status", status},
        {"Title", error.title},
        {"Description", error.description},
        {"TitleJson", JsonLiteral(error.title)},
        {"DescriptionJson", JsonLiteral(error.description)},
    };
    if (!error.file.empty()) {
        object.emplace("Path", error.file);
        object.emplace("Line", error.line);
        if (auto lines = SourceLines(error, cx); !lines.empty()) {
            object.emplace("SourceLines", std::move(lines));
            object.emplace("HasSourceLines", true);
        }
    }
    if (!error.stack.empty()) object.emplace("Stack", error.stack);
    return object;
}

ViewValue RoutesValue(const routing::RouteTable& routes) {
    ViewValue::List list;
    for (const auto& route : routes.Routes()) {
        ViewValue::Object entry;
        entry.emplace("Method", route.method);
        entry.emplace("Path", route.path);
        entry.emplace("Action", route.IsNotFound() ? route.action : route.controller + "." + route.action);
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

void WriteErrorPage(const ErrorInfo& error, Context& cx) {
    const int status = error.status != 0 ? error.status : 500;
    const auto format = RequestFormat(cx.request);
    const auto name = "errors/" + std::to_string(status) + "." + format;

    auto values = StandardViewValues(cx);
    values.insert_or_assign("Error", ErrorValue(error, status, cx));
    values.insert_or_assign("Routes", RoutesValue(cx.app.routes));
    auto rendered = cx.app.templates ? cx.app.templates->Render(name, values)
                                     : templates::Rendered{templates::Rendered::Status::kNotFound,
                                                           "Template " + name + " not found."};
    if (rendered.status == templates::Rendered::Status::kOk) {
        cx.response.status = status;
        cx.response.headers.Set("Content-Type", ContentTypeForExtension(cx.app.mime_types, format, "text/plain"));
        cx.response.body = std::move(rendered.text);
        return;
    }
    auto problem = rendered.status == templates::Rendered::Status::kPanic
                       ? "Template Execution Panic in " + name + ":\n" + rendered.text
                       : std::move(rendered.text);
    log::Framework().warn("Error page {} not rendered: {}", name, problem);
    WritePlainText(cx, status,
                   "Server Error:\n" + error.FullText() +
                       "\n\nAdditionally, an error occurred when rendering the error page:\n" + problem);
}

}  // namespace mvc::results
