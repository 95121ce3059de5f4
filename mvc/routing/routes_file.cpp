/*
 * Reads routes files line by line into Route records and follows module lines into the routes
 * files of enabled modules. Problems are collected rather than stopping at the first. The Reader
 * keeps a stack of the files it is reading so that it can refuse a module that would re-enter one.
 * Each route line is split by ParseRouteLine, given the app root and any mount prefix, and checked
 * against the action table. Once every file has been read, CheckConflicts compares the routes
 * pairwise, and ReadRoutes throws one RoutesError listing every problem.
 */
#include "mvc/routing/routes_file.hpp"

#include <algorithm>
#include <array>
#include <system_error>

#include "mvc/action/action_table.hpp"
#include "mvc/fs/read_file.hpp"
#include "mvc/log/log.hpp"
#include "mvc/routing/path_pattern.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::routing {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kModulePrefix = "module:";
constexpr std::string_view kNotFoundAction = "404";
// A line whose first word is not one of these is not a route. "*" stands for any method.
constexpr std::array<std::string_view, 18> kMethods = {
    "GET", "POST", "PUT", "DELETE", "PATCH", "OPTIONS", "HEAD", "WS", "PROPFIND",
    "MKCOL", "COPY", "MOVE", "PROPPATCH", "LOCK", "UNLOCK", "TRACE", "PURGE", "*"};

// Takes the leading run of characters for which `stop` is false.
template <class Stop>
std::string_view TakeUntil(std::string_view& text, Stop stop) {
    // Advances `text` past the part it returns, so callers parse a line by successive takes.
    std::size_t n = 0;
    while (n < text.size() && !stop(text[n])) ++n;
    const auto taken = text.substr(0, n);
    text.remove_prefix(n);
    return taken;
}

// Drops leading blanks; false when there were none.
bool SkipBlanks(std::string_view& text) {
    const auto blanks = TakeUntil(text, [](char c) { return !ascii::IsBlank(c); });
    return !blanks.empty();
}

std::string Where(const fs::path& file, int line) { return file.string() + ":" + std::to_string(line); }

// Reads a whole routes file; nullopt with `reason` set when it is missing or unreadable.
std::optional<std::string> ReadRoutesFile(const fs::path& file, std::string& reason) {
    std::error_code ec;
    // With an error_code, a failing exists or is_directory check returns false instead of
    // throwing. The file is then treated as missing, or as not a directory.
    if (!fs::exists(file, ec)) {
        reason = "no such file";
        return std::nullopt;
    }
    if (fs::is_directory(file, ec)) {
        reason = "is a directory";
        return std::nullopt;
    }
    mvc::fs::ReadError error{};
    auto content = mvc::fs::ReadFile(file, &error);
    if (!content) reason = error == mvc::fs::ReadError::kCannotOpen ? "cannot be opened" : "read error";
    return content;
}

// Reads routes files into routes, following module includes and mounts, and notes every problem.
class Reader {
public:
    Reader(const RouteSources& sources, const ActionTable& actions)
        : sources_(sources), actions_(actions) {}

    // Throws kRoutesLoadError for an unreadable file, module files included. The file stays on
    // open_files_ while its lines are read, which is how Include detects re-entry.
    void Read(const fs::path& file, std::string_view module, std::string_view prefix) {
        std::string reason;
        const auto content = ReadRoutesFile(file, reason);
        if (!content) throw RoutesError(std::string(kRoutesLoadError), file.string() + ": " + reason);
        open_files_.push_back(file);
        std::string_view rest = *content;
        int line_number = 0;
        while (!rest.empty()) {
            const auto end = rest.find('\n');
            const auto line = ascii::TrimWhiteSpace(rest.substr(0, end));
            rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
            // Skipped blank and '#' lines are still counted, so line numbers in messages match the
            // file.
            ++line_number;
            if (line.empty() || line.front() == '#') continue;
            ReadLine(line, {file, line_number, module, prefix});
        }
        open_files_.pop_back();
    }

