#pragma once

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <sys/types.h>

namespace testing_support {

/// The quiz-server binary built beside the tests.
std::string ServerBinary();

/// A child process whose standard output and error go to files, so tests can read them while
/// it runs. The process is killed when the object dies.
class Process {
public:
    /// Starts `program` with `args`; `env` entries are added to (or replace) the environment.
    Process(const std::string& program, const std::vector<std::string>& args,
            const std::map<std::string, std::string>& env = {});
    ~Process();
    Process(const Process&) = delete;
    Process& operator=(const Process&) = delete;

    /// Sends a signal.
    void Signal(int signal) const;
    /// Waits for the exit status; nullopt on time-out (the process keeps running).
    std::optional<int> Wait(std::chrono::milliseconds timeout);
    /// Waits until standard output contains `text`; false when the process ended or time ran out.
    bool WaitForOutput(const std::string& text, std::chrono::milliseconds timeout);

    std::string Stdout() const;
    std::string Stderr() const;
    bool Running();

private:
    pid_t pid_ = -1;
    std::optional<int> status_;
    std::filesystem::path dir_;
};

/// Runs a program to its end (bounded by `timeout`) and returns its exit status and output.
struct Finished {
    int status = -1;
    std::string out, err;
};
Finished RunToEnd(const std::vector<std::string>& args, std::chrono::milliseconds timeout,
                  const std::map<std::string, std::string>& env = {});

/// A deployment tree in a temporary directory: <root>/framework and <root>/quiz (import path
/// "quiz"), removed with the object.
class TempDeployment {
public:
    TempDeployment();
    ~TempDeployment();
    const std::filesystem::path& Root() const { return root_; }
    std::filesystem::path Base() const { return root_ / "quiz"; }
    /// Writes a file relative to the root, creating directories.
    void Write(const std::string& relative, const std::string& content) const;
    /// Copies the sample deployment (deploy/: framework, modules, quiz) into this tree, then sets
    /// `overrides` in its app.conf: every line of such a key is dropped and the key is set once
    /// before the first section.
    void CopySample(const std::map<std::string, std::string>& overrides = {}) const;
    /// The options that point quiz-server at this tree.
    std::vector<std::string> Options(const std::string& run_mode = "") const;

private:
    std::filesystem::path root_;
};

/// A quiz-server started on a deployment, ready once its listen line is out.
class RunningServer {
public:
    /// Starts the server and waits for its listen line. A deployment that sets `http.port = 0` and
    /// `http.addr = 127.0.0.1` gets a free port from the system.
    RunningServer(const TempDeployment& deployment, const std::string& run_mode = "",
                  std::vector<std::string> extra = {}, const std::map<std::string, std::string>& env = {});
    Process& process() { return process_; }
    /// The listened port, from the listen line.
    int Port() const { return port_; }
    bool Started() const { return port_ > 0; }

private:
    Process process_;
    int port_ = 0;
};

}  // namespace testing_support
