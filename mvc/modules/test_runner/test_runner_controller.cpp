/*
 * Lists the registered test suites and runs single tests on request. Index and Suite render views
 * of the suites with a base URL from TestsUrl, and List writes the suites as JSON. Run finds the
 * suite and test by case-insensitive name and runs Before, the test and After through Attempt, so
 * no exception escapes. It then writes the outcome as JSON, with the detail HTML-escaped.
 */
#include "mvc/modules/test_runner/test_runner_controller.hpp"

#include <exception>
#include <optional>
#include <string_view>

#include "mvc/app_state.hpp"
#include "mvc/log/log.hpp"
#include "mvc/startup/environment.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::modules {
namespace {

using testing::TestEnv;
using SuiteDesc = testing::Suite;
using TestDesc = testing::Suite::Test;

const SuiteDesc* FindSuite(const AppState& app, std::string_view name) {
    for (const auto& suite : app.suites) {
        // The comparison ignores case, and the first match wins when two suite names differ only
        // in case.
        if (ascii::EqualsIgnoreCase(suite.name, name)) return &suite;
    }
    return nullptr;
}

const TestDesc* FindTest(const SuiteDesc& suite, std::string_view name) {
    for (const auto& test : suite.tests) {
        if (ascii::EqualsIgnoreCase(test.name, name)) return &test;
    }
    return nullptr;
}

ViewValue SuiteView(const SuiteDesc& suite) {
    ViewValue::List tests;
    for (const auto& test : suite.tests) tests.push_back(ViewValue::Object{{"Name", test.name}, {"Suite", suite.name}});
    return ViewValue::Object{{"Name", suite.name}, {"Tests", std::move(tests)}};
}

// The request path without its trailing "/" and, below the Index page, without the
// `levels_below_index` last segments.
std::string TestsUrl(const http::Request& request, int levels_below_index) {
    std::string url = request.raw_path.empty() ? request.path : request.raw_path;
    while (!url.empty() && url.back() == '/') url.pop_back();
    for (int level = 0; level < levels_below_index; ++level) {
        const auto slash = url.rfind('/');
        // Strips one segment per level: "/@tests/Foo/" with one level becomes "/@tests". A path
        // with no slash becomes empty.
        url.erase(slash == std::string::npos ? 0 : slash);
    }
    return url;
}

std::string EscapeHtml(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
            case '&': escaped += "&amp;"; break;
            case '<': escaped += "&lt;"; break;
            case '>': escaped += "&gt;"; break;
            // Quotes become numeric references, so the text can sit inside attribute values quoted
            // either way.
            case '"': escaped += "&#34;"; break;
            case '\'': escaped += "&#39;"; break;
            default: escaped += c;
        }
    }
    return escaped;
}

struct Fault {
    std::string message;
    bool expected = false;  ///< a TestFailure, as opposed to any other exception
};

// Runs one step and reports what escaped it. Every exception is caught here because a failing
// self-check must become an answer, never a fault of the request.
template <class Step>
std::optional<Fault> Attempt(Step&& step) {
    try {
        step();
        return std::nullopt;
    } catch (const testing::TestFailure& failure) {
        // A TestFailure is told apart from other exceptions only to word the detail differently.
        return Fault{failure.what(), true};
    } catch (const std::exception& e) {
        return Fault{e.what(), false};
    } catch (...) {
        return Fault{"unknown exception", false};
    }
}

struct Outcome {
    bool passed = true;
    std::string summary;
    std::string detail;
};

