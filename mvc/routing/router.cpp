/*
 * Turns the loaded routes into a read-only matcher and answers method-and-path lookups with it.
 * Build compiles each route's path once and resolves any controller or action the file names
 * literally. It gathers routes that share a method and a canonical pattern into groups, then
 * lists, for each method the file names, the groups that method may try, in file order. Match
 * returns the outcome for the first candidate group whose pattern fits the path. Resolve then
 * picks the group's first route whose controller and action exist. PathOf searches the raw routes
 * for a fixed GET path back to a controller and action.
 */
#include <algorithm>
#include <cstdint>
#include <map>

#include "mvc/action/action_table.hpp"
#include "mvc/log/log.hpp"
#include "mvc/routing/path_pattern.hpp"
#include "mvc/routing/routes.hpp"
#include "mvc/routing/routes_file.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::routing {
namespace {

// The fixed arguments under the action's argument names, in order.
PathValues FixedValues(const Route& route, const ActionDesc& action) {
    PathValues values;
    // Pairs arguments by position. For fixed_args ("a","b","c") and an action taking (x, y), the
    // result is {x:"a", y:"b"} and one dropped argument is logged. Action arguments beyond the
    // fixed ones get no entry.
    const auto given = std::min(route.fixed_args.size(), action.args.size());
    for (std::size_t i = 0; i < given; ++i) values[action.args[i].name] = route.fixed_args[i];
    if (route.fixed_args.size() > given) {
        log::Framework().warn("{}:{}: {} fixed argument(s) dropped: the action {} takes {} argument(s)", route.file,
                              route.line, route.fixed_args.size() - given, action.name, action.args.size());
    }
    return values;
}

}  // namespace

// Everything matching needs, worked out once at load. Requests only read it, so threads share it
// without locks. Routes are referred to by their index in RouteTable::routes_.
struct RouteTable::Matcher {
    // Per-route data worked out at load. The controller and action pointers are set only when the
    // file names them literally; otherwise Resolve looks them up from path values on each request.
    struct Target {
        PathPattern pattern;
        std::string controller_value;  ///< the path value naming the controller, or ""
        std::string action_value;      ///< the path value naming the action, or ""
        const ControllerDesc* controller = nullptr;  ///< when named in the file
        const ActionDesc* action = nullptr;          ///< when named in the file
        PathValues fixed_values;                     ///< when the action is named in the file
    };
    using Group = std::vector<std::uint32_t>;  ///< routes of one method and path, in file order
    struct MethodGroups {
        std::string method;
        std::vector<std::uint32_t> groups;  ///< candidates for this method, in file order
    };

    std::vector<Target> targets;  ///< one per route
    std::vector<Group> groups;    ///< in the file order of their first routes
    std::vector<MethodGroups> by_method;
    std::vector<std::uint32_t> star_groups;  ///< the candidates of a method the file never names

    static Matcher Build(const std::vector<Route>& routes, const ActionTable* actions);

    // A linear search over the methods the file names. A method the file never names falls back to
    // the "*" groups alone.
    const std::vector<std::uint32_t>& Candidates(std::string_view method) const {
        for (const auto& entry : by_method) {
            if (entry.method == method) return entry.groups;
        }
        return star_groups;
    }

    MatchResult Resolve(const Group& group, std::string_view path, const std::vector<Route>& routes,
                        const ActionTable* actions) const;
};

RouteTable::Matcher RouteTable::Matcher::Build(const std::vector<Route>& routes, const ActionTable* actions) {
    Matcher matcher;
    std::map<std::string, std::uint32_t, std::less<>> group_by_key;
    std::vector<std::string> methods;
    for (std::uint32_t i = 0; i < routes.size(); ++i) {
        const auto& route = routes[i];
        std::string error;
        auto pattern = PathPattern::Compile(route.path, error);
        if (!pattern) throw RoutesError(std::string(kRouteValidationError), route.path + ": " + error);
        Target target;
        target.pattern = std::move(*pattern);
        // A "404" route keeps empty names and null pointers; Resolve stops at it before reading
        // them.
        if (!route.IsNotFound()) {
            const auto controller_name = ControllerName(route.controller);
            target.controller_value = PathValueName(controller_name);
            target.action_value = PathValueName(route.action);
            // A controller taken from the path (":name") cannot be known yet. Only a literal one
            // is looked up, and only when an action table was given.
            if (target.controller_value.empty() && actions != nullptr) {
                target.controller = actions->FindController(controller_name);
            }
            // The action is fixed here only when the controller is known and the action is
            // literal. This lets its fixed values be paired once, at load.
            if (target.controller != nullptr && target.action_value.empty()) {
                target.action = target.controller->Find(route.action);
                if (target.action != nullptr) target.fixed_values = FixedValues(route, *target.action);
            }
        }
        // The key joins the method and the canonical pattern, so "GET /a/:id A.x" and a later "GET
        // /a/:id B.y" share one group and are tried in file order. The first route with a key
        // fixes the group's position.
        auto key = route.method + ' ' + target.pattern.Canonical();
        auto [slot, added] = group_by_key.try_emplace(std::move(key), static_cast<std::uint32_t>(matcher.groups.size()));
        if (added) matcher.groups.emplace_back();
        matcher.groups[slot->second].push_back(i);
        matcher.targets.push_back(std::move(target));
        // Records each concrete method in first-seen order. "*" is handled through star_groups and
        // the per-method lists.
        if (route.method != "*" && std::find(methods.begin(), methods.end(), route.method) == methods.end()) {
            methods.push_back(route.method);
        }
    }
    // Every GET route also answers HEAD.
    if (std::find(methods.begin(), methods.end(), "GET") != methods.end() &&
        std::find(methods.begin(), methods.end(), "HEAD") == methods.end()) {
        methods.push_back("HEAD");
    }
    for (const auto& method : methods) {
        MethodGroups entry{method, {}};
        for (std::uint32_t g = 0; g < matcher.groups.size(); ++g) {
            const auto& group_method = routes[matcher.groups[g].front()].method;
            // A group's method is its first route's method. "*" groups join every method's list at
            // their file position, so an earlier "*" route is tried before a later route for a
            // specific method.
            if (group_method == method || group_method == "*" || (method == "HEAD" && group_method == "GET")) {
                entry.groups.push_back(g);
            }
        }
        matcher.by_method.push_back(std::move(entry));
    }
    for (std::uint32_t g = 0; g < matcher.groups.size(); ++g) {
        if (routes[matcher.groups[g].front()].method == "*") matcher.star_groups.push_back(g);
    }
    return matcher;
}

