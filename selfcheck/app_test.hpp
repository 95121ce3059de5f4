#pragma once

#include "mvc/testing/suite.hpp"

namespace selfcheck {

/// The self-check suite "AppTest", run through the test runner against the running service.
/// Before writes "Set up\n" and After "Tear down\n" to standard error. Its one test,
/// "TestThatIndexPageWorks", sends GET "/" to TestEnv::host_port (an address beginning with ":"
/// gets "127.0.0.1" in front; an address beginning with "/" is a local socket) over TLS when
/// TestEnv::tls, and fails with TestFailure unless the answer has status 200 and the Content-Type
/// "text/html; charset=utf-8". A service that cannot be reached, or does not answer within ten
/// seconds, is a fault (std::runtime_error), not a failure.
mvc::testing::Suite MakeAppTest();

}  // namespace selfcheck
