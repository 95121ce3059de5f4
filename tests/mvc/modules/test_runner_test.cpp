/*
 * Checks the test runner controller from DescribeTestRunner. Run executes one test of a registered
 * Suite as before, test, after and reports the outcome as JSON. List gives every suite and its
 * tests as JSON, and Index and Suite fill view values for pages. AnnounceTestRunner logs a hint
 * only when the module is enabled. Suites live in AppState::suites as callables taking a TestEnv;
 * a TestFailure counts as a failure and a std::runtime_error as an unexpected exception. The
 * fixture's Scripted suite logs each step it reaches in log_, so the tests can check which steps
 * ran.
 */
#include "mvc/modules/test_runner/test_runner_controller.hpp"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <variant>
#include <vector>

#include "mvc/app_state.hpp"
#include "mvc/config/conf_file.hpp"
#include "mvc/log/log.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::modules {
namespace {

using mvc::testing::Suite;
using mvc::testing::TestEnv;
using mvc::testing::TestFailure;

enum class Step { kPass, kFail, kFault };

// kPass returns normally. kFail throws TestFailure and kFault a plain runtime_error, so each row
// picks the path the runner takes.
void Perform(Step step, const std::string& message) {
    if (step == Step::kFail) throw TestFailure(message);
    if (step == Step::kFault) throw std::runtime_error(message);
}

class TestRunnerTest : public ::testing::Test {
protected:
    TestRunnerTest() = default;

    // Calls the action as the router would, with `path_values` as the route's path values.
    Result Call(std::string_view action, std::map<std::string, std::string, std::less<>> path_values = {},
                const std::string& request_path = "/@tests") {
        request_.path = request_.raw_path = request_path;
        // cx_ is rebuilt on every call from request_ and app_, and the tests read cx_->view after
        // the call returns.
        cx_.emplace(request_, app_);
        // The arguments go in as path values here, not fixed values; Merge makes them visible to
        // the action.
        cx_->params.path = std::move(path_values);
        cx_->params.Merge();
        const auto controller = DescribeTestRunner();
        const auto* desc = controller.Find(action);
        EXPECT_NE(desc, nullptr) << action;
        return desc->invoke(*cx_);
    }

    // Renders a JsonResult's emit callback in compact form, so the test sees the exact text
    // including member order. Any other result yields a marker no expectation matches.
    static std::string JsonText(const Result& result) {
        const auto* json = std::get_if<JsonResult>(&result);
        if (!json) return "<not JSON>";
        std::string out;
        json::Writer writer(out);
        json->emit(writer);
        return out;
    }

    // A suite whose steps record themselves in `log_` and behave as told.
    Suite Scripted(Step before, Step test, Step after) {
        Suite suite;
        suite.name = "Scripted";
        // The step lambdas capture this, so the suite must not outlive the fixture. The before
        // message holds <, > and & to exercise escaping in ErrorHTML.
        suite.before = [this, before](const TestEnv&) {
            log_.push_back("Before");
            Perform(before, "before <broke> & stopped");
        };
        suite.after = [this, after](const TestEnv&) {
            log_.push_back("After");
            Perform(after, "after broke");
        };
        suite.tests.push_back({"TheTest", [this, test](const TestEnv& env) {
                                   log_.push_back("Test");
                                   // Keeps the TestEnv the runner passed so later checks can read
                                   // host_port and tls.
                                   seen_env_ = env;
                                   Perform(test, "Status: (expected) 200 != 500 (actual)");
                               }});
        return suite;
    }

