/*
 * Starts the server binary from temporary deployments with different log settings, then reads what
 * reaches standard output, standard error and the log files under the deployment's base directory.
 * ServeOnce runs the common cycle: start, send one request that no route matches, send SIGTERM,
 * expect exit code 0, and return both captured streams. The LogFiles tests inspect files while the
 * process still runs. They poll with WaitForFileText until a deadline instead of reading once.
 */
#include <csignal>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "tests/support/http_client.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::RunningServer;
using testing_support::TempDeployment;

// Reads the whole file. When the file cannot be opened, the stream yields nothing and the result
// is an empty string.
std::string Read(const std::filesystem::path& path) {
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Starts, answers one request, stops; returns the deployment's base directory for inspection.
struct Served {
    // The process's captured standard output and standard error, read after it has exited.
    std::string out, err;
};
Served ServeOnce(const TempDeployment& deployment, const std::string& run_mode = "") {
    RunningServer server(deployment, run_mode);
    EXPECT_TRUE(server.Started()) << server.process().Stderr();
    // The request is skipped when start-up failed, but the test still reaches the exit check
    // below.
    if (server.Started()) testing_support::Request(server.Port(), "GET", "/nothing-here");
    server.process().Signal(SIGTERM);
    // SIGTERM must end the process with code 0 within ten seconds. The streams are read only
    // afterwards, so lines written while shutting down, such as the exit warning, are included.
    EXPECT_EQ(server.process().Wait(10s), 0);
    return {server.process().Stdout(), server.process().Stderr()};
}

TEST(Logging, DestinationsPerLevel) {
    TempDeployment deployment;
    // A relative destination is created under the deployment's base directory, stdout goes to the
    // captured stream, and off drops the level entirely.
    deployment.Write("quiz/conf/app.conf",
                     "http.addr = 127.0.0.1\nhttp.port = 0\n"
                     "log.info.output = log/info.log\n"
                     "log.warn.output = stdout\n"
                     "log.request.output = log/requests.json\n"
                     "log.error.output = off\n");
    auto served = ServeOnce(deployment);

    const auto info = Read(deployment.Base() / "log" / "info.log");
    EXPECT_NE(info.find("initialized"), std::string::npos) << info;
    // The info line was written to its file and nowhere else, even though warnings share the
    // process's stdout.
    EXPECT_EQ(served.out.find("initialized"), std::string::npos) << "info went to its file only";
    EXPECT_NE(served.out.find("Server exiting: "), std::string::npos) << "warnings on stdout";

    // One JSON object per line for a destination whose name ends in "json".
    const auto requests = Read(deployment.Base() / "log" / "requests.json");
    // This is fatal because front() on an empty string would be undefined.
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front(), '{');
    EXPECT_NE(requests.find("\"msg\":\"Request Stats"), std::string::npos) << requests;
    EXPECT_NE(requests.find("path=/nothing-here"), std::string::npos) << requests;
}

TEST(Logging, AllLevelsAtOnceAndLevelsWithoutDestination) {
    TempDeployment deployment;
    // log.all.output gives every level without its own key a destination. The info level's own off
    // setting wins over it.
    deployment.Write("quiz/conf/app.conf",
                     "http.addr = 127.0.0.1\nhttp.port = 0\nlog.all.output = stderr\nlog.info.output = off\n");
    auto served = ServeOnce(deployment);
    EXPECT_EQ(served.err.find("initialized"), std::string::npos) << "info has its own key: off";
    EXPECT_NE(served.err.find("Server exiting: "), std::string::npos) << "warn falls back to log.all.output";
    EXPECT_EQ(served.out.find("Request Stats"), std::string::npos) << "no request destination: not written";
}

TEST(Logging, TestModeKeepsOnlyErrorsOnStandardError) {
    TempDeployment deployment;
    deployment.Write("quiz/conf/app.conf",
                     "http.addr = 127.0.0.1\nhttp.port = 0\nlog.all.output = stdout\n[qa]\nmode.dev = false\n");
    // The run mode is passed as JSON with the test flag set, and the [qa] section turns dev mode
    // off for it. Even with log.all.output naming stdout, neither the info line nor the exit
    // warning may reach stdout.
    auto served = ServeOnce(deployment, R"({"mode":"qa","testModeFlag":true})");
    EXPECT_EQ(served.out.find("initialized"), std::string::npos) << served.out;
    EXPECT_EQ(served.out.find("Server exiting"), std::string::npos) << served.out;
}

