/*
 * Renders an action's page template into the response. StandardViewValues builds the values every
 * page and error page starts from. WritePage works out the template name, prefers a locale
 * variant, and renders it. A missing name source, a missing engine, a missing template or a render
 * error goes to WriteErrorPage as a 500, while a panic inside the template goes straight to plain
 * text.
 */
#include <string>

#include "mvc/action/action_table.hpp"
#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/log/log.hpp"
#include "mvc/results/pages.hpp"
#include "mvc/results/write.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::results {
namespace {

constexpr std::string_view kHtmlType = "text/html; charset=utf-8";

ViewValue EntriesValue(const CookieEntries& entries) {
    ViewValue::Object object;
    for (const auto& [key, value] : entries) object.emplace(key, value);
    return object;
}

ViewValue ErrorsValue(const Validation& validation) {
    ViewValue::Object errors;
    for (const auto& error : validation.Errors()) {
        // try_emplace keeps the first error of each key, so later errors with the same key,
        // including the empty key, are dropped.
        errors.try_emplace(error.key, ViewValue::Object{{"Key", error.key}, {"Message", error.message}});
    }
    return errors;
}

ErrorInfo ServerError(std::string description) { return MakeErrorInfo(500, "Server Error", std::move(description)); }

}  // namespace

ViewValues StandardViewValues(const Context& cx) {
    ViewValues values;
    values["RunMode"] = cx.app.env.settings.run_mode;
    values["DevMode"] = cx.app.env.settings.dev_mode;
    values["session"] = EntriesValue(cx.session);
    values["flash"] = EntriesValue(cx.flash_in);
    values["errors"] = ErrorsValue(cx.validation);
    values["currentLocale"] = cx.locale;
    values["_controller"] = cx.route.controller != nullptr ? cx.route.controller->name : std::string();
    // Values that the action put in cx.view are applied last and replace the standard ones of the
    // same name.
    for (const auto& [key, value] : cx.view) values.insert_or_assign(key, value);
    return values;
}

void WritePage(const PageResult& page, Context& cx) {
    std::string name = page.template_name;
    if (name.empty()) {
        // A template name can only be derived when both the controller and the action were routed.
        if (cx.route.controller == nullptr || cx.route.action == nullptr) {
            WriteErrorPage(ServerError("A page was rendered without a routed action to name its template."), cx);
            return;
        }
        // For example, controller "Users", action "Show" and format "json" give "Users/Show.json".
        name = cx.route.controller->name + "/" + cx.route.action->name + "." + RequestFormat(cx.request);
    }
    if (!cx.app.templates) {
        WriteErrorPage(ServerError("Template " + name + " not found."), cx);
        return;
    }
    auto chosen = name;
    // With locale "fr", "Users/Show.html.fr" is used when it exists; otherwise the plain name is
    // used.
    if (!cx.locale.empty() && cx.app.templates->Exists(name + "." + cx.locale)) chosen = name + "." + cx.locale;

    auto rendered = cx.app.templates->Render(chosen, StandardViewValues(cx));
    switch (rendered.status) {
        case templates::Rendered::Status::kOk:
            // A status that is already set, such as 201, is kept; 0 becomes 200.
            cx.response.status = cx.response.status != 0 ? cx.response.status : 200;
            cx.response.headers.Set("Content-Type", std::string(kHtmlType));
            cx.response.body = std::move(rendered.text);
            return;
        case templates::Rendered::Status::kNotFound:
            // The base name is logged, not the locale variant that was looked up.
            log::Framework().error("Template {} not found", name);
            WriteErrorPage(ServerError("Template " + name + " not found."), cx);
            return;
        case templates::Rendered::Status::kError:
            log::Framework().error("{}", rendered.text);
            WriteErrorPage(ServerError(std::move(rendered.text)), cx);
            return;
        case templates::Rendered::Status::kPanic:
            log::Framework().error("Template Execution Panic in {}: {}", chosen, rendered.text);
            // A panic does not go through the error page, which would render another template; it
            // writes the plain-text report directly.
            WritePlainText(cx, 500, "Template Execution Panic in " + chosen + ":\n" + rendered.text);
            return;
    }
}

}  // namespace mvc::results