    std::vector<Route> TakeRoutes() { return std::move(routes_); }
    std::vector<std::string>& Problems() { return problems_; }

private:
    // Where a line sits: its file and line for messages, plus the module and path prefix that its
    // routes inherit.
    struct Place {
        const fs::path& file;
        int line;
        std::string_view module;
        std::string_view prefix;
    };

    void ReadLine(std::string_view line, const Place& at) {
        // A bare "module:NAME" line includes that module's routes under the current prefix. An
        // empty name is ignored.
        if (line.starts_with(kModulePrefix)) {
            const auto name = ascii::TrimWhiteSpace(line.substr(kModulePrefix.size()));
            if (!name.empty()) Include(name, at.prefix, at);
            return;
        }
        auto parsed = ParseRouteLine(line);
        // A line that does not parse is logged and skipped; it is not counted as a problem.
        if (!parsed) {
            log::Framework().warn("{}: ignored line that is not a route: {}", Where(at.file, at.line), line);
            return;
        }
        if (parsed->action.starts_with(kModulePrefix)) {
            Mount(*parsed, at);
            return;
        }
        AddRoute(std::move(*parsed), at);
    }

    void Mount(const RouteLine& parsed, const Place& at) {
        // A mount must use "*" and a path beginning with '/'. "* /admin module:admin" at prefix ""
        // reads that module under "/admin", and a mount "/x" inside it nests as "/admin/x".
        if (parsed.method != "*") {
            Problem(at, "a module is mounted with the method *, not " + parsed.method);
            return;
        }
        if (!parsed.path.starts_with('/')) {
            Problem(at, "path \"" + parsed.path + "\" does not begin with /");
            return;
        }
        const auto name = std::string_view(parsed.action).substr(kModulePrefix.size());
        Include(name, JoinPath(at.prefix, parsed.path), at);
    }

    void Include(std::string_view name, std::string_view prefix, const Place& at) {
        // A module that is not enabled is skipped with a debug message. An enabled module without
        // conf/routes contributes nothing and raises no problem.
        const auto dir = sources_.module_dir ? sources_.module_dir(name) : std::nullopt;
        if (!dir) {
            log::Framework().debug("{}: module {} is not enabled; its routes are skipped", Where(at.file, at.line),
                                   name);
            return;
        }
        const auto file = *dir / "conf" / "routes";
        std::error_code ec;
        if (!fs::exists(file, ec)) return;
        // A file already open higher up the include chain would recurse without end, so it is
        // reported instead.
        if (std::find(open_files_.begin(), open_files_.end(), file) != open_files_.end()) {
            Problem(at, "module " + std::string(name) + " includes its own routes again");
            return;
        }
        Read(file, name, prefix);
    }

    void AddRoute(RouteLine parsed, const Place& at) {
        Route route;
        route.method = std::move(parsed.method);
        // With app_root "/app/", prefix "/admin" and path "/users", the first join drops one slash
        // to give "/app/admin", and the second gives "/app/admin/users".
        route.path = JoinPath(JoinPath(sources_.app_root, at.prefix), parsed.path);
        route.module = std::string(at.module);
        route.file = at.file.string();
        route.line = at.line;
        // Splits at the last dot: "static\Static.Serve" gives controller "static\Static" and
        // action "Serve", and "a.b.c" gives "a.b" and "c". "404" or a name without a dot is kept
        // whole as the action, which CheckTarget reports unless it is "404".
        const auto dot = parsed.action.rfind('.');
        if (parsed.action == kNotFoundAction || dot == std::string::npos) {
            route.action = parsed.action;
        } else {
            route.controller = parsed.action.substr(0, dot);
            route.action = parsed.action.substr(dot + 1);
        }
        // Malformed fixed arguments are reported, but the route is still checked and kept, so its
        // other problems are reported too.
        if (parsed.fixed_args) {
            if (auto values = ParseFixedArgs(*parsed.fixed_args)) {
                route.fixed_args = std::move(*values);
            } else {
                Problem(at, "malformed fixed arguments (" + *parsed.fixed_args + ")");
            }
        }
        if (!parsed.path.starts_with('/')) Problem(at, "path \"" + parsed.path + "\" does not begin with /");
        CheckTarget(route, at);
        routes_.push_back(std::move(route));
    }

