/*
 * Runs the server binary in throwaway deployments and checks how it starts and stops:
 * configuration and deployment files that fail to load, a port already held, help and bad flags,
 * the listen announcement, a unix socket, and graceful stops. Each case writes the framework and
 * quiz app.conf into a TempDeployment and builds its arguments from the deployment's Options()
 * with ServerBinary() in front. It then either runs the process to its end with RunToEnd or keeps
 * it running with RunningServer and sends it signals. SendPartial and ReadAll drive raw sockets
 * for the graceful-stop cases, which leave a request half sent when the signal arrives.
 */
#include <csignal>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/http_client.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::RunningServer;
using testing_support::TempDeployment;

// Critical lines go to standard error in every deployment below, as in the sample one.
constexpr const char* kFrameworkConf = "log.crit.output = stderr\nlog.error.output = stderr\nlog.warn.output = stderr\n";
// Loopback address and port 0, so the server listens on a free port of its own and no two runs
// compete for one.
constexpr const char* kEphemeral = "http.addr = 127.0.0.1\nhttp.port = 0\n";

// One startup that must fail: app_conf is the whole quiz app.conf, run_mode is handed to Options()
// as it stands, and expected is a piece of text that standard error must contain.
struct FailureRow {
    const char* name;
    std::string app_conf;
    std::string run_mode;
    std::string expected;
};

