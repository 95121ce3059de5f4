/*
 * Starts child processes for the tests and builds throwaway deployment trees to run the quiz
 * server on. Process forks a child whose input is /dev/null and whose standard output and error go
 * to files in its own temporary directory, so Stdout and Stderr can reread them at any time while
 * it runs. Running reaps the child without blocking and caches its exit code, and Wait and
 * WaitForOutput poll it every 10 ms. TempDeployment lays out and rewrites a tree under another
 * temporary directory, and RunningServer starts the server binary on that tree and reads the
 * listened port from its output.
 */
#include "tests/support/process.hpp"

#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <thread>

#include <csignal>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testing_support {
namespace {

// Picks a random name under the system temp directory and relies on create_directory returning
// false for a name already taken, so a collision just retries; after 100 taken names it throws.
std::filesystem::path MakeTempDir(const std::string& prefix) {
    std::random_device device;
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto dir = std::filesystem::temp_directory_path() / (prefix + std::to_string(device()));
        if (std::filesystem::create_directory(dir)) return dir;
    }
    throw std::runtime_error("cannot make a temporary directory");
}

// Reads in binary mode so the text comes back byte for byte as the child wrote it.
std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace

std::string ServerBinary() { return QUIZ_SERVER_BINARY; }

Process::Process(const std::string& program, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& env)
    : dir_(MakeTempDir("quiz-proc-")) {
    // Paths are computed in the parent before fork; the child only opens them.
    const auto out = (dir_ / "stdout").string();
    const auto err = (dir_ / "stderr").string();
    // If fork fails pid_ stays -1, which Running treats as not running, so Wait then returns
    // nullopt at once.
    pid_ = fork();
    if (pid_ == 0) {
        int out_fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int err_fd = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        int null_fd = open("/dev/null", O_RDONLY);
        // Standard input comes from /dev/null so the child never reads the test's own input.
        dup2(null_fd, 0);
        dup2(out_fd, 1);
        dup2(err_fd, 2);
        // The environment is changed only in the child, and existing values are overwritten.
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> argv;
        // argv[0] is the program path itself; the pointers stay valid because the strings live
        // until execv replaces the image.
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        // execv returns only on failure; _exit(127) ends the child without running the parent's
        // exit handlers, and the test sees status 127.
        execv(program.c_str(), argv.data());
        _exit(127);
    }
}

Process::~Process() {
    // Only a child not yet reaped is killed; SIGKILL cannot be caught, so the wait normally reaps
    // it before the directory goes.
    if (Running()) {
        kill(pid_, SIGKILL);
        Wait(std::chrono::seconds(5));
    }
    // The error_code overload keeps the destructor from throwing when removal fails.
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

void Process::Signal(int signal) const { kill(pid_, signal); }

bool Process::Running() {
    // Once the child is reaped its status is cached and waitpid is never called again for that
    // pid.
    if (status_ || pid_ <= 0) return false;
    int status = 0;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
        // Exit code, or 128 plus the signal number, so a child killed by SIGKILL (9) reports 137.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return false;
    }
    return true;
}

std::optional<int> Process::Wait(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (Running()) {
        // The deadline is checked only after Running, so a child that ends at the deadline still
        // reports its status.
        if (std::chrono::steady_clock::now() > deadline) return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return status_;
}

bool Process::WaitForOutput(const std::string& text, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < deadline) {
        if (Stdout().find(text) != std::string::npos) return true;
        // One more read after the child ended catches output written between the first read and
        // its exit.
        if (!Running()) return Stdout().find(text) != std::string::npos;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

std::string Process::Stdout() const { return ReadFile(dir_ / "stdout"); }
std::string Process::Stderr() const { return ReadFile(dir_ / "stderr"); }

Finished RunToEnd(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                  const std::map<std::string, std::string>& env) {
    // The first element is the program path and the rest are its arguments, so `args` must not be
    // empty.
    Process process(args.front(), std::vector<std::string>(args.begin() + 1, args.end()), env);
    Finished finished;
    auto status = process.Wait(timeout);
    // -1 marks a time-out; the Process destructor then kills the child after its output has been
    // read.
    finished.status = status ? *status : -1;
    finished.out = process.Stdout();
    finished.err = process.Stderr();
    return finished;
}

TempDeployment::TempDeployment() : root_(MakeTempDir("quiz-deploy-")) {
    std::filesystem::create_directories(root_ / "framework" / "conf");
    std::filesystem::create_directories(root_ / "quiz" / "conf");
    Write("quiz/conf/routes", "");
}

void TempDeployment::CopySample(const std::map<std::string, std::string>& overrides) const {
    const std::filesystem::path sample = std::filesystem::path(QUIZ_SOURCE_DIR) / "deploy";
    for (const char* part : {"framework", "modules", "quiz"}) {
        // Each part is removed first because a copy without an overwrite option fails on files
        // that already exist.
        std::filesystem::remove_all(root_ / part);
        std::filesystem::copy(sample / part, root_ / part, std::filesystem::copy_options::recursive);
    }
    std::istringstream conf(ReadFile(root_ / "quiz" / "conf" / "app.conf"));
    std::string rewritten;
    // Overridden keys go at the top, before any section header.
    for (const auto& [key, value] : overrides) rewritten += key + " = " + value + "\n";
    for (std::string line; std::getline(conf, line);) {
        bool overridden = false;
        for (const auto& [key, value] : overrides) {
            auto start = line.find_first_not_of(" \t");
            // A line matches when, after leading blanks, it starts with the key and the next
            // non-blank character is '=' or ':'; for key http.port, "  http.port: 9000" is dropped
            // while "http.portal = x" and "# http.port = 1" are kept.
            if (start != std::string::npos && line.compare(start, key.size(), key) == 0) {
                auto rest = line.find_first_not_of(" \t", start + key.size());
                overridden = rest != std::string::npos && (line[rest] == '=' || line[rest] == ':');
            }
            if (overridden) break;
        }
        if (!overridden) rewritten += line + "\n";
    }
    Write("quiz/conf/app.conf", rewritten);
}

TempDeployment::~TempDeployment() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

void TempDeployment::Write(const std::string& relative, const std::string& content) const {
    const auto path = root_ / relative;
    std::filesystem::create_directories(path.parent_path());
    // Parent directories are created first so any relative path can be written.
    std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> TempDeployment::Options(const std::string& run_mode) const {
    std::vector<std::string> options{"-srcPath", root_.string(), "-importPath", "quiz"};
    // An empty run mode leaves out -runMode, so the server picks its default.
    if (!run_mode.empty()) {
        options.push_back("-runMode");
        options.push_back(run_mode);
    }
    return options;
}

RunningServer::RunningServer(const TempDeployment& deployment, const std::string& run_mode,
                             std::vector<std::string> extra, const std::map<std::string, std::string>& env)
    : process_(ServerBinary(),
               [&] {
                   // The tree's options come first, then `extra`.
                   auto args = deployment.Options(run_mode);
                   args.insert(args.end(), extra.begin(), extra.end());
                   return args;
               }(),
               env) {
    // Waits up to 10 s for "...\n"; if it never comes, port_ stays 0 and Started() is false.
    if (!process_.WaitForOutput("...\n", std::chrono::seconds(10))) return;
    std::smatch match;
    const auto out = process_.Stdout();
    if (std::regex_search(out, match, std::regex("Listening on [^\\n]*:([0-9]+)"))) port_ = std::stoi(match[1]);
}

}  // namespace testing_support
