/*
 * Tests reading a routes file. Single lines go through ParseRouteLine, argument text through
 * ParseFixedArgs, and path and name helpers are checked on their own. Whole files go through
 * ReadRoutes via Deployment, which writes the application's and modules' routes files into a
 * temporary directory and passes a RouteSources bound to a fixed ActionTable. Each test is a table
 * of rows run under SCOPED_TRACE, so a failure names its row. Read results are compared as Dump
 * strings. Failures arrive as RoutesError, whose title tells validation problems from a file that
 * could not be loaded.
 */
#include "mvc/routing/routes_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "mvc/action/action_table.hpp"
#include "tests/mvc/support/temp_dir.hpp"

namespace mvc::routing {
namespace {

namespace fs = std::filesystem;

// Route validation checks names against this table. "Nope" is no controller here, and App has only
// Index, so "App.Nope" is an unknown action. Parameters are name and type pairs.
ActionTable TestActions() {
    ActionTable table;
    table.Add({"App", {Unbuilt("App", "Index")}});
    table.Add({"Soal",
               {Unbuilt("Soal", "GetSoalById", {{"id", "integer"}}),
                Unbuilt("Soal", "Index", {{"ID_materi", "integer"}, {"limit", "integer"}})}});
    table.Add({"Mahasiswa", {Unbuilt("Mahasiswa", "Delete", {{"id", "integer"}})}});
    table.Add({"Static", {Unbuilt("Static", "Serve", {{"prefix", "text"}, {"filepath", "text"}})}});
    table.Add({"TestRunner", {Unbuilt("TestRunner", "Index"), Unbuilt("TestRunner", "Suite", {{"suite", "text"}})}});
    return table;
}

// A deployment in a temporary directory: the application's routes file and the modules' own.
// Modules "static", "testrunner" and "empty" (which has no routes file) are enabled; "off" is not.
class Deployment {
public:
    // module_dir answers nullopt for a module outside kEnabled. For an enabled one it returns
    // modules/<name> whether or not a routes file exists there. The lambda captures this, which
    // holds because TempDir cannot be copied or moved, so neither can Deployment.
    explicit Deployment(std::string app_root = "") {
        sources_.app_root = std::move(app_root);
        // actions_ is initialised before the constructor body runs, so this pointer refers to a
        // filled table for the whole life of the Deployment.
        sources_.actions = &actions_;
        sources_.module_dir = [this](std::string_view name) -> std::optional<fs::path> {
            if (!kEnabled.contains(std::string(name))) return std::nullopt;
            return dir_.Path() / "modules" / name;
        };
        // The directory of the enabled module "empty" exists but gets no conf/routes, so reading
        // it must cope with a module that has no routes file.
        fs::create_directories(dir_.Path() / "modules" / "empty");
    }

    // Each writer returns *this so calls chain, as in App(...).Module(...); a later write to the
    // same file replaces it.
    Deployment& App(std::string_view text) {
        dir_.Write("conf/routes", text);
        return *this;
    }
    Deployment& Module(const std::string& name, std::string_view text) {
        dir_.Write("modules/" + name + "/conf/routes", text);
        return *this;
    }