MatchResult RouteTable::Matcher::Resolve(const Group& group, std::string_view path, const std::vector<Route>& routes,
                                         const ActionTable* actions) const {
    MatchResult result;
    PathValues values;
    // All members share one pattern, so the path values are taken once, from the first member's
    // pattern.
    targets[group.front()].pattern.Match(path, &values);
    const auto value_of = [&values](const std::string& name) {
        const auto found = values.find(name);
        // A missing value gives "", and a present one is lower-cased before lookup: a path value
        // "Users" is looked up as "users".
        return found == values.end() ? std::string() : ascii::ToLower(found->second);
    };
    std::string unknown;
    // Members are tried in file order. A 404 route ends the search. An unknown controller moves on
    // to the next member, while an unknown action ends the search with kUnknownAction.
    for (const auto index : group) {
        const auto& route = routes[index];
        const auto& target = targets[index];
        result.match.route = &route;
        if (route.IsNotFound()) {
            result.outcome = MatchOutcome::kNotFoundRoute;
            return result;
        }
        const ControllerDesc* controller = target.controller;
        if (controller == nullptr) {
            const auto name = value_of(target.controller_value);
            controller = actions != nullptr ? actions->FindController(name) : nullptr;
            if (controller == nullptr) {
                // Another route of the group may still name a controller that exists.
                if (unknown.empty()) unknown = "Controller not found: " + name;
                continue;
            }
        }
        const ActionDesc* action = target.action;
        if (action == nullptr) {
            // A literal action name is looked up as written; a ":name" action comes from the
            // lower-cased path value.
            const auto name = target.action_value.empty() ? route.action : value_of(target.action_value);
            action = controller->Find(name);
            if (action == nullptr) {
                result.outcome = MatchOutcome::kUnknownAction;
                result.description = "Action not found: " + controller->name + "." + name;
                return result;
            }
        }
        result.outcome = MatchOutcome::kMatched;
        result.match.controller = controller;
        result.match.action = action;
        result.match.path_values = std::move(values);
        // Reuses the values paired at load when the action was literal; otherwise pairs them now
        // against the found action.
        result.match.fixed_values = target.action != nullptr ? target.fixed_values : FixedValues(route, *action);
        return result;
    }
    // Reached only when no member named an existing controller. The result reports the group's
    // first route and the first missing controller.
    result.match.route = &routes[group.front()];
    result.outcome = MatchOutcome::kUnknownAction;
    result.description = std::move(unknown);
    return result;
}

RouteTable RouteTable::Load(const std::filesystem::path& routes_file, const RouteSources& sources) {
    RouteTable table;
    table.routes_ = ReadRoutes(routes_file, sources);
    table.actions_ = sources.actions;
    // ReadRoutes throws on any problem, so the matcher is built only from routes that passed every
    // check. The pointer to a const Matcher lets copies of the table share it.
    table.matcher_ = std::make_shared<const Matcher>(Matcher::Build(table.routes_, table.actions_));
    log::Framework().debug("{} routes loaded from {}", table.routes_.size(), routes_file.string());
    return table;
}

MatchResult RouteTable::Match(std::string_view method, std::string_view path) const {
    // A default-constructed table has no matcher and answers kNoRoute.
    if (!matcher_) return {};
    // The summary is computed once per request so CouldMatch can pass over patterns before the
    // full Match runs.
    const auto summary = PathSummary::Of(path);
    for (const auto group : matcher_->Candidates(method)) {
        const auto& members = matcher_->groups[group];
        const auto& pattern = matcher_->targets[members.front()].pattern;
        // The first group that matches decides the outcome, even when Resolve then reports a
        // missing controller or action; later groups are not tried.
        if (pattern.CouldMatch(summary) && pattern.Match(path)) {
            return matcher_->Resolve(members, path, routes_, actions_);
        }
    }
    return {};
}

// Only GET or "*" routes whose path holds no ':' or '*' qualify, and the first one in file order
// wins. The controller is compared as written, module qualifier included. For "GET /login
// Auth.Login", PathOf("auth", "login") gives the full path stored for that route.
std::optional<std::string> RouteTable::PathOf(std::string_view controller, std::string_view action) const {
    for (const auto& route : routes_) {
        if (route.method != "GET" && route.method != "*") continue;
        if (route.path.find_first_of(":*") != std::string::npos) continue;
        if (ascii::EqualsIgnoreCase(route.controller, controller) && ascii::EqualsIgnoreCase(route.action, action)) {
            return route.path;
        }
    }
    return std::nullopt;
}

}  // namespace mvc::routing
