#pragma once

#include <string>
#include <string_view>

#include "mvc/results/result.hpp"
#include "mvc/view/view_value.hpp"

namespace mvc {

struct Context;
class MimeTypes;

/// The parts of WriteResult that render templates, and the helpers they share with it.
namespace results {

/// The view values that every page and error page starts from:
/// - "RunMode": the run mode's section name; "DevMode": mode.dev (flag);
/// - "session", "flash": objects of the session entries and of the flash entries received;
/// - "errors": the first validation error of each key, as an object {Key, Message};
/// - "currentLocale": the request's locale; "_controller": the routed controller's name;
/// then the values that the action set (cx.view), which replace any of the above.
ViewValues StandardViewValues(const Context& cx);

/// Writes a page result: the template "<Controller>/<Action>.<format>" (or page.template_name),
/// its locale variant "<name>.<locale>" first, rendered with StandardViewValues;
/// "text/html; charset=utf-8".
/// A missing template or a render error becomes the 500 error page; an exception inside the
/// template becomes the plain-text 500 "Template Execution Panic in <name>:\n<fault>".
void WritePage(const PageResult& page, Context& cx);

/// Writes the error page "errors/<status>.<format>" with StandardViewValues plus:
/// - "Error", an object: "Status", "Title", "Description"; "TitleJson" and "DescriptionJson",
///   the same texts as complete JSON string literals (quotes included, safe to insert
///   unescaped);
/// - "Routes": the route table, a list of {Method, Path, Action}.
/// Content-Type: the mime type of the format's extension ("; charset=utf-8" for "text/" types),
/// "text/plain" when the table has none. A missing or failing error template gives the plain-text
/// fallback "Server Error:\n<title>: <description> Stack: \n\nAdditionally, ...", same status.
void WriteErrorPage(const ErrorInfo& error, Context& cx);

/// An ErrorInfo of these parts.
ErrorInfo MakeErrorInfo(int status, std::string title, std::string description);

/// Writes `body` as the whole answer: `status`, "text/plain; charset=utf-8".
void WritePlainText(Context& cx, int status, std::string body);

/// The content type that `types` gives for `extension`, with "; charset=utf-8" appended to
/// "text/" types; `fallback`, unchanged, when the table has no entry.
std::string ContentTypeForExtension(const MimeTypes& types, std::string_view extension, std::string_view fallback);

}  // namespace results
}  // namespace mvc