    startup::Environment env_;
    AppState app_{env_};
    http::Request request_;
    std::optional<Context> cx_;
    std::vector<std::string> log_;
    TestEnv seen_env_;
};

TEST_F(TestRunnerTest, UnknownPairAnswersNotFound) {
    app_.suites.push_back(Scripted(Step::kPass, Step::kPass, Step::kPass));
    // A miss on either name, including both names empty, answers 404 before any step runs, so log_
    // stays empty.
    const std::pair<std::string, std::string> rows[] = {
        {"Nope", "TheTest"},
        {"Scripted", "Nope"},
        {"", ""},
    };
    for (const auto& [suite, test] : rows) {
        SCOPED_TRACE(suite + "." + test);
        const Result result = Call("Run", {{"suite", suite}, {"test", test}});
        const auto* error = std::get_if<ErrorResult>(&result);
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(error->error.status, 404);
        EXPECT_EQ(error->error.description, "Test " + suite + "." + test + " does not exist");
    }
    EXPECT_TRUE(log_.empty());
}

TEST_F(TestRunnerTest, RunsBeforeTestAfterAndReportsTheOutcome) {
    struct Row {
        Step before, test, after;
        std::vector<std::string> steps;
        bool passed;
        std::string summary;
        std::string html;
    };
    // A fault in after leaves a passing result passing, and after still runs when the test fails
    // or faults. When before fails or faults, the test is skipped, after still runs, and the
    // message names "Before of" the suite. ErrorSummary holds the raw message of the first error,
    // and ErrorHTML holds the labeled message with <, > and & written as entities.
    const Row rows[] = {
        {Step::kPass, Step::kPass, Step::kPass, {"Before", "Test", "After"}, true, "", ""},
        {Step::kPass, Step::kPass, Step::kFault, {"Before", "Test", "After"}, true, "", ""},
        {Step::kPass, Step::kFail, Step::kPass, {"Before", "Test", "After"}, false,
         "Status: (expected) 200 != 500 (actual)",
         "Scripted.TheTest failed:\nStatus: (expected) 200 != 500 (actual)"},
        {Step::kPass, Step::kFault, Step::kPass, {"Before", "Test", "After"}, false,
         "Status: (expected) 200 != 500 (actual)",
         "Scripted.TheTest raised an unexpected exception:\nStatus: (expected) 200 != 500 (actual)"},
        {Step::kFail, Step::kPass, Step::kPass, {"Before", "After"}, false, "before <broke> & stopped",
         "Before of Scripted failed:\nbefore &lt;broke&gt; &amp; stopped"},
        {Step::kFault, Step::kPass, Step::kFault, {"Before", "After"}, false, "before <broke> & stopped",
         "Before of Scripted raised an unexpected exception:\nbefore &lt;broke&gt; &amp; stopped"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::Message() << "before=" << int(row.before) << " test=" << int(row.test)
                                          << " after=" << int(row.after));
        // Each row gets a fresh suite list and an empty log, so steps from an earlier row cannot
        // leak into the next.
        app_.suites = {Scripted(row.before, row.test, row.after)};
        log_.clear();
        const std::string text = JsonText(Call("Run", {{"suite", "Scripted"}, {"test", "TheTest"}}));
        EXPECT_EQ(log_, row.steps);
        const auto answer = nlohmann::json::parse(text);
        EXPECT_EQ(answer, (nlohmann::json{{"Name", "TheTest"},
                                          {"Passed", row.passed},
                                          {"ErrorSummary", row.summary},
                                          {"ErrorHTML", row.html}}));
        EXPECT_EQ(text.find("\"Name\""), 1u);  // the written order, which the parsed object does not keep
    }
}

TEST_F(TestRunnerTest, NamesMatchWithoutRegardToCaseAndTheEnvironmentIsTheService) {
    app_.suites = {Scripted(Step::kPass, Step::kPass, Step::kPass)};
    // The TestEnv given to tests takes host_port from listen_address and tls from the http_ssl
    // setting.
    app_.listen_address = "127.0.0.1:4321";
    env_.settings.http_ssl = true;
    // Names match without regard to case, but the reported Name keeps the registered spelling.
    const std::string text = JsonText(Call("Run", {{"suite", "scripted"}, {"test", "THETEST"}}));
    EXPECT_EQ(text, R"({"Name":"TheTest","Passed":true,"ErrorSummary":"","ErrorHTML":""})");
    EXPECT_EQ(seen_env_.host_port, "127.0.0.1:4321");
    EXPECT_TRUE(seen_env_.tls);
}

TEST_F(TestRunnerTest, ListGivesEverySuiteWithItsTests) {
    struct Row {
        std::vector<Suite> suites;
        std::string json;
    };
    // Suite is built as name, before, after, tests. The null callables never run, because List
    // only reads names.
    Suite two{"Two", nullptr, nullptr, {{"A", nullptr}, {"B", nullptr}}};
    Suite empty{"Empty", nullptr, nullptr, {}};
    const Row rows[] = {
        {{}, "[]"},
        {{empty}, R"([{"Name":"Empty","Tests":[]}])"},
        {{two, empty}, R"([{"Name":"Two","Tests":[{"Name":"A"},{"Name":"B"}]},{"Name":"Empty","Tests":[]}])"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.json);
        app_.suites = row.suites;
        EXPECT_EQ(JsonText(Call("List")), row.json);
    }
}

TEST_F(TestRunnerTest, IndexPageHandsTheSuitesOverAsTestSuites) {
    app_.suites = {Suite{"Two", nullptr, nullptr, {{"A", nullptr}}}};
    // For the request path /x/@tests/, testsUrl comes out as /x/@tests: the trailing slash is
    // dropped and the leading part is kept.
    const Result result = Call("Index", {}, "/x/@tests/");
    const auto* page = std::get_if<PageResult>(&result);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->template_name.empty());
    const auto* suites = std::get_if<ViewValue::List>(&cx_->view.at("testSuites").value());
    ASSERT_NE(suites, nullptr);
    ASSERT_EQ(suites->size(), 1u);
    const auto& suite = std::get<ViewValue::Object>((*suites)[0].value());
    EXPECT_EQ(std::get<std::string>(suite.at("Name").value()), "Two");
    // Each test entry carries its suite's name as Suite, beside its own Name.
    const auto& test = std::get<ViewValue::Object>(std::get<ViewValue::List>(suite.at("Tests").value())[0].value());
    EXPECT_EQ(std::get<std::string>(test.at("Name").value()), "A");
    EXPECT_EQ(std::get<std::string>(test.at("Suite").value()), "Two");
    EXPECT_EQ(std::get<std::string>(cx_->view.at("testsUrl").value()), "/x/@tests");
}

