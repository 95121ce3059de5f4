#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/http_client.hpp"
#include "tests/support/process.hpp"

namespace sample_server {

using Headers = std::vector<std::pair<std::string, std::string>>;
using Overrides = std::map<std::string, std::string>;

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

/// quiz-server running on a copy of the sample deployment (deploy/) in a temporary tree.
class SampleServer {
public:
    /// Copies the sample with SampleSettings(extra), lets `edit` change the copy, then starts the
    /// server in `run_mode` and waits for its listen line.
    explicit SampleServer(const Overrides& extra = {}, const std::string& run_mode = "dev",
                          const std::function<void(const testing_support::TempDeployment&)>& edit = {}) {
        deployment_.CopySample(SampleSettings(extra));
        if (edit) edit(deployment_);
        server_ = std::make_unique<testing_support::RunningServer>(deployment_, run_mode);
    }

    bool Started() const { return server_->Started(); }
    int Port() const { return server_->Port(); }
    const testing_support::TempDeployment& Deployment() const { return deployment_; }
    std::string Stdout() const { return server_->process().Stdout(); }
    std::string Stderr() const { return server_->process().Stderr(); }
    /// Waits until the server's standard output holds `text`.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) const {
        return server_->process().WaitForOutput(text, timeout);
    }

    testing_support::HttpReply Send(const std::string& method, const std::string& target,
                                    const Headers& headers = {}, const std::string& body = "") const {
        return testing_support::Request(Port(), method, target, headers, body);
    }
    testing_support::HttpReply Get(const std::string& target, const Headers& headers = {}) const {
        return Send("GET", target, headers);
    }

private:
    testing_support::TempDeployment deployment_;
    std::unique_ptr<testing_support::RunningServer> server_;
};

/// The headers of a reply as "name: value" lines, for failure messages.
inline std::string Describe(const testing_support::HttpReply& reply) {
    std::string text = "status " + std::to_string(reply.status) + "\n";
    for (const auto& [name, value] : reply.headers) text += name + ": " + value + "\n";
    return text + "\n" + reply.body.substr(0, 400);
}

}  // namespace sample_server
