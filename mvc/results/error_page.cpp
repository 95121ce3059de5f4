/*
 * Renders the error page for an ErrorInfo: it picks the template "errors/<status>.<format>", gives
 * it the standard view values plus an "Error" object and the route list, and on success sets the
 * status, the content type and the body. If there are no templates, or the template is missing,
 * fails or panics, it logs the problem and writes a plain-text 500-style report with the same
 * status instead.
 */
#include <string>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/json/writer.hpp"
#include "mvc/log/log.hpp"
#include "mvc/results/pages.hpp"
#include "mvc/results/write.hpp"

namespace mvc::results {
namespace {

std::string JsonLiteral(std::string_view text) {
    std::string literal;
    json::AppendQuoted(literal, text);
    return literal;
}

ViewValue ErrorValue(const ErrorInfo& error, int status) {
    return ViewValue::Object{
        {"Status", status},
        {"Title", error.title},
        {"Description", error.description},
        {"TitleJson", JsonLiteral(error.title)},
        {"DescriptionJson", JsonLiteral(error.description)},
    };
}

ViewValue RoutesValue(const routing::RouteTable& routes) {
    ViewValue::List list;
    for (const auto& route : routes.Routes()) {
        ViewValue::Object entry;
        entry.emplace("Method", route.method);
        entry.emplace("Path", route.path);
        // Not-found routes show their action text alone; every other route shows
        // "controller.action".
        entry.emplace("Action", route.IsNotFound() ? route.action : route.controller + "." + route.action);
        list.push_back(std::move(entry));
    }
    return list;
}

}  // namespace

void WriteErrorPage(const ErrorInfo& error, Context& cx) {
    // A status of 0 counts as 500, so the template name and the response never carry 0.
    const int status = error.status != 0 ? error.status : 500;
    const auto format = RequestFormat(cx.request);
    // For example, status 404 on a request for "/items/7.json" gives "errors/404.json".
    const auto name = "errors/" + std::to_string(status) + "." + format;

    auto values = StandardViewValues(cx);
    // insert_or_assign, so "Error" and "Routes" replace any values of the same name that the
    // action set.
    values.insert_or_assign("Error", ErrorValue(error, status));
    values.insert_or_assign("Routes", RoutesValue(cx.app.routes));
    // Without a template engine, a not-found result is made up here so that the same fallback
    // below handles it.
    auto rendered = cx.app.templates ? cx.app.templates->Render(name, values)
                                     : templates::Rendered{templates::Rendered::Status::kNotFound,
                                                           "Template " + name + " not found."};
    if (rendered.status == templates::Rendered::Status::kOk) {
        cx.response.status = status;
        cx.response.headers.Set("Content-Type", ContentTypeForExtension(cx.app.mime_types, format, "text/plain"));
        cx.response.body = std::move(rendered.text);
        return;
    }
    // Only a panic gets the template name as a prefix; a not-found or render error keeps the
    // renderer's own text.
    auto problem = rendered.status == templates::Rendered::Status::kPanic
                       ? "Template Execution Panic in " + name + ":\n" + rendered.text
                       : std::move(rendered.text);
    log::Framework().warn("Error page {} not rendered: {}", name, problem);
    // The text keeps the empty " Stack: " it has always ended the first line with: no stack is recorded.
    WritePlainText(cx, status,
                   "Server Error:\n" + error.title + ": " + error.description + " Stack: " +
                       "\n\nAdditionally, an error occurred when rendering the error page:\n" + problem);
}

}  // namespace mvc::results