TEST(Logging, SecretsNeverReachTheLog) {
    TempDeployment deployment;
    // The sample configuration is copied with these keys replaced. The database spec points at a
    // closed port so the first database request fails and is logged, and debug output is on so as
    // much as possible is written.
    deployment.CopySample({{"http.addr", "127.0.0.1"},
                           {"http.port", "0"},
                           {"app.secret", "sangat-rahasia-42"},
                           {"db.spec", "quiz:kata-sandi-99@tcp(127.0.0.1:1)/quiz?timeout=1s"},
                           {"log.all.output", "stdout"},
                           {"log.debug.output", "stdout"}});
    RunningServer server(deployment, "dev");
    ASSERT_TRUE(server.Started());
    testing_support::Request(server.Port(), "GET", "/api/jenis-soal");
    // Only the output matters here, so the exit code is not checked.
    server.process().Signal(SIGINT);
    server.process().Wait(10s);
    const auto all = server.process().Stdout() + server.process().Stderr();
    // This shows the failure was really logged, which makes the absence of both secrets below
    // meaningful.
    EXPECT_NE(all.find("Database failure"), std::string::npos) << all;
    EXPECT_EQ(all.find("sangat-rahasia-42"), std::string::npos);
    EXPECT_EQ(all.find("kata-sandi-99"), std::string::npos);
}

}  // namespace

namespace {

// Waits until the file holds `text`; false after `timeout`.
bool WaitForFileText(const std::filesystem::path& path, const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The whole file is read again every 20 ms until it holds the text or the deadline passes.
    while (std::chrono::steady_clock::now() < deadline) {
        if (Read(path).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

TEST(LogFiles, RequestLineReachesTheFileWhileServing) {
    TempDeployment deployment;
    deployment.Write("quiz/conf/app.conf",
                     "http.addr = 127.0.0.1\nhttp.port = 0\nlog.request.output = log/requests.log\n");
    RunningServer server(deployment);
    ASSERT_TRUE(server.Started()) << server.process().Stderr();
    testing_support::Request(server.Port(), "GET", "/first-request");
    // Within a second, with the server still running.
    EXPECT_TRUE(WaitForFileText(deployment.Base() / "log" / "requests.log", "path=/first-request", 1s))
        << Read(deployment.Base() / "log" / "requests.log");
    // Checked after the wait: the line must be in the file while the process is still running, not
    // flushed at shutdown.
    EXPECT_TRUE(server.process().Running());
}

TEST(LogFiles, SighupOpensMovedFilesAgain) {
    TempDeployment deployment;
    deployment.Write("quiz/conf/app.conf",
                     "http.addr = 127.0.0.1\nhttp.port = 0\nlog.request.output = log/requests.json\n"
                     "log.info.output = log/app.log\n");
    RunningServer server(deployment);
    ASSERT_TRUE(server.Started()) << server.process().Stderr();
    const auto dir = deployment.Base() / "log";
    testing_support::Request(server.Port(), "GET", "/before-rotation");
    // Waiting makes sure the first line is in the file before it is moved.
    ASSERT_TRUE(WaitForFileText(dir / "requests.json", "/before-rotation", 2s));

    // What logrotate does: move the files away, then signal.
    std::filesystem::rename(dir / "requests.json", dir / "requests.json.1");
    std::filesystem::rename(dir / "app.log", dir / "app.log.1");
    server.process().Signal(SIGHUP);
    // The reopen message is the sign that the signal was handled. It must appear in the newly
    // created app.log, not the renamed one.
    EXPECT_TRUE(WaitForFileText(dir / "app.log", "Log files opened again", 2s)) << server.process().Stderr();
    testing_support::Request(server.Port(), "GET", "/after-rotation");
    EXPECT_TRUE(WaitForFileText(dir / "requests.json", "/after-rotation", 2s));

    // Each line must be in exactly one file: the before-rotation line only in the old file, and
    // the after-rotation line only in the new one.
    const auto old_requests = Read(dir / "requests.json.1");
    EXPECT_NE(old_requests.find("/before-rotation"), std::string::npos);
    EXPECT_EQ(old_requests.find("/after-rotation"), std::string::npos);
    EXPECT_EQ(Read(dir / "requests.json").find("/before-rotation"), std::string::npos);
    // The reopened file still gets one JSON object per line, as its name requires.
    EXPECT_EQ(Read(dir / "requests.json").front(), '{');

    // The signal did not stop the server.
    EXPECT_TRUE(server.process().Running());
    server.process().Signal(SIGTERM);
    EXPECT_EQ(server.process().Wait(10s), 0);
}

}  // namespace