Outcome RunOne(const SuiteDesc& suite, const TestDesc& test, const TestEnv& env) {
    Outcome outcome;
    const auto record = [&](std::string_view step, const Fault& fault) {
        outcome.passed = false;
        outcome.summary = fault.message;
        outcome.detail = std::string(step) + (fault.expected ? " failed:\n" : " raised an unexpected exception:\n") +
                         fault.message;
    };
    // Attempt returns nullopt on success, so a suite with no Before counts the same as one whose
    // Before passed.
    auto before = suite.before ? Attempt([&] { suite.before(env); }) : std::nullopt;
    if (before) {
        // When Before fails, the test itself is not run, but After still is.
        record("Before of " + suite.name, *before);
    } else if (auto fault = Attempt([&] { test.run(env); })) {
        record(suite.name + "." + test.name, *fault);
    }
    if (suite.after) {
        if (auto after = Attempt([&] { suite.after(env); })) {
            // A failure in After is only logged; it leaves the outcome of the test as it was.
            log::App().warn("After of test suite {} failed: {}", suite.name, after->message);
        }
    }
    return outcome;
}

TestEnv EnvFor(const AppState& app) {
    // The test environment is built from the server's listen address and its SSL setting.
    return TestEnv{app.listen_address, app.env.settings.http_ssl};
}

}  // namespace

Result TestRunnerController::Index() {
    ViewValue::List suites;
    for (const auto& suite : Cx().app.suites) suites.push_back(SuiteView(suite));
    // Level 0 gives the Index page's own URL without its trailing slash.
    View()["testsUrl"] = TestsUrl(Cx().request, 0);
    View()["testSuites"] = std::move(suites);
    return Render();
}

Result TestRunnerController::Suite(std::string suite) {
    const auto* found = FindSuite(Cx().app, suite);
    if (!found) return NotFound("Test suite " + suite + " does not exist");
    // Suite lies one segment below Index, so one last segment is removed.
    View()["testsUrl"] = TestsUrl(Cx().request, 1);
    View()["suite"] = SuiteView(*found);
    return Render();
}

Result TestRunnerController::Run(std::string suite, std::string test) {
    const auto* found_suite = FindSuite(Cx().app, suite);
    const auto* found_test = found_suite ? FindTest(*found_suite, test) : nullptr;
    // An unknown suite and an unknown test within a known suite give the same 404.
    if (!found_test) return NotFound("Test " + suite + "." + test + " does not exist");

    const auto outcome = RunOne(*found_suite, *found_test, EnvFor(Cx().app));
    // The name and outcome are captured by value, so the callback does not depend on Run's locals.
    return Json([name = found_test->name, outcome](json::Writer& w) {
        w.BeginObject();
        w.Key("Name");
        w.String(name);
        w.Key("Passed");
        w.Bool(outcome.passed);
        w.Key("ErrorSummary");
        w.String(outcome.summary);
        w.Key("ErrorHTML");
        // Only the detail is escaped; the name and summary are written as plain JSON strings.
        w.String(EscapeHtml(outcome.detail));
        w.EndObject();
    });
}

Result TestRunnerController::List() {
    // The suites are captured by reference, so the app state must outlive the writing of the body.
    return Json([&suites = Cx().app.suites](json::Writer& w) {
        w.BeginArray();
        for (const auto& suite : suites) {
            w.BeginObject();
            w.Key("Name");
            w.String(suite.name);
            w.Key("Tests");
            w.BeginArray();
            for (const auto& test : suite.tests) {
                w.BeginObject();
                w.Key("Name");
                w.String(test.name);
                w.EndObject();
            }
            w.EndArray();
            w.EndObject();
        }
        w.EndArray();
    });
}

ControllerDesc DescribeTestRunner() {
    return {"TestRunner",
            {
                NonBlocking(Action("Index", &TestRunnerController::Index)),
                NonBlocking(Action("Suite", &TestRunnerController::Suite, {"suite"})),
                // Run waits for the service to answer its own request: on a worker.
                Action("Run", &TestRunnerController::Run, {"suite", "test"}),
                NonBlocking(Action("List", &TestRunnerController::List)),
            }};
}

void AnnounceTestRunner(const AppState& app) {
    // The hint is logged only when the testrunner module is enabled.
    if (app.env.Module("testrunner")) log::App().info("Go to /@tests to run the tests.");
}

}  // namespace mvc::modules
