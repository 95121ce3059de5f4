#pragma once

#include <string>

#include "mvc/action/action_table.hpp"

namespace mvc {
struct AppState;
}

namespace mvc::modules {

/// Lists and runs the self-check suites registered in AppState::suites.
///
/// View values of the pages: "testSuites" (Index) is a list of suites and
/// "suite" (Suite) one suite; a suite is {Name, Tests}, a test {Name, Suite} (Suite: the name of
/// its suite). Both pages also get "testsUrl", the URL of the Index page as the request reached it
/// (so that links keep any prefix the deployment mounts the pages under).
///
/// JSON answers (compact or indented as the results writer decides):
///   List: [{"Name": "AppTest", "Tests": [{"Name": "TestThatIndexPageWorks"}]}]
///   Run:  {"Name": test, "Passed": bool, "ErrorSummary": text, "ErrorHTML": text}; for a passed test
///         both error members are "". ErrorSummary is the failure's message; ErrorHTML names the
///         step that failed (Before or the test) and the message, HTML-escaped, line ends kept.
class TestRunnerController : public Controller {
public:
    /// The page of every suite with its tests ("TestRunner/Index.<format>").
    Result Index();

    /// The page of the suite named `suite`, compared without regard to case; 404 when unknown.
    Result Suite(std::string suite);

    /// Runs one test: the suite's Before, then the test unless Before failed, then After in any
    /// case. The test passes when Before and the test complete without an exception; a failing
    /// After is only logged. Suite and test names are compared without regard to case. A pair that
    /// names no registered test answers 404 "Test <suite>.<test> does not exist".
    /// The test reaches the service at AppState::listen_address, over TLS when http.ssl is set.
    Result Run(std::string suite, std::string test);

    /// Every suite with its tests, as JSON.
    Result List();
};

/// The controller "TestRunner" with its four actions and their argument names.
ControllerDesc DescribeTestRunner();

/// Start hook: logs "Go to /@tests to run the tests." on the application log (info) when the
/// module "testrunner" is enabled.
void AnnounceTestRunner(const mvc::AppState& app);

}  // namespace mvc::modules