    // The route's path must compile, and the controller and action it names must be registered,
    // or be supplied by a value of its path.
    void CheckTarget(const Route& route, const Place& at) {
        std::string error;
        const auto pattern = PathPattern::Compile(route.path, error);
        // A path that fails to compile ends the checks; nothing else about the route can be tested
        // without its pattern.
        if (!pattern) {
            Problem(at, "path \"" + route.path + "\": " + error);
            return;
        }
        if (route.IsNotFound()) return;
        if (route.controller.empty()) {
            Problem(at, "action \"" + route.action + "\" is not Controller.Action, 404 or module:NAME");
            return;
        }
        const ControllerDesc* controller = nullptr;
        const auto controller_name = ControllerName(route.controller);
        // A controller named ":name" cannot be checked against the table. The path must instead
        // declare that parameter.
        if (const auto value = PathValueName(controller_name); !value.empty()) {
            if (!pattern->HasParam(value)) Problem(at, "the path has no value \"" + std::string(value) + "\"");
        } else {
            controller = actions_.FindController(controller_name);
            if (controller == nullptr) {
                Problem(at, "unknown controller " + std::string(controller_name));
                return;
            }
        }
        if (const auto value = PathValueName(route.action); !value.empty()) {
            if (!pattern->HasParam(value)) Problem(at, "the path has no value \"" + std::string(value) + "\"");
        } else if (controller != nullptr && controller->Find(route.action) == nullptr) {
            Problem(at, "unknown action " + controller->name + "." + route.action);
        }
    }

    void Problem(const Place& at, const std::string& what) { problems_.push_back(Where(at.file, at.line) + ": " + what); }

    const RouteSources& sources_;
    const ActionTable& actions_;
    std::vector<Route> routes_;
    std::vector<std::string> problems_;
    std::vector<fs::path> open_files_;
};

// Two routes of one method whose paths differ only in parameter names, and a HEAD route beside a
// GET route on the same path, would answer the same requests ambiguously.
void CheckConflicts(const std::vector<Route>& routes, std::vector<std::string>& problems) {
    // Each route is compared with every earlier route whose pattern has the same shape, and at
    // most one conflict is reported per route. Routes with equal canonical forms and equal methods
    // are not reported; they share a group in the matcher.
    struct Compiled {
        const Route* route;
        PathPattern pattern;
    };
    std::vector<Compiled> seen;
    for (const auto& route : routes) {
        std::string error;
        auto pattern = PathPattern::Compile(route.path, error);
        if (!pattern) continue;  // already reported
        for (const auto& other : seen) {
            if (other.pattern.Shape() != pattern->Shape()) continue;
            const auto& a = other.route->method;
            const auto& b = route.method;
            const auto where = Where(route.file, route.line) + ": ";
            if (a == b && other.pattern.Canonical() != pattern->Canonical()) {
                problems.push_back(where + "path " + route.path + " differs from " + other.route->path + " (" +
                                   Where(other.route->file, other.route->line) +
                                   ") only in the names of its parameters");
                break;
            }
            // Only GET beside HEAD is checked here; "*" routes are never compared across methods.
            if ((a == "GET" && b == "HEAD") || (a == "HEAD" && b == "GET")) {
                problems.push_back(where + "HEAD route on a path that also has a GET route (" +
                                   Where(other.route->file, other.route->line) + ")");
                break;
            }
        }
        seen.push_back({&route, std::move(*pattern)});
    }
}

std::string JoinProblems(const std::vector<std::string>& problems) {
    std::string joined;
    for (const auto& problem : problems) {
        if (!joined.empty()) joined += "; ";
        joined += problem;
    }
    return joined;
}

}  // namespace