    // Throws RoutesError when the routes file cannot be loaded or any route fails validation.
    std::vector<Route> Read() const { return ReadRoutes(RoutesFile(), sources_); }
    fs::path RoutesFile() const { return dir_.Path() / "conf" / "routes"; }
    fs::path ModuleRoutes(const std::string& name) const { return dir_.Path() / "modules" / name / "conf" / "routes"; }

private:
    // "off" is left out on purpose, so module:off resolves to no directory even though the test
    // writes a routes file for it.
    inline static const std::set<std::string> kEnabled = {"static", "testrunner", "empty"};
    test::TempDir dir_;
    ActionTable actions_ = TestActions();
    RouteSources sources_;
};

// One route on one line: "METHOD path Controller.Action(fixed|args) @module".
std::string Dump(const Route& route) {
    // Routes with an empty controller print only the action, which is how "404" and "module:..."
    // lines appear in the expected text.
    std::string text = route.method + " " + route.path + " ";
    text += route.controller.empty() ? route.action : route.controller + "." + route.action;
    if (!route.fixed_args.empty()) {
        text += "(";
        // The separator goes before every value but the first, so fixed arguments "public" and
        // "favicon.svg" print as "(public|favicon.svg)".
        for (std::size_t i = 0; i < route.fixed_args.size(); ++i) text += (i ? "|" : "") + route.fixed_args[i];
        text += ")";
    }
    // Only routes read from a module's file carry a module, so application routes print without an
    // "@" suffix.
    if (!route.module.empty()) text += " @" + route.module;
    return text;
}

std::vector<std::string> Dump(const std::vector<Route>& routes) {
    std::vector<std::string> lines;
    for (const auto& route : routes) lines.push_back(Dump(route));
    return lines;
}

// Spaces and tabs separate the fields, and the method is upper-cased. Text in parentheses right
// after the method is dropped. The arguments are kept as the raw text between the outer
// parentheses, up to the last ")". value_or("-") tells "no parentheses" ("-") apart from "()" (an
// empty string). A line is rejected for an unknown method, a missing action, no space after the
// method, an extra token, a space before "(", text after ")", or unbalanced parentheses.
TEST(RouteLineParse, Forms) {
    struct Row {
        std::string line;
        std::optional<std::string> expected;  // "METHOD|path|action|args"; nullopt: ignored line
    };
    const Row rows[] = {
        {"GET / App.Index", "GET|/|App.Index|-"},
        {"get\t/x \t App.Index", "GET|/x|App.Index|-"},
        {"Delete /m/:id Mahasiswa.Delete", "DELETE|/m/:id|Mahasiswa.Delete|-"},
        {"* /any App.Index", "*|/any|App.Index|-"},
        {"propfind /dav App.Index", "PROPFIND|/dav|App.Index|-"},
        {"WS /socket App.Index", "WS|/socket|App.Index|-"},
        {"POST(ignored text) /p App.Index", "POST|/p|App.Index|-"},
        {"GET /public/*filepath Static.Serve(\"public\")", "GET|/public/*filepath|Static.Serve|\"public\""},
        {"GET /f Static.Serve(\"a)b\", c)", "GET|/f|Static.Serve|\"a)b\", c"},
        {"GET /f Static.Serve()", "GET|/f|Static.Serve|"},
        {"GET /f Static.Serve(a)  \t", "GET|/f|Static.Serve|a"},
        {"GET /gone 404", "GET|/gone|404|-"},
        {"* /@tests module:testrunner", "*|/@tests|module:testrunner|-"},
        {"GET /x static\\Static.Serve", "GET|/x|static\\Static.Serve|-"},
        {"GET /:c/:a :c.:a", "GET|/:c/:a|:c.:a|-"},
        // The path is checked later, when the route is validated.
        {"GET relative App.Index", "GET|relative|App.Index|-"},
        {"FETCH / App.Index", std::nullopt},
        {"GET /", std::nullopt},
        {"GET", std::nullopt},
        {"GET/ App.Index", std::nullopt},
        {"GET / App.Index extra", std::nullopt},
        {"GET / App.Index (a)", std::nullopt},
        {"GET / App.Index(a) b", std::nullopt},
        {"GET / App.Index(a", std::nullopt},
        {"GET(x / App.Index", std::nullopt},
        {"GET / (a)", std::nullopt},
    };
    // ASSERT_EQ stops the whole test on a mismatch, so parsed is never dereferenced when it is
    // empty.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.line);
        const auto parsed = ParseRouteLine(row.line);
        ASSERT_EQ(parsed.has_value(), row.expected.has_value());
        if (!parsed) continue;
        EXPECT_EQ(parsed->method + "|" + parsed->path + "|" + parsed->action + "|" + parsed->fixed_args.value_or("-"),
                  *row.expected);
    }
}

// Values are split at commas and leading whitespace is skipped, but an unquoted value keeps
// trailing spaces ("a ,b" gives "a "). After a closing quote, spaces before the comma are dropped,
// and a doubled quote inside quotes stands for one quote. Blank text gives no values at all, yet
// "," gives two empty ones. An unclosed quote, a quote inside an unquoted value, or text after a
// closing quote makes the record malformed.
TEST(RouteFixedArgs, OneCommaSeparatedRecord) {
    using Values = std::vector<std::string>;
    struct Row {
        std::string text;
        std::optional<Values> expected;  // nullopt: malformed
    };
    const Row rows[] = {
        {"", Values{}},
        {" \t", Values{}},
        {"public", Values{"public"}},
        {"a,b", Values{"a", "b"}},
        {"a,  \tb", Values{"a", "b"}},
        {" a", Values{"a"}},
        {"a ,b", Values{"a ", "b"}},
        {"\"public\",\"favicon.svg\"", Values{"public", "favicon.svg"}},
        {"\"public\", \"favicon.svg\"", Values{"public", "favicon.svg"}},
        {"\"a,b\",c", Values{"a,b", "c"}},
        {"\"say \"\"hi\"\"\"", Values{"say \"hi\""}},
        {"\"\"", Values{""}},
        {"a,", Values{"a", ""}},
        {",", Values{"", ""}},
        {"\"a\" ,b", Values{"a", "b"}},
        {"\"open", std::nullopt},
        {"a\"b", std::nullopt},
        {"\"a\"x", std::nullopt},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("[" + row.text + "]");
        EXPECT_EQ(ParseFixedArgs(row.text), row.expected);
    }
}

// Only the case of a trailing "/" meeting a leading "/" loses one slash. Everything else is plain
// concatenation, so "/api" + "soal" is "/apisoal" and "/api//" + "//soal" keeps three slashes.
TEST(RoutePathJoin, DropsOneOfTwoAdjacentSlashes) {
    struct Row {
        std::string before, path, expected;
    };
    const Row rows[] = {
        {"", "/soal", "/soal"},
        {"/api", "/soal", "/api/soal"},
        {"/api/", "/soal", "/api/soal"},
        {"/api/", "/", "/api/"},
        {"/api", "/", "/api/"},
        {"/api//", "//soal", "/api///soal"},
        {"/api", "soal", "/apisoal"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.before + " + " + row.path);
        EXPECT_EQ(JoinPath(row.before, row.path), row.expected);
    }
}

// ControllerName drops a "module\" qualifier ("static\\Static" gives "Static"). PathValueName
// gives the name after ":" only when there is no qualifier, so "mod\\:c" yields controller ":c"
// but no path value.
TEST(RouteNames, ModuleQualifierAndPathValues) {
    struct Row {
        std::string written, controller, value;
    };
    const Row rows[] = {
        {"Soal", "Soal", ""},
        {"static\\Static", "Static", ""},
        {":controller", ":controller", "controller"},
        {"mod\\:c", ":c", ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.written);
        EXPECT_EQ(ControllerName(row.written), row.controller);
        EXPECT_EQ(PathValueName(row.written), row.value);
    }
}

TEST(RoutesFileRead, LinesModulesAndPrefixes) {
    struct Row {
        const char* name;
        std::string app_root;
        std::string routes;
        // Each pair is a module name and the text written to that module's conf/routes.
        std::vector<std::pair<std::string, std::string>> modules;
        // Dump lines in the order ReadRoutes returns them; module routes appear where their
        // module: line stands.
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"comments, blank and foreign lines are skipped; lines are trimmed",
         "",
         "# heading\n\n   \n  # indented comment\n  GET  /  App.Index  \r\nnot a route\nGET / App.Index extra\n"
         "get /soal/:id soal.getsoalbyid",
         {},
         {"GET / App.Index", "GET /soal/:id soal.getsoalbyid"}},
        {"app.root prefixes every path",
         "/quiz",
         "GET / App.Index\nGET /soal/:id Soal.GetSoalById",
         {},
         {"GET /quiz/ App.Index", "GET /quiz/soal/:id Soal.GetSoalById"}},
        {"an app.root ending in / loses one slash",
         "/quiz/",
         "GET /soal App.Index",
         {},
         {"GET /quiz/soal App.Index"}},
        {"module: inserts the module's routes in place",
         "",
         "GET /a App.Index\nmodule:testrunner\nGET /b App.Index",
         {{"testrunner", "GET /@tests TestRunner.Index\nGET /@tests/:suite TestRunner.Suite"}},
         {"GET /a App.Index", "GET /@tests TestRunner.Index @testrunner",
          "GET /@tests/:suite TestRunner.Suite @testrunner", "GET /b App.Index"}},
        {"a mount puts the module's routes under its path",
         "",
         "* /runner module:testrunner\nGET / App.Index",
         {{"testrunner", "GET / TestRunner.Index\nGET /:suite TestRunner.Suite"}},
         {"GET /runner/ TestRunner.Index @testrunner", "GET /runner/:suite TestRunner.Suite @testrunner",
          "GET / App.Index"}},
        {"a mount comes after app.root",
         "/quiz",
         "* /runner/ module:testrunner",
         {{"testrunner", "GET /:suite TestRunner.Suite"}},
         {"GET /quiz/runner/:suite TestRunner.Suite @testrunner"}},
        {"a module inside a mounted module keeps the mount prefix",
         "",
         "* /t module:testrunner",
         {{"testrunner", "module:static\nGET / TestRunner.Index"},
          {"static", "GET /public/*filepath Static.Serve(\"public\")"}},
         {"GET /t/public/*filepath Static.Serve(public) @static", "GET /t/ TestRunner.Index @testrunner"}},
        {"a module that is not enabled, or has no routes file, adds nothing",
         "",
         "module:off\n* /off module:off\nmodule:empty\n* /e module:empty\nGET / App.Index",
         {{"off", "GET /off App.Index"}},
         {"GET / App.Index"}},
        {"fixed arguments, module-qualified controllers, path-supplied names and 404",
         "",
         "GET /favicon.ico Static.Serve(\"public\", \"favicon.svg\")\n"
         "GET /f/*filepath static\\Static.Serve(files)\n"
         "GET /:controller/:action :controller.:action\n"
         "GET /s/:action Soal.:action\n"
         "GET /gone 404",
         {},
         {"GET /favicon.ico Static.Serve(public|favicon.svg)", "GET /f/*filepath static\\Static.Serve(files)",
          "GET /:controller/:action :controller.:action", "GET /s/:action Soal.:action", "GET /gone 404"}},
        {"allowed: one path under several methods, literal beside parameter, repeated routes",
         "",
         "GET /m/:id Soal.GetSoalById\nDELETE /m/:key Mahasiswa.Delete\nGET /m/count App.Index\n"
         "GET /m/:id App.Index\nHEAD /h App.Index\n* /h App.Index",
         {},
         {"GET /m/:id Soal.GetSoalById", "DELETE /m/:key Mahasiswa.Delete", "GET /m/count App.Index",
          "GET /m/:id App.Index", "HEAD /h App.Index", "* /h App.Index"}},
    };
    // A fresh Deployment per row keeps one row's files out of the next. Catching RoutesError
    // reports a validation failure as a failed row with its message, instead of ending the test.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Deployment deployment(row.app_root);
        deployment.App(row.routes);
        for (const auto& [name, text] : row.modules) deployment.Module(name, text);
        try {
            EXPECT_EQ(Dump(deployment.Read()), row.expected);
        } catch (const RoutesError& e) {
            ADD_FAILURE() << e.what();
        }
    }
}

