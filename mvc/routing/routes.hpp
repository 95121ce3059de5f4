#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "mvc/routing/route_match.hpp"

namespace mvc {
class ActionTable;
}

namespace mvc::routing {

/// One line of a routes file.
struct Route {
    std::string method;       ///< upper case, or "*"
    std::string path;         ///< full path: app.root, module prefix, the path as written
    std::string controller;   ///< as written; ":name" takes it from the path value `name`
    std::string action;       ///< as written; ":name" likewise; "404" for an intentional not-found
    std::vector<std::string> fixed_args;
    std::string module;       ///< the module whose routes file declared it; empty for the application
    std::string file;         ///< the routes file and line, for error messages
    int line = 0;

    bool IsNotFound() const { return action == "404"; }
};

/// A problem that stops start-up: `title` is "Route validation error" or "Failed to load routes file".
struct RoutesError : std::runtime_error {
    RoutesError(std::string title, const std::string& detail)
        : std::runtime_error(title + ": " + detail), title(std::move(title)) {}
    std::string title;
};

/// What the routes file loader needs to know about the application.
struct RouteSources {
    std::string app_root;  ///< app.root
    const ActionTable* actions = nullptr;
    /// The directory of an enabled module, by module name; nullopt when the module is not enabled.
    std::function<std::optional<std::filesystem::path>(std::string_view module_name)> module_dir;
};

/// The outcome of matching one request.
enum class MatchOutcome {
    kMatched,         ///< route found; RouteMatch filled
    kNoRoute,         ///< nothing matches
    kNotFoundRoute,   ///< the matching route's action is "404"
    kUnknownAction,   ///< the route names a controller or action that is not registered
};

struct MatchResult {
    MatchOutcome outcome = MatchOutcome::kNoRoute;
    RouteMatch match;
    std::string description;  ///< for kUnknownAction: names what is missing
};

/// The routes of the application, read once at start-up.
class RouteTable {
public:
    /// Reads `routes_file` (with the module routes it includes or mounts), validates every route
    /// against the action table and builds the matcher. Throws RoutesError.
    static RouteTable Load(const std::filesystem::path& routes_file, const RouteSources& sources);

    /// Matches a method (upper case, already overridden) and a decoded path. Path values and
    /// fixed arguments (by the action's argument names) are filled in on a match.
    MatchResult Match(std::string_view method, std::string_view path) const;

    const std::vector<Route>& Routes() const { return routes_; }

    /// The path of the first GET route (or any-method route) that leads to controller.action
    /// without path values, compared without regard to case: where to send a browser to reach
    /// that page. nullopt when no such route exists.
    std::optional<std::string> PathOf(std::string_view controller, std::string_view action) const;

private:
    std::vector<Route> routes_;
    struct Matcher;
    std::shared_ptr<const Matcher> matcher_;
    const ActionTable* actions_ = nullptr;
};

}  // namespace mvc::routing