TEST_F(TestRunnerTest, SuitePageFindsTheSuiteWithoutRegardToCase) {
    app_.suites = {Suite{"AppTest", nullptr, nullptr, {{"A", nullptr}}}};
    struct Row {
        std::string name;
        bool found;
    };
    const Row rows[] = {{"AppTest", true}, {"apptest", true}, {"Other", false}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // For the suite page at /@tests/<name>, testsUrl comes out as /@tests.
        const Result result = Call("Suite", {{"suite", row.name}}, "/@tests/" + row.name);
        if (!row.found) {
            const auto* error = std::get_if<ErrorResult>(&result);
            ASSERT_NE(error, nullptr);
            EXPECT_EQ(error->error.status, 404);
            continue;
        }
        ASSERT_TRUE(std::holds_alternative<PageResult>(result));
        const auto& suite = std::get<ViewValue::Object>(cx_->view.at("suite").value());
        EXPECT_EQ(std::get<std::string>(suite.at("Name").value()), "AppTest");
        EXPECT_EQ(std::get<std::string>(cx_->view.at("testsUrl").value()), "/@tests");
    }
}

TEST(AnnounceTestRunner, LogsOnlyWhenTheModuleIsEnabled) {
    struct Row {
        bool enabled;
        bool announced;
    };
    const Row rows[] = {{true, true}, {false, false}};
    // Each row logs to its own file in a per-process directory, so one row's output cannot satisfy
    // the next row's check.
    const auto dir = std::filesystem::temp_directory_path() / ("announce_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    int n = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.enabled);
        const auto file = dir / ("app" + std::to_string(n++) + ".log");
        // Sends info output to this row's file.
        log::Configure(config::Config(config::ConfFile::Parse("log.info.output = " + file.string() + "\n"), ""), dir);
        startup::Environment env;
        // The module counts as enabled when env.modules holds an entry named testrunner.
        if (row.enabled) env.modules.push_back({"testrunner", "modules/testrunner", dir});
        AppState app(env);
        AnnounceTestRunner(app);
        // Flushing first makes buffered lines reach the file before it is read.
        log::Flush();
        std::stringstream content;
        content << std::ifstream(file).rdbuf();
        EXPECT_EQ(content.str().find("Go to /@tests to run the tests.") != std::string::npos, row.announced);
    }
    // Restores bootstrap logging so later tests do not write into the directory about to be
    // removed.
    log::ConfigureBootstrap();
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace mvc::modules
