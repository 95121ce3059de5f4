#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/server_with_db.hpp"

namespace sample_server {

using Headers = testing_support::Headers;
using Overrides = testing_support::Settings;

/// The key that signs session cookies in every sample server of these tests.
inline constexpr const char* kSecret = "test-secret";

/// The sample deployment's settings for tests: a free loopback port, a known session key and a
/// database address without "/", which the actions refuse at once ("Koneksi database gagal"), so
/// that no test waits on a database. `extra` adds or replaces keys.
inline Overrides SampleSettings(const Overrides& extra = {}) {
    Overrides settings{{"http.addr", "127.0.0.1"},
                       {"http.port", "0"},
                       {"app.secret", kSecret},
                       {"db.spec", "no-database"}};
    for (const auto& [key, value] : extra) settings.insert_or_assign(key, value);
    return settings;
}

/// quiz-server on a copy of the sample deployment with SampleSettings(extra), started in
/// `run_mode` after `edit` changed the copy.
class SampleServer : public testing_support::TestServer {
public:
    explicit SampleServer(const Overrides& extra = {}, const std::string& run_mode = "dev",
                          const std::function<void(const testing_support::TempDeployment&)>& edit = {})
        : TestServer({SampleSettings(extra), "", false, run_mode, edit}) {}
};

/// One sample server in dev mode for all the tests of a suite.
class SampleServerSuite : public ::testing::Test {
protected:
    static void SetUpTestSuite() { server_ = std::make_unique<SampleServer>(); }
    static void TearDownTestSuite() { server_.reset(); }
    void SetUp() override { ASSERT_TRUE(server_->Started()) << server_->Stderr(); }

    static inline std::unique_ptr<SampleServer> server_;
};

/// The headers of a reply as "name: value" lines, for failure messages.
inline std::string Describe(const testing_support::HttpReply& reply) {
    std::string text = "status " + std::to_string(reply.status) + "\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\n";
    return text + "\n" + reply.body.substr(0, 400);
}

}  // namespace sample_server
