#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/http_client.hpp"
#include "tests/support/process.hpp"
#include "tests/support/scratch_db.hpp"

namespace testing_support {

inline constexpr const char* kFormType = "application/x-www-form-urlencoded";
inline constexpr const char* kJsonType = "application/json";

using Headers = std::vector<std::pair<std::string, std::string>>;
using Settings = std::map<std::string, std::string>;

/// How a TestServer is set up.
struct ServerSetup {
    Settings settings;           ///< app.conf keys added or replaced
    std::string routes;          ///< appended to the sample's routes file...
    bool replace_routes = false;  ///< ...or replacing it
    std::string run_mode;        ///< "": the deployment's default
    std::function<void(const TempDeployment&)> edit;  ///< changes the copy before the start
};

/// quiz-server on a copy of the sample deployment (deploy/), on a free loopback port, set up as
/// `setup` says; the one way the tests start a server on the sample.
class TestServer {
public:
    explicit TestServer(const ServerSetup& setup);

    int Port() const { return server_->Port(); }
    bool Started() const { return server_->Started(); }
    const TempDeployment& Deployment() const { return deployment_; }
    std::string Stdout() const { return server_->process().Stdout(); }
    std::string Stderr() const { return server_->process().Stderr(); }
    /// Waits until the server's standard output holds `text`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
        return server_->process().WaitForOutput(text, timeout);
    }

    /// One request; `content_type` is left out when empty.
    HttpReply Send(const std::string& method, const std::string& target, const std::string& content_type = "",
                   const std::string& body = "", Headers headers = {}) const;
    HttpReply Get(const std::string& target, const Headers& headers = {}) const {
        return Send("GET", target, "", "", headers);
    }
    HttpReply PostForm(const std::string& target, const std::string& body, Headers headers = {}) const {
        return Send("POST", target, kFormType, body, std::move(headers));
    }

private:
    TempDeployment deployment_;
    std::unique_ptr<RunningServer> server_;
};

/// The sample server reaching the database named by `dsn`, with the request and info logs off.
/// `settings` adds or replaces app.conf keys and `routes` is appended to the sample's routes file,
/// or replaces it with `replace_routes`.
class ServerWithDb : public TestServer {
public:
    explicit ServerWithDb(const std::string& dsn, const Settings& settings = {}, const std::string& routes = "",
                          bool replace_routes = false);
};

/// A fresh scratch database for each test and a server on it; skips without a test database.
class DbServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        db_ = std::make_unique<ScratchDb>();
        server_ = std::make_unique<ServerWithDb>(db_->Dsn(), Settings{}, ExtraRoutes());
        ASSERT_TRUE(server_->Started());
    }
    /// Routes added to the sample's own for the tests of a fixture.
    virtual std::string ExtraRoutes() const { return ""; }

    std::unique_ptr<ScratchDb> db_;
    std::unique_ptr<ServerWithDb> server_;
};

}  // namespace testing_support