// Every row must exit with status 1. Rows whose message goes on with a system error text, such as
// "Failed to listen:", match only the fixed start of it.
TEST(StartupFailure, EndsWithStatusOneAndTheMessage) {
    const FailureRow rows[] = {
        {"unparsable app.conf", "http.port = 1\noops\n", "", "Failed to load app.conf: could not parse line #2: oops"},
        {"missing run mode", "http.port = 1\n[dev]\nmode.dev = true\n", "prod", "app.conf: Run mode not found: prod"},
        {"ssl without certificate", "http.ssl = true\n", "", "No http.sslcert provided."},
        {"ssl without key", "http.ssl = true\nhttp.sslcert = cert.pem\n", "", "No http.sslkey provided."},
        {"ssl on a unix socket", "http.ssl = true\nhttp.sslcert = c\nhttp.sslkey = k\nhttp.port = 0\nhttp.addr = unix:/tmp/q.sock\n",
         "", "SSL is only supported for TCP sockets. Specify a port to listen on."},
        {"unreadable certificate", std::string(kEphemeral) + "http.ssl = true\nhttp.sslcert = /nonexistent/c.pem\nhttp.sslkey = /nonexistent/k.pem\n",
         "", "Failed to listen:"},
        {"malformed session lifetime", std::string(kEphemeral) + "session.expires = forever\n", "", "session.expires"},
        {"unknown network", "http.port = 0\nhttp.addr = carrier-pigeon:roof\n", "", "Failed to listen:"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // A fresh deployment for each row, so that the files written for one row never reach the
        // next.
        TempDeployment deployment;
        deployment.Write("framework/conf/app.conf", kFrameworkConf);
        deployment.Write("quiz/conf/app.conf", row.app_conf);
        auto args = deployment.Options(row.run_mode);
        // The binary path goes first so that args forms a whole command line: program, then
        // options.
        args.insert(args.begin(), testing_support::ServerBinary());
        auto finished = testing_support::RunToEnd(args, 10s);
        EXPECT_EQ(finished.status, 1);
        EXPECT_NE(finished.err.find(row.expected), std::string::npos) << finished.err;
    }
}

// Here app.conf is valid and only one other file of the deployment is replaced or deleted, so the
// failure comes from that file alone.
TEST(StartupFailure, DeploymentFilesThatDoNotLoad) {
    struct Row {
        const char* name;
        const char* file;
        const char* content;  // nullptr: remove the file
        const char* expected;
    } rows[] = {
        {"routes file missing", "quiz/conf/routes", nullptr, "Failed to load routes file"},
        {"route to an unknown action", "quiz/conf/routes", "GET / Nobody.Home\n", "Route validation error"},
        {"route path without slash", "quiz/conf/routes", "GET home App.Index\n", "Route validation error"},
        {"content types unparsable", "framework/conf/mime-types.conf", "html = text/html\nnonsense\n",
         "Failed to load mime type config: could not parse line #2: nonsense"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        TempDeployment deployment;
        deployment.Write("framework/conf/app.conf", kFrameworkConf);
        deployment.Write("quiz/conf/app.conf", kEphemeral);
        if (row.content) {
            deployment.Write(row.file, row.content);
        } else {
            // A null content means the file is deleted under the deployment root, so the server
            // finds no routes file at all.
            std::filesystem::remove(deployment.Root() / row.file);
        }
        auto args = deployment.Options();
        args.insert(args.begin(), testing_support::ServerBinary());
        auto finished = testing_support::RunToEnd(args, 10s);
        EXPECT_EQ(finished.status, 1);
        EXPECT_NE(finished.err.find(row.expected), std::string::npos) << finished.err;
        // "Listening on" must be absent: these files are loaded and checked before the server
        // opens its socket.
        EXPECT_EQ(finished.out.find("Listening on"), std::string::npos) << "never listens";
    }
}

TEST(StartupFailure, PortAlreadyInUse) {
    // Binds port 0 on loopback and listens, so the kernel hands out a free port that this socket
    // then holds for the whole test.
    int holder = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    ASSERT_EQ(bind(holder, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(holder, 1), 0);
    socklen_t size = sizeof address;
    // Reads back the port the kernel chose, since the bind asked for port 0.
    getsockname(holder, reinterpret_cast<sockaddr*>(&address), &size);
    const int port = ntohs(address.sin_port);

    TempDeployment deployment;
    deployment.Write("framework/conf/app.conf", kFrameworkConf);
    // This app.conf sets only the address, so the port comes from the -port flag added below.
    deployment.Write("quiz/conf/app.conf", "http.addr = 127.0.0.1\n");
    auto args = deployment.Options();
    args.insert(args.begin(), testing_support::ServerBinary());
    args.insert(args.end(), {"-port", std::to_string(port)});
    auto finished = testing_support::RunToEnd(args, 10s);
    // The holder is closed only after the server has exited, so the port stays taken for the whole
    // run.
    close(holder);
    EXPECT_EQ(finished.status, 1);
    EXPECT_NE(finished.err.find("Failed to listen:"), std::string::npos) << finished.err;
}

// Help exits with 0 and writes to standard output; bad flags exit with 2 and write to standard
// error. An empty in_out or in_err always matches, since find("") returns 0.
TEST(CommandLine, HelpAndBadOptions) {
    struct Row {
        std::vector<std::string> args;
        int status;
        std::string in_out, in_err;
    } rows[] = {
        {{"-h"}, 0, "-runMode string", ""},
        {{"--help"}, 0, "-srcPath string", ""},
        {{"-bogus"}, 2, "", "flag provided but not defined: -bogus"},
        {{"-port", "eighty"}, 2, "", "invalid value \"eighty\" for flag -port"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.args.front());
        auto args = row.args;
        args.insert(args.begin(), testing_support::ServerBinary());
        auto finished = testing_support::RunToEnd(args, 10s);
        EXPECT_EQ(finished.status, row.status);
        EXPECT_NE(finished.out.find(row.in_out), std::string::npos) << finished.out;
        EXPECT_NE(finished.err.find(row.in_err), std::string::npos) << finished.err;
    }
}

TEST(Startup, AnnouncesTheListenAddressAndStopsOnInterrupt) {
    TempDeployment deployment;
    // Info lines are sent to standard output here so that the "Listening on" and stop messages can
    // be checked there.
    deployment.Write("framework/conf/app.conf", std::string(kFrameworkConf) + "log.info.output = stdout\n");
    deployment.Write("quiz/conf/app.conf", kEphemeral);
    RunningServer server(deployment);
    ASSERT_TRUE(server.Started()) << server.process().Stdout() << server.process().Stderr();
    EXPECT_NE(server.process().Stdout().find("Listening on 127.0.0.1:"), std::string::npos);

    // SIGINT starts the graceful stop, and the process must then end by itself with status 0 and
    // write its stop messages.
    server.process().Signal(SIGINT);
    auto status = server.process().Wait(10s);
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, 0);
    const auto out = server.process().Stdout();
    const auto err = server.process().Stderr();
    EXPECT_NE(out.find("Received quit singal Please wait ... "), std::string::npos) << out;
    EXPECT_NE(out.find("Stopped listening on 127.0.0.1:"), std::string::npos) << out;
    EXPECT_NE(err.find("Server exiting: "), std::string::npos) << err;
    EXPECT_NE(err.find("\n\nQuiz server stopped normally.\n\n"), std::string::npos) << err;
}

// Port 0 with a "unix:" address makes the server listen on a socket file at that path. The
// announcement names the path, and SIGTERM ends the process with 0.
TEST(Startup, UnixSocketWhenThePortIsZero) {
    TempDeployment deployment;
    deployment.Write("framework/conf/app.conf", kFrameworkConf);
    const auto socket_path = (deployment.Root() / "quiz.sock").string();
    deployment.Write("quiz/conf/app.conf", "http.port = 0\nhttp.addr = unix:" + socket_path + "\n");
    testing_support::Process process(testing_support::ServerBinary(), deployment.Options());
    ASSERT_TRUE(process.WaitForOutput("Listening on " + socket_path, 10s)) << process.Stderr();
    EXPECT_TRUE(std::filesystem::is_socket(socket_path));
    process.Signal(SIGTERM);
    EXPECT_EQ(process.Wait(10s), 0);
}

// Opens a connection and sends the start of a request, leaving it unfinished.
int SendPartial(int port, const std::string& text) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // EXPECT rather than ASSERT, because the function returns a value: a failure is recorded and
    // the descriptor is still returned.
    EXPECT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE that
    // would end the test process.
    EXPECT_EQ(send(fd, text.data(), text.size(), MSG_NOSIGNAL), static_cast<ssize_t>(text.size()));
    return fd;
}

// Reads until the peer closes or a read fails. It has no timeout, so it returns only once the
// server closes the connection.
std::string ReadAll(int fd) {
    std::string received;
    char buffer[4096];
    while (true) {
        auto n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    return received;
}

// The request promises 10 body bytes and sends 5. After SIGINT the process must still be running
// 300 ms later; the last 5 bytes then finish the request, which gets exactly one reply before the
// process exits with 0.
TEST(GracefulStop, RequestInFlightFinishesBeforeTheProcessEnds) {
    TempDeployment deployment;
    deployment.Write("framework/conf/app.conf", kFrameworkConf);
    // A cancel timeout far longer than the test, so the stop waits for the request rather than
    // giving up on it.
    deployment.Write("quiz/conf/app.conf", std::string(kEphemeral) + "app.cancel.timeout = 20\n");
    RunningServer server(deployment);
    ASSERT_TRUE(server.Started());

    int fd = SendPartial(server.Port(), "POST /slow HTTP/1.1\r\nHost: x\r\nContent-Length: 10\r\n\r\n12345");
    std::this_thread::sleep_for(200ms);
    server.process().Signal(SIGINT);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(server.process().Running()) << "stopped before the request in flight was answered";

    send(fd, "67890", 5, MSG_NOSIGNAL);
    auto replies = testing_support::ParseReplies(ReadAll(fd));
    close(fd);
    ASSERT_EQ(replies.size(), 1u);
    // Only that a status line was parsed is checked, not which status the server chose.
    EXPECT_NE(replies[0].status, 0);
    EXPECT_EQ(server.process().Wait(10s), 0);
}

// A keep-alive connection that has been answered and left idle must not delay the stop: with a
// cancel timeout of 30 the process must still end within 5 s, and recv returning 0 shows that the
// server closed the connection.
TEST(GracefulStop, IdleKeepAliveConnectionsDoNotHoldTheStop) {
    TempDeployment deployment;
    deployment.Write("framework/conf/app.conf", kFrameworkConf);
    deployment.Write("quiz/conf/app.conf", std::string(kEphemeral) + "app.cancel.timeout = 30\n");
    RunningServer server(deployment);
    ASSERT_TRUE(server.Started());

    int fd = SendPartial(server.Port(), "GET / HTTP/1.1\r\nHost: x\r\n\r\n");
    char buffer[4096];
    ASSERT_GT(recv(fd, buffer, sizeof buffer, 0), 0);  // answered; the connection stays open

    const auto started = std::chrono::steady_clock::now();
    server.process().Signal(SIGTERM);
    EXPECT_EQ(server.process().Wait(10s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    EXPECT_EQ(recv(fd, buffer, sizeof buffer, 0), 0) << "the idle connection was closed";
    close(fd);
}

TEST(GracefulStop, GivesUpOnUnfinishedRequestsAfterTheCancelTimeout) {
    TempDeployment deployment;
    deployment.Write("framework/conf/app.conf", kFrameworkConf);
    deployment.Write("quiz/conf/app.conf", std::string(kEphemeral) + "app.cancel.timeout = 1\n");
    RunningServer server(deployment);
    ASSERT_TRUE(server.Started());

    // Only 3 of the 100 promised body bytes are sent and the rest never follow, so the request
    // never finishes. With app.cancel.timeout = 1 the process must still exit with 0 within 8 s.
    int fd = SendPartial(server.Port(), "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
    std::this_thread::sleep_for(200ms);
    server.process().Signal(SIGINT);
    EXPECT_EQ(server.process().Wait(8s), 0);
    close(fd);
}

}  // namespace