std::optional<RouteLine> ParseRouteLine(std::string_view line) {
    RouteLine parsed;
    // The method word ends at a blank or '('. A parenthesised part right after it is skipped
    // unread, so "get(x) /a Home.Index" gives method "GET", path "/a" and action "Home.Index".
    const auto method = TakeUntil(line, [](char c) { return ascii::IsBlank(c) || c == '('; });
    parsed.method = ascii::ToUpper(method);
    if (std::find(kMethods.begin(), kMethods.end(), parsed.method) == kMethods.end()) return std::nullopt;
    if (line.starts_with('(')) {
        const auto close = line.find(')');
        if (close == std::string_view::npos) return std::nullopt;
        line.remove_prefix(close + 1);
    }
    // At least one blank must separate the fields; a line missing a path or an action is not a
    // route.
    if (!SkipBlanks(line)) return std::nullopt;
    parsed.path = TakeUntil(line, ascii::IsBlank);
    if (!SkipBlanks(line)) return std::nullopt;
    parsed.action = TakeUntil(line, [](char c) { return ascii::IsBlank(c) || c == '('; });
    if (parsed.action.empty()) return std::nullopt;
    // The parentheses must follow the action directly. In "Home.Show (x)" the leftover "(x)" is
    // not empty, so the line is rejected. Everything between the first '(' and the final ')'
    // becomes the fixed-argument text.
    if (line.starts_with('(')) {
        line = ascii::TrimRight(line, ascii::kBlanks);
        if (!line.ends_with(')')) return std::nullopt;
        parsed.fixed_args = std::string(line.substr(1, line.size() - 2));
        return parsed;
    }
    SkipBlanks(line);
    if (!line.empty()) return std::nullopt;
    return parsed;
}

std::optional<std::vector<std::string>> ParseFixedArgs(std::string_view text) {
    std::vector<std::string> values;
    // A blank text gives no values at all, not one empty value.
    if (std::all_of(text.begin(), text.end(), ascii::IsBlank)) return values;
    while (true) {
        SkipBlanks(text);
        std::string value;
        // Inside quotes, a doubled quote stands for one. Tracing `"say ""hi""", x` gives `say
        // "hi"`, then `x`. After the closing quote, only blanks may come before the comma or the
        // end.
        if (text.starts_with('"')) {
            text.remove_prefix(1);
            while (true) {
                const auto quote = text.find('"');
                if (quote == std::string_view::npos) return std::nullopt;
                value.append(text.substr(0, quote));
                text.remove_prefix(quote + 1);
                if (!text.starts_with('"')) break;
                value += '"';
                text.remove_prefix(1);
            }
            SkipBlanks(text);
            if (!text.empty() && !text.starts_with(',')) return std::nullopt;
        } else {
            // An unquoted value runs to the next comma and keeps its trailing blanks, so "a , b"
            // gives "a " and "b". A trailing comma, as in "a,", adds an empty last value.
            value = TakeUntil(text, [](char c) { return c == ','; });
            if (value.find('"') != std::string::npos) return std::nullopt;
        }
        values.push_back(std::move(value));
        if (text.empty()) return values;
        text.remove_prefix(1);  // the comma
    }
}

std::string JoinPath(std::string_view before, std::string_view path) {
    // Only one slash is dropped, and none is added: "/app/" with "/x" gives "/app/x", while "/app"
    // with "x" gives "/appx".
    if (before.ends_with('/') && path.starts_with('/')) path.remove_prefix(1);
    std::string joined(before);
    joined += path;
    return joined;
}

std::string_view ControllerName(std::string_view written) {
    const auto backslash = written.rfind('\\');
    return backslash == std::string_view::npos ? written : written.substr(backslash + 1);
}

std::string_view PathValueName(std::string_view written) {
    // A lone ":" gives "", which callers treat the same as a literal name.
    return written.starts_with(':') ? written.substr(1) : std::string_view{};
}

std::vector<Route> ReadRoutes(const std::filesystem::path& file, const RouteSources& sources) {
    static const ActionTable kNoActions;
    // When sources carry no table, a static default-constructed one is passed, so the Reader
    // always holds a table reference.
    Reader reader(sources, sources.actions != nullptr ? *sources.actions : kNoActions);
    reader.Read(file, "", "");
    auto routes = reader.TakeRoutes();
    auto& problems = reader.Problems();
    // Conflicts are checked only after every file is read, so routes from different modules are
    // compared with one another.
    CheckConflicts(routes, problems);
    if (!problems.empty()) throw RoutesError(std::string(kRouteValidationError), JoinProblems(problems));
    return routes;
}

}  // namespace mvc::routing
