#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/routing/routes.hpp"

namespace mvc::routing {

/// Title of the start-up error for a route that does not check out.
inline constexpr std::string_view kRouteValidationError = "Route validation error";
/// Title of the start-up error for a routes file that cannot be read.
inline constexpr std::string_view kRoutesLoadError = "Failed to load routes file";

/// The parts of one route line, as written.
struct RouteLine {
    std::string method;                     ///< upper case, or "*"
    std::string path;                       ///< as written; not checked
    std::string action;                     ///< "Controller.Action", "404", "module:NAME", ...; not checked
    std::optional<std::string> fixed_args;  ///< the text inside the parentheses after the action
};

/// Splits a trimmed line `METHOD[(ignored)] PATH ACTION[(FIXED ARGS)]` (white space is blanks or
/// tabs; the method is matched without regard to case). Returns nullopt for a line of any other
/// form, which the routes file ignores.
std::optional<RouteLine> ParseRouteLine(std::string_view line);

/// Splits fixed arguments written as one comma-separated record: a value may be enclosed in double
/// quotes (a doubled quote inside stands for one), and blanks before a value are dropped. An empty
/// or blank text has no values. Returns nullopt for a malformed record (a stray or unclosed quote).
std::optional<std::vector<std::string>> ParseFixedArgs(std::string_view text);

/// `before` followed by `path`, with one slash dropped when `before` ends and `path` begins with one.
std::string JoinPath(std::string_view before, std::string_view path);

/// The controller name of a route without its module qualifier: "static\Static" -> "Static".
std::string_view ControllerName(std::string_view written);

/// For a name written ":value", the path value that supplies it ("value"); otherwise "".
std::string_view PathValueName(std::string_view written);

/// Reads `file` and the module routes files it includes ("module:NAME" lines) or mounts
/// ("* /prefix module:NAME"), in file order, and validates every route against the action table.
/// The routes returned carry their full paths and parsed fixed arguments.
/// Throws RoutesError titled kRoutesLoadError for a missing or unreadable file, and titled
/// kRouteValidationError (listing every problem found) when a route does not check out.
std::vector<Route> ReadRoutes(const std::filesystem::path& file, const RouteSources& sources);

}  // namespace mvc::routing