TEST(RoutesFileRead, RecordsWhereEachRouteWasDeclared) {
    Deployment deployment;
    deployment.App("# one\n\nGET / App.Index\nmodule:testrunner").Module("testrunner", "\nGET /t TestRunner.Index");
    const auto routes = deployment.Read();
    ASSERT_EQ(routes.size(), 2u);
    EXPECT_EQ(routes[0].file, deployment.RoutesFile().string());
    EXPECT_EQ(routes[0].line, 3);
    EXPECT_EQ(routes[1].file, deployment.ModuleRoutes("testrunner").string());
    EXPECT_EQ(routes[1].line, 2);
}

TEST(RoutesFileRead, ValidationErrors) {
    struct Row {
        const char* name;
        std::string routes;
        std::vector<std::pair<std::string, std::string>> modules;
        std::vector<std::string> details;  // each must appear in the error
    };
    const Row rows[] = {
        {"unknown controller", "GET / App.Index\nGET /x Nope.Index", {}, {"routes:2: unknown controller Nope"}},
        {"unknown module-qualified controller", "GET /x static\\Nope.Serve", {}, {"unknown controller Nope"}},
        {"unknown action", "GET /x App.Nope", {}, {"routes:1: unknown action App.Nope"}},
        {"action without a dot", "GET /x App", {}, {"action \"App\" is not Controller.Action"}},
        {"path without a leading slash", "GET soal App.Index", {}, {"path \"soal\" does not begin with /"}},
        {"empty inner segment", "GET /a//b App.Index", {}, {"path \"/a//b\": empty path segment"}},
        {"rest segment not last", "GET /p/*rest/x App.Index", {}, {"must be the last segment"}},
        {"controller from a value the path lacks", "GET /x :controller.Index", {},
         {"the path has no value \"controller\""}},
        {"action from a value the path lacks", "GET /x/:a App.:action", {}, {"the path has no value \"action\""}},
        {"malformed fixed arguments", "GET /x Static.Serve(\"open)", {}, {"malformed fixed arguments (\"open)"}},
        {"paths that differ only in parameter names",
         "GET /soal/:id Soal.GetSoalById\nGET /soal/:key/ Soal.GetSoalById",
         {},
         {"routes:2: path /soal/:key/ differs from /soal/:id", "only in the names of its parameters"}},
        {"HEAD beside GET", "GET /x App.Index\nHEAD /x/ App.Index", {}, {"routes:2: HEAD route on a path that also has a GET route"}},
        {"GET after HEAD", "HEAD /x App.Index\nGET /x App.Index", {}, {"routes:2: HEAD route on a path"}},
        {"a mount with another method", "GET /t module:testrunner", {}, {"a module is mounted with the method *, not GET"}},
        {"a mount path without a leading slash", "* t module:testrunner", {}, {"path \"t\" does not begin with /"}},
        {"a problem inside a module's routes names that file", "module:testrunner",
         {{"testrunner", "GET /t TestRunner.Nope"}},
         {"testrunner/conf/routes:1: unknown action TestRunner.Nope"}},
        {"a module that includes itself", "module:testrunner", {{"testrunner", "module:testrunner"}},
         {"module testrunner includes its own routes again"}},
        {"every problem is listed", "GET /a Nope.A\nGET /b App.Nope", {},
         {"routes:1: unknown controller Nope", "; ", "routes:2: unknown action App.Nope"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Deployment deployment;
        deployment.App(row.routes);
        for (const auto& [name, text] : row.modules) deployment.Module(name, text);
        try {
            // Reaching the next line means no exception was thrown, which fails the row.
            deployment.Read();
            ADD_FAILURE() << "no error";
        } catch (const RoutesError& e) {
            EXPECT_EQ(e.title, kRouteValidationError);
            const std::string what = e.what();
            EXPECT_TRUE(what.starts_with("Route validation error: ")) << what;
            for (const auto& detail : row.details) EXPECT_NE(what.find(detail), std::string::npos) << what;
        }
    }
}

// These rows fail on loading, not validation. Without an App call no conf/routes exists, and the
// directory row creates one where the file should be. The whole message is compared exactly:
// prefix, full path, then the reason.
TEST(RoutesFileRead, UnreadableFiles) {
    struct Row {
        const char* name;
        bool routes_is_directory;
        std::string reason;
    };
    const Row rows[] = {
        {"missing routes file", false, ": no such file"},
        {"a directory in its place", true, ": is a directory"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Deployment deployment;
        if (row.routes_is_directory) fs::create_directories(deployment.RoutesFile());
        try {
            deployment.Read();
            ADD_FAILURE() << "no error";
        } catch (const RoutesError& e) {
            EXPECT_EQ(e.title, kRoutesLoadError);
            EXPECT_EQ(std::string(e.what()),
                      "Failed to load routes file: " + deployment.RoutesFile().string() + row.reason);
        }
    }
}

}  // namespace
}  // namespace mvc::routing
