#pragma once

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

namespace mvc::testing {

/// Raised by a self-check test that fails; `what()` is the summary.
struct TestFailure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// What a self-check test may use: the service's own address.
struct TestEnv {
    std::string host_port;  ///< where the running service listens, e.g. "127.0.0.1:9000"
    bool tls = false;
};

/// One registered self-check suite: Before, its tests, After.
struct Suite {
    std::string name;
    std::function<void(const TestEnv&)> before;
    std::function<void(const TestEnv&)> after;
    struct Test {
        std::string name;
        std::function<void(const TestEnv&)> run;
    };
    std::vector<Test> tests;
};

/// The suites known to the test runner, in registration order.
using SuiteRegistry = std::vector<Suite>;

}  // namespace mvc::testing
