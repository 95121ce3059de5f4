#pragma once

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

/// quiz-server on a copy of the sample deployment, on a free loopback port, reaching the database
/// named by `dsn`; request and info logs off. `settings` adds or replaces app.conf keys and
/// `routes` is appended to the sample's routes file, or replaces it with `replace_routes`.
class ServerWithDb {
public:
    explicit ServerWithDb(const std::string& dsn, const std::map<std::string, std::string>& settings = {},
                          const std::string& routes = "", bool replace_routes = false);

    int Port() const { return server_->Port(); }
    bool Started() const { return server_->Started(); }

    /// One request; `content_type` is left out when empty.
    HttpReply Send(const std::string& method, const std::string& target, const std::string& content_type = "",
                   const std::string& body = "",
                   std::vector<std::pair<std::string, std::string>> headers = {}) const;
    HttpReply Get(const std::string& target) const { return Send("GET", target); }
    HttpReply PostForm(const std::string& target, const std::string& body,
                       std::vector<std::pair<std::string, std::string>> headers = {}) const {
        return Send("POST", target, kFormType, body, std::move(headers));
    }

private:
    TempDeployment deployment_;
    std::unique_ptr<RunningServer> server_;
};

/// A fresh scratch database for each test and a server on it; skips without a test database.
class DbServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        db_ = std::make_unique<ScratchDb>();
        server_ = std::make_unique<ServerWithDb>(db_->Dsn(), std::map<std::string, std::string>{}, ExtraRoutes());
        ASSERT_TRUE(server_->Started());
    }
    /// Routes added to the sample's own for the tests of a fixture.
    virtual std::string ExtraRoutes() const { return ""; }

    std::unique_ptr<ScratchDb> db_;
    std::unique_ptr<ServerWithDb> server_;
};

}  // namespace testing_support
