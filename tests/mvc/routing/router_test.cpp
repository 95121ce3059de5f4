/*
 * Tests how RouteTable loads a routes file and matches method and path, and how RoutingStage acts
 * on the match inside the request pipeline. Deployment writes the application's routes and a
 * testrunner module's routes into a temporary directory, wires RouteSources to the ActionTable
 * built by TestActions, and loads conf/routes. ExpectMatches checks each row's MatchOutcome and
 * then, depending on the outcome, the chosen controller and action with both value maps, the
 * unknown-action description, or the not-found route. The RouteStage fixture loads the same tables
 * into a TestApp and runs RoutingStage through the stage harness, recording whether the next stage
 * ran, the method left in the context, and any ErrorResult.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "mvc/action/action_table.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/routing/request_route.hpp"
#include "mvc/routing/routes.hpp"
#include "tests/mvc/pipeline/stage_harness.hpp"
#include "tests/mvc/support/temp_dir.hpp"

namespace mvc::routing {
namespace {

namespace fs = std::filesystem;

// Only App.Index is marked NonBlocking; the rest use the Unbuilt default, which the blocking test
// treats as blocking. Static.Serve's two argument names are what the fixed-argument routes fill by
// position. Mahasiswa has no Index, which the "/only/mahasiswa" row relies on.
ActionTable TestActions() {
    ActionTable table;
    table.Add({"App", {NonBlocking(Unbuilt("App", "Index"))}});
    table.Add({"Soal",
               {Unbuilt("Soal", "GetSoalById", {{"id", "integer"}}),
                Unbuilt("Soal", "Index", {{"ID_materi", "integer"}, {"limit", "integer"}}),
                Unbuilt("Soal", "Count", {{"ID_materi", "integer"}})}});
    table.Add({"Mahasiswa", {Unbuilt("Mahasiswa", "Delete", {{"id", "integer"}})}});
    table.Add({"Static", {Unbuilt("Static", "Serve", {{"prefix", "text"}, {"filepath", "text"}})}});
    table.Add({"TestRunner", {Unbuilt("TestRunner", "Index"), Unbuilt("TestRunner", "Suite", {{"suite", "text"}})}});
    return table;
}

// The application's routes file; the comments say which rule each group of lines exercises.
constexpr const char* kRoutes = R"(# declaration order decides between literal, :name and *name
GET     /                           App.Index
GET     /soal/count                 Soal.Count
GET     /soal/:id                   Soal.GetSoalById
GET     /soal/latest                App.Index
GET     /files/*filepath            Static.Serve("public")
GET     /files/readme               App.Index
GET     /data/:ID_materi.json       Soal.Count
# "*" answers every method; declared first, it wins over POST
*       /any                        App.Index
POST    /any                        Soal.Count
DELETE  /mahasiswa/:id              Mahasiswa.Delete
GET     /gone                       404
GET     /gone/:x                    404
GET     /gone/:x                    App.Index
# names from the path, and a group of routes on one method and path
GET     /dyn/:controller/:action    :controller.:action
GET     /grp/:controller            :controller.Index
GET     /grp/:controller            App.Index
GET     /only/:controller           :controller.Index
# fixed arguments: by the action's argument names; surplus dropped
GET     /fixed                      Static.Serve("a", "b", "c")
GET     /mixed/:filepath            static\Static.Serve(pub)
GET     /over/:prefix               Static.Serve(fixed)
* /runner module:testrunner
)";

// Mounted under "/runner" by the last line of kRoutes, so "/:suite" becomes "/runner/:suite", the
// last route loaded.
constexpr const char* kTestRunnerRoutes = "GET / TestRunner.Index\nGET /:suite TestRunner.Suite\n";

// sources_ keeps a pointer to actions_ and a lambda capturing this, so a Deployment must stay
// where it was built while its sources are used.
class Deployment {
public:
    explicit Deployment(std::string app_root = "", std::string routes = kRoutes) {
        dir_.Write("conf/routes", routes);
        dir_.Write("testrunner/conf/routes", kTestRunnerRoutes);
        sources_.app_root = std::move(app_root);
        sources_.actions = &actions_;
        // Only "testrunner" resolves, to its folder under the temporary root; every other module
        // name yields nullopt.
        sources_.module_dir = [this](std::string_view name) -> std::optional<fs::path> {
            if (name != "testrunner") return std::nullopt;
            return dir_.Path() / "testrunner";
        };
    }

    // Reads and parses conf/routes again on each call and returns a new table.
    RouteTable Load() const { return RouteTable::Load(dir_.Path() / "conf" / "routes", sources_); }
    const ActionTable& Actions() const { return actions_; }

private:
    test::TempDir dir_;
    ActionTable actions_ = TestActions();
    RouteSources sources_;
};

using Values = std::map<std::string, std::string, std::less<>>;

// The two value maps default to empty, so rows for outcomes other than kMatched can leave them
// out, and matched rows without values expect none.
struct MatchRow {
    std::string method;
    std::string path;
    MatchOutcome outcome;
    std::string target;  // kMatched: "Controller.Action"; kUnknownAction: the description
    Values path_values = {};
    Values fixed_values = {};
};

// ASSERT_EQ on the outcome returns from this function, so a wrong outcome also skips every later
// row.
void ExpectMatches(const RouteTable& table, const std::vector<MatchRow>& rows) {
    for (const MatchRow& row : rows) {
        SCOPED_TRACE(row.method + " " + row.path);
        const auto result = table.Match(row.method, row.path);
        ASSERT_EQ(result.outcome, row.outcome);
        switch (row.outcome) {
            case MatchOutcome::kMatched:
                ASSERT_NE(result.match.route, nullptr);
                ASSERT_NE(result.match.controller, nullptr);
                ASSERT_NE(result.match.action, nullptr);
                EXPECT_EQ(result.match.controller->name + "." + result.match.action->name, row.target);
                EXPECT_EQ(result.match.path_values, row.path_values);
                EXPECT_EQ(result.match.fixed_values, row.fixed_values);
                break;
            case MatchOutcome::kUnknownAction:
                EXPECT_EQ(result.description, row.target);
                break;
            // A not-found route is still a match on a declared route, so the route pointer must be
            // set and must be a 404 route.
            case MatchOutcome::kNotFoundRoute:
                ASSERT_NE(result.match.route, nullptr);
                EXPECT_TRUE(result.match.route->IsNotFound());
                break;
            case MatchOutcome::kNoRoute:
                EXPECT_EQ(result.match.route, nullptr);
                break;
        }
    }
}

// The first route declared for the method and path wins. That is why "/soal/latest" and
// "/files/readme" are taken by the parameter routes before them, and why "/gone/1" reaches the 404
// line rather than the App.Index line after it. "/fixed" declares three fixed arguments and keeps
// the first two, by position, as prefix and filepath.
TEST(RouteTableMatch, DeclarationOrderMethodsAndValues) {
    const Deployment deployment;
    const auto table = deployment.Load();
    using enum MatchOutcome;
    ExpectMatches(table, {
        {"GET", "/", kMatched, "App.Index"},
        {"GET", "", kMatched, "App.Index"},
        {"HEAD", "/", kMatched, "App.Index"},
        {"POST", "/", kNoRoute, ""},
        {"GET", "/nowhere", kNoRoute, ""},
        // A literal declared before a parameter wins, and a parameter declared before a literal wins.
        {"GET", "/soal/count", kMatched, "Soal.Count"},
        {"GET", "/soal/15", kMatched, "Soal.GetSoalById", {{"id", "15"}}},
        {"GET", "/soal/15/", kMatched, "Soal.GetSoalById", {{"id", "15"}}},
        {"GET", "/soal/latest", kMatched, "Soal.GetSoalById", {{"id", "latest"}}},
        {"GET", "/Soal/15", kNoRoute, ""},
        {"GET", "/soal/15/x", kNoRoute, ""},
        {"GET", "/files/readme", kMatched, "Static.Serve", {{"filepath", "readme"}}, {{"prefix", "public"}}},
        {"GET", "/files/css/site.css", kMatched, "Static.Serve", {{"filepath", "css/site.css"}},
         {{"prefix", "public"}}},
        {"GET", "/data/7.json", kMatched, "Soal.Count", {{"ID_materi", "7"}}},
        {"GET", "/data/7.xml", kNoRoute, ""},
        // "*" takes any method, a name it does not know included; GET routes answer HEAD.
        {"PUT", "/any", kMatched, "App.Index"},
        {"POST", "/any", kMatched, "App.Index"},
        {"BREW", "/any", kMatched, "App.Index"},
        {"HEAD", "/any", kMatched, "App.Index"},
        {"HEAD", "/soal/3", kMatched, "Soal.GetSoalById", {{"id", "3"}}},
        {"DELETE", "/mahasiswa/3", kMatched, "Mahasiswa.Delete", {{"id", "3"}}},
        {"GET", "/mahasiswa/3", kNoRoute, ""},
        {"BREW", "/mahasiswa/3", kNoRoute, ""},
        {"GET", "/gone", kNotFoundRoute, ""},
        {"HEAD", "/gone", kNotFoundRoute, ""},
        {"GET", "/gone/1", kNotFoundRoute, ""},
        // Controller and action named by the path, in lower case and found without regard to case.
        {"GET", "/dyn/Soal/COUNT", kMatched, "Soal.Count", {{"action", "COUNT"}, {"controller", "Soal"}}},
        {"GET", "/dyn/nope/index", kUnknownAction, "Controller not found: nope"},
        {"GET", "/dyn/Soal/Nope", kUnknownAction, "Action not found: Soal.nope"},
        // In a group, the first route whose controller exists is taken.
        {"GET", "/grp/soal", kMatched, "Soal.Index", {{"controller", "soal"}}},
        {"GET", "/grp/nope", kMatched, "App.Index", {{"controller", "nope"}}},
        {"GET", "/only/mahasiswa", kUnknownAction, "Action not found: Mahasiswa.Index"},
        {"GET", "/only/nope", kUnknownAction, "Controller not found: nope"},
        {"GET", "/fixed", kMatched, "Static.Serve", {}, {{"filepath", "b"}, {"prefix", "a"}}},
        {"GET", "/mixed/x.txt", kMatched, "Static.Serve", {{"filepath", "x.txt"}}, {{"prefix", "pub"}}},
        // A path value and a fixed argument may share a name; both are kept here, the parameter set
        // lets the fixed one win.
        {"GET", "/over/p", kMatched, "Static.Serve", {{"prefix", "p"}}, {{"prefix", "fixed"}}},
        // The mounted module's routes, under the mount path.
        {"GET", "/runner", kMatched, "TestRunner.Index"},
        {"GET", "/runner/", kMatched, "TestRunner.Index"},
        {"GET", "/runner/AppTest", kMatched, "TestRunner.Suite", {{"suite", "AppTest"}}},
    });
}

// The app root prefixes the mounted module's routes too. "/quiz" without a slash still reaches
// "/", and paths without the prefix, "/" included, match nothing.
TEST(RouteTableMatch, AppRootPrefixesEveryRoute) {
    const Deployment deployment("/quiz");
    const auto table = deployment.Load();
    using enum MatchOutcome;
    ExpectMatches(table, {
        {"GET", "/quiz", kMatched, "App.Index"},
        {"GET", "/quiz/", kMatched, "App.Index"},
        {"GET", "/quiz/soal/4", kMatched, "Soal.GetSoalById", {{"id", "4"}}},
        {"GET", "/quiz/runner/AppTest", kMatched, "TestRunner.Suite", {{"suite", "AppTest"}}},
        {"GET", "/soal/4", kNoRoute, ""},
        {"GET", "/", kNoRoute, ""},
    });
}

// With GET declared first, GET and HEAD take it, and other methods fall to "*". For "/y" the "*"
// line comes first, so it answers GET as well.
TEST(RouteTableMatch, StarRouteDeclaredLaterLosesToTheMethodsOwn) {
    const Deployment deployment("", "GET /x/:id Soal.GetSoalById\n* /x/:id App.Index\n* /y App.Index\nGET /y Soal.Count\n");
    using enum MatchOutcome;
    ExpectMatches(deployment.Load(), {
        {"GET", "/x/1", kMatched, "Soal.GetSoalById", {{"id", "1"}}},
        {"HEAD", "/x/1", kMatched, "Soal.GetSoalById", {{"id", "1"}}},
        {"POST", "/x/1", kMatched, "App.Index", {{"id", "1"}}},
        {"GET", "/y", kMatched, "App.Index"},
    });
}

// A default-constructed table has no routes and answers kNoRoute instead of failing.
TEST(RouteTableMatch, EmptyTableMatchesNothing) {
    const RouteTable table;
    EXPECT_EQ(table.Match("GET", "/").outcome, MatchOutcome::kNoRoute);
    EXPECT_TRUE(table.Routes().empty());
}

// kRoutes declares 20 routes of its own. The mount line adds the module's 2 routes in its place,
// for 22, and the last of them records its module.
TEST(RouteTableLoad, KeepsTheRoutesInFileOrder) {
    const Deployment deployment;
    const auto table = deployment.Load();
    ASSERT_EQ(table.Routes().size(), 22u);
    EXPECT_EQ(table.Routes().front().path, "/");
    EXPECT_EQ(table.Routes().back().path, "/runner/:suite");
    EXPECT_EQ(table.Routes().back().module, "testrunner");
}

// "/fixed" gives Serve 3 fixed arguments where it takes 2, so Load reports 1 dropped. The
// unchanged log after Match shows the warning is given only while loading.
TEST(RouteTableLoad, WarnsOnceAboutSurplusFixedArguments) {
    const Deployment deployment;
    test::LogCapture log(log::Framework());
    const auto table = deployment.Load();
    EXPECT_NE(log.Text().find("1 fixed argument(s) dropped: the action Serve takes 2 argument(s)"), std::string::npos)
        << log.Text();
    const auto before = log.Text();
    table.Match("GET", "/fixed");
    EXPECT_EQ(log.Text(), before);
}

// "Nope" is no controller in TestActions, so Load throws RoutesError instead of returning a table.
TEST(RouteTableLoad, PassesOnErrors) {
    const Deployment deployment("", "GET / Nope.Index\n");
    try {
        deployment.Load();
        ADD_FAILURE() << "no error";
    } catch (const RoutesError& e) {
        EXPECT_EQ(e.title, "Route validation error");
    }
}

// The routing stage: method override, the three 404 answers, and what a match leaves in the context.
class RouteStage : public ::testing::Test {
protected:
    // The actions must be in place before Load, because Sources points at app_.app.actions;
    // dir_.Write returns the path it wrote.
    RouteStage() {
        app_.app.actions = TestActions();
        app_.app.routes = RouteTable::Load(dir_.Write("routes", kRoutes), Sources());
    }

    RouteSources Sources() {
        RouteSources sources;
        sources.actions = &app_.app.actions;
        // No module resolves in this fixture.
        sources.module_dir = [](std::string_view) { return std::optional<fs::path>(); };
        return sources;
    }

    struct Outcome {
        bool went_on = false;
        std::string method;
        std::optional<ErrorInfo> error;
    };

    // The harness calls the lambda only if RoutingStage passes control on; an error is copied out
    // only when the result holds an ErrorResult.
    Outcome Run(Context& cx) {
        Outcome outcome;
        test::RunStage(cx, RoutingStage{}, [&outcome](Context&) { outcome.went_on = true; });
        outcome.method = cx.method;
        if (cx.result) {
            if (const auto* error = std::get_if<ErrorResult>(&*cx.result)) outcome.error = error->error;
        }
        return outcome;
    }

    test::TempDir dir_;
    test::TestApp app_;
};

// Every failure is a 404 "Not Found" that stops the chain. A missing route quotes the whole target
// with its query, an intentional 404 says "(intentionally)", and unknown actions reuse
// RouteTable's descriptions.
TEST_F(RouteStage, AnswersNotFoundAndEndsTheChain) {
    struct Row {
        std::string method;
        std::string target;
        std::string description;
    };
    const Row rows[] = {
        {"GET", "/nowhere?a=1", "No matching route found: /nowhere?a=1"},
        {"POST", "/", "No matching route found: /"},
        {"GET", "/gone", "(intentionally)"},
        {"GET", "/dyn/nope/index", "Controller not found: nope"},
        {"GET", "/dyn/soal/nope", "Action not found: Soal.nope"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.target);
        auto request = test::MakeRequest(row.target);
        request.method = row.method;
        Context cx(request, app_.app);
        const auto outcome = Run(cx);
        EXPECT_FALSE(outcome.went_on);
        ASSERT_TRUE(outcome.error.has_value());
        EXPECT_EQ(outcome.error->status, 404);
        EXPECT_EQ(outcome.error->title, "Not Found");
        EXPECT_EQ(outcome.error->description, row.description);
    }
}

// The override header takes effect only on POST, and its value is upper-cased. A lower-case method
// is upper-cased too, so "delete" still reaches the DELETE route.
TEST_F(RouteStage, MethodOverrideAppliesToPostOnly) {
    struct Row {
        std::string method;
        std::string override_header;  // "" : header absent
        std::string expected_method;
        bool routed;  // the target is "/mahasiswa/3", which only DELETE reaches
    };
    const Row rows[] = {
        {"POST", "DELETE", "DELETE", true},
        {"POST", "delete", "DELETE", true},
        {"POST", "", "POST", false},
        {"GET", "DELETE", "GET", false},
        {"DELETE", "", "DELETE", true},
        {"delete", "", "DELETE", true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " / " + row.override_header);
        auto request = row.override_header.empty()
                           ? test::MakeRequest("/mahasiswa/3")
                           : test::MakeRequest("/mahasiswa/3", {{"X-HTTP-Method-Override", row.override_header}});
        request.method = row.method;
        Context cx(request, app_.app);
        const auto outcome = Run(cx);
        EXPECT_EQ(outcome.method, row.expected_method);
        EXPECT_EQ(outcome.went_on, row.routed);
    }
}

// Whether a request must go to a worker follows the route the stage then takes: a blocking action
// (the default) goes there however the method is written; a page marked NonBlocking and every
// error page stay on the I/O thread.
TEST_F(RouteStage, RequestsGoToAWorkerWhenTheirActionIsBlocking) {
    // MatchRoute judges blocking after the same override and upper-casing, so a POST overridden to
    // "get" counts as a blocking GET of "/soal/count".
    struct Row {
        std::string method;
        std::string override_header;  // "" : header absent
        std::string target;
        bool blocking;
    };
    const Row rows[] = {
        {"GET", "", "/soal/count", true},
        {"get", "", "/soal/count", true},
        {"Get", "", "/soal/count", true},
        {"POST", "get", "/soal/count", true},
        {"POST", "GET", "/soal/count", true},
        {"GET", "", "/", false},
        {"get", "", "/", false},
        {"POST", "", "/soal/count", false},  // no route
        {"GET", "", "/gone", false},         // an intentional not-found
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.method + " " + row.target + " / " + row.override_header);
        auto request = row.override_header.empty()
                           ? test::MakeRequest(row.target)
                           : test::MakeRequest(row.target, {{"X-HTTP-Method-Override", row.override_header}});
        request.method = row.method;
        // The routed result is computed first and handed to the Context constructor, as the
        // pipeline would pass it.
        const auto routed = MatchRoute(app_.app, request);
        EXPECT_EQ(routed.Blocking(), row.blocking);
        Context cx(request, app_.app, routed);
        const auto outcome = Run(cx);
        // The stage invokes a blocking action only for a request judged blocking.
        EXPECT_EQ(outcome.went_on && cx.route.action->blocking, row.blocking);
    }
}

TEST_F(RouteStage, RecordsTheRouteAndItsValues) {
    // Three sources give prefix: the path "p", the query "q" and the fixed "fixed". The query is
    // set directly on the context before the stage runs.
    auto request = test::MakeRequest("/over/p?prefix=q&other=1");
    Context cx(request, app_.app);
    cx.params.query = {{"prefix", {"q"}}, {"other", {"1"}}};
    const auto outcome = Run(cx);
    ASSERT_TRUE(outcome.went_on);
    EXPECT_FALSE(cx.result.has_value());
    ASSERT_NE(cx.route.route, nullptr);
    EXPECT_EQ(cx.route.route->path, "/over/:prefix");
    EXPECT_EQ(cx.route.controller->name, "Static");
    EXPECT_EQ(cx.route.action->name, "Serve");
    EXPECT_EQ(cx.params.path, (Values{{"prefix", "p"}}));
    EXPECT_EQ(cx.params.fixed, (Values{{"prefix", "fixed"}}));
    // The parameter set is merged: the fixed value wins over the path value and the query.
    EXPECT_EQ(cx.params.merged, (ValueMap{{"other", {"1"}}, {"prefix", {"fixed"}}}));
}

TEST(RouteTablePathOf, FirstRouteWithoutValuesThatABrowserCanGet) {
    const Deployment deployment("/quiz");
    const auto table = deployment.Load();
    struct Row {
        const char* controller;
        const char* action;
        std::optional<std::string> path;
    } rows[] = {
        {"App", "Index", "/quiz/"},
        {"app", "INDEX", "/quiz/"},
        {"Soal", "Count", "/quiz/soal/count"},
        {"Soal", "GetSoalById", std::nullopt},   // only behind a path value
        {"Mahasiswa", "Delete", std::nullopt},   // DELETE only
        {"Static", "Serve", "/quiz/fixed"},      // fixed arguments are no path values
        {"Login", "Show", std::nullopt},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.controller) + "." + row.action);
        EXPECT_EQ(table.PathOf(row.controller, row.action), row.path);
    }
}

}  // namespace
}  // namespace mvc::routing
