// Which thread answers a request: actions that reach the database run on a worker, so that a
// slow database never holds up the other connections of an I/O thread.

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/process/sample_server.hpp"

namespace {

using namespace std::chrono_literals;
using sample_server::Describe;
using sample_server::Overrides;
using sample_server::SampleServer;
using testing_support::HttpReply;

// A database server that takes connections and never says a word: a client waits for its
// greeting until the test lets it go.
class SilentDatabase {
public:
    SilentDatabase() {
        listener_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = 0;
        inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(listener_, 8) == 0 &&
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~SilentDatabase() {
        Release();
        close(listener_);
    }
    SilentDatabase(const SilentDatabase&) = delete;
    SilentDatabase& operator=(const SilentDatabase&) = delete;

    int Port() const { return port_; }

    /// Waits for a client to connect and keeps its connection open; false after `timeout`.
    bool AwaitClient(std::chrono::milliseconds timeout) {
        pollfd waiting{listener_, POLLIN, 0};
        if (poll(&waiting, 1, static_cast<int>(timeout.count())) <= 0) return false;
        const int client = accept(listener_, nullptr, nullptr);
        if (client < 0) return false;
        clients_.push_back(client);
        return true;
    }

    /// Closes the connections taken: their clients fail at once.
    void Release() {
        for (int client : clients_) close(client);
        clients_.clear();
    }

private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> clients_;
};

// The method rules (any letter case; POST with X-HTTP-Method-Override) lead these requests to
// GET /api/jenis-soal, a database action. While both wait on the database, a page request on each
// I/O thread's loop is still answered at once.
TEST(RequestThreads, DatabaseActionsRunOnWorkersWhateverTheMethodSpelling) {
    SilentDatabase database;
    ASSERT_NE(database.Port(), 0);
    const SampleServer server(Overrides{
        {"db.spec", "u:p@tcp(127.0.0.1:" + std::to_string(database.Port()) + ")/quiz?timeout=30s&readTimeout=30s"}});
    ASSERT_TRUE(server.Started()) << server.Stderr();

    const std::vector<std::function<HttpReply()>> database_requests = {
        [&server] { return server.Send("get", "/api/jenis-soal"); },
        [&server] { return server.Send("Get", "/api/jenis-soal"); },
        [&server] { return server.Send("POST", "/api/jenis-soal", "", "", {{"X-HTTP-Method-Override", "get"}}); },
    };
    std::vector<std::future<HttpReply>> waiting;
    for (const auto& send : database_requests) {
        waiting.push_back(std::async(std::launch::async, send));
        ASSERT_TRUE(database.AwaitClient(4s))
            << "request " << waiting.size() << " never reached the database: an I/O thread is held by an earlier one?";
    }

    // The server has one event loop per core, at least two, and hands new connections to them in
    // turn: these connections reach every loop, including those of the waiting requests.
    const unsigned connections = 2 * std::max(2u, std::thread::hardware_concurrency());
    for (unsigned i = 0; i < connections; ++i) {
        const auto started = std::chrono::steady_clock::now();
        const auto page = server.Get("/");
        EXPECT_EQ(page.status, 200) << "connection " << i << " waited behind the database\n" << Describe(page);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2s) << "connection " << i;
    }

    database.Release();
    for (auto& reply : waiting) {
        const auto answer = reply.get();
        EXPECT_EQ(answer.status, 200) << Describe(answer);
        EXPECT_EQ(answer.body, "Query gagal") << Describe(answer);
    }
}

}  // namespace
