/*
 * Routes log lines from four process-wide spdlog loggers to console and file destinations chosen
 * from configuration. The framework, app and server loggers share one RoutingSink and the request
 * logger uses another. Each RoutingSink holds, per level, a list of destination sinks that
 * Configure or ConfigureBootstrap replace as a whole, so loggers already handed out keep working.
 * Destinations come from SinkFor, which caches one sink per normalized path or console stream, so
 * every file has a single handle that ReopenFiles can swap after rotation. Apply also sets each
 * logger's level to its lowest routed level, so lower lines are dropped before formatting.
 */
#include "mvc/log/log.hpp"

#include <array>
#include <cerrno>
#include <cstdio>
#include <iostream>
#include <map>
#include <mutex>
#include <shared_mutex>
#include <utility>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include "mvc/config/conf_file.hpp"
#include "mvc/log/json_formatter.hpp"

namespace mvc::log {
namespace {

// "%*" is the message with control characters escaped: a request path or parameter value that
// holds a line feed cannot forge a log line of its own.
constexpr const char* kTextPattern = "%Y/%m/%d %H:%M:%S.%e %-5l %-9n %*";

class EscapedPayload final : public spdlog::custom_flag_formatter {
public:
    // Bytes 0x20 and up, except DEL, are copied as they are, so UTF-8 text passes through. Line
    // feed and carriage return become "\n" and "\r", and tab is kept. Any other byte becomes \x
    // and two hex digits: 0x1B gives "\x1b" and 0x7F gives "\x7f".
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        static constexpr char kHex[] = "0123456789abcdef";
        for (char c : msg.payload) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte >= 0x20 && byte != 0x7f) {
                dest.push_back(c);
            } else if (c == '\n') {
                dest.append(std::string_view("\\n"));
            } else if (c == '\r') {
                dest.append(std::string_view("\\r"));
            } else if (c == '\t') {
                dest.push_back('\t');
            } else {
                const char escaped[] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 0xF]};
                dest.append(escaped, escaped + 4);
            }
        }
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<EscapedPayload>(); }
};

std::unique_ptr<spdlog::formatter> TextFormatter() {
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    // The flag is registered before set_pattern compiles the pattern, so "%*" resolves to
    // EscapedPayload.
    formatter->add_flag<EscapedPayload>('*').set_pattern(kTextPattern);
    return formatter;
}

// A log file that can be opened again under its name: after a rotation has moved it away, lines
// go to a new file of that name. The old file is closed only once the new one is open, so a
// failed reopening leaves the lines going where they went.
class ReopenableFileSink final : public spdlog::sinks::base_sink<std::mutex> {
public:
    // path_ is declared before file_, so Open sees the path already set. A failed open throws with
    // errno, and no sink is created.
    explicit ReopenableFileSink(std::filesystem::path path) : path_(std::move(path)), file_(Open()) {
        if (!file_) throw spdlog::spdlog_ex("Failed opening file " + path_.string() + " for writing", errno);
    }
    ~ReopenableFileSink() override { std::fclose(file_); }

    bool Reopen() {
        // base_sink's mutex also guards sink_it_, so no line is written while the handle is being
        // swapped.
        std::lock_guard lock(mutex_);
        std::FILE* fresh = Open();
        if (!fresh) return false;
        std::fclose(file_);
        file_ = fresh;
        return true;
    }
    const std::filesystem::path& Path() const { return path_; }

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        spdlog::memory_buf_t line;
        formatter_->format(msg, line);
        // formatter_ is the one given through set_formatter, which SinkFor calls right after
        // construction.
        std::fwrite(line.data(), 1, line.size(), file_);
    }
    void flush_() override { std::fflush(file_); }

private:
    std::FILE* Open() const {
        std::error_code ignored;
        // Missing directories are created here. A failure is ignored at this point and shows up as
        // fopen returning null.
        if (path_.has_parent_path()) std::filesystem::create_directories(path_.parent_path(), ignored);
        // Append mode keeps the lines already in a file that is opened again.
        return std::fopen(path_.c_str(), "ab");
    }

    std::filesystem::path path_;
    std::FILE* file_;
};

using Routes = std::array<std::vector<spdlog::sink_ptr>, spdlog::level::n_levels>;

// Sends each line to the destinations of its level. The destinations can be replaced while
// loggers are in use, so the loggers handed out at start-up stay valid.
class RoutingSink final : public spdlog::sinks::sink {
public:
    void log(const spdlog::details::log_msg& msg) override {
        // A shared lock lets any number of threads log at once, while Replace waits for lines in
        // progress to finish.
        std::shared_lock lock(mutex_);
        for (const auto& sink : routes_[msg.level]) sink->log(msg);
    }
    void flush() override {
        std::shared_lock lock(mutex_);
        for (const auto& sinks : routes_) {
            for (const auto& sink : sinks) sink->flush();
        }
    }
    // Every destination keeps its own format.
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    void Replace(Routes routes) {
        std::unique_lock lock(mutex_);
        routes_ = std::move(routes);
    }

private:
    std::shared_mutex mutex_;
    Routes routes_;
};

struct Loggers {
    // Declared before the loggers, which are constructed from them.
    std::shared_ptr<RoutingSink> levels = std::make_shared<RoutingSink>();
    std::shared_ptr<RoutingSink> requests = std::make_shared<RoutingSink>();
    // These three loggers share one routing, so the per-level destinations apply to all of them.
    spdlog::logger framework{"framework", levels};
    spdlog::logger app{"app", levels};
    spdlog::logger server{"server", levels};
    spdlog::logger request{"request", requests};
    std::mutex sinks_mutex;
    std::map<std::string, spdlog::sink_ptr> sinks;  // by destination, so a file is opened once
};

Loggers& State() {
    // Initialised once, on the first call, with thread-safe initialisation.
    static Loggers* loggers = [] {
        auto* created = new Loggers;  // never destroyed: lines may be written during exit
        return created;
    }();
    return *loggers;
}

spdlog::sink_ptr MakeText(spdlog::sink_ptr sink) {
    sink->set_formatter(TextFormatter());
    return sink;
}

bool EndsWith(std::string_view text, std::string_view tail) {
    return text.size() >= tail.size() && text.substr(text.size() - tail.size()) == tail;
}

// Resolves a destination text to a sink; nullptr for "off" or empty.
spdlog::sink_ptr SinkFor(std::string destination, const std::filesystem::path& base_dir, bool report) {
    if (destination.empty() || destination == "off") return nullptr;
    auto& state = State();
    std::filesystem::path file;
    std::string key = destination;
    if (destination != "stdout" && destination != "stderr") {
        file = destination;
        if (file.is_relative()) file = base_dir / file;
        file = file.lexically_normal();
        // Normalizing lets different spellings share one sink: "logs/../app.log" under "/srv" gets
        // the key "file:/srv/app.log".
        key = "file:" + file.string();
    }
    std::lock_guard lock(state.sinks_mutex);
    // Lookup and creation happen under one lock, so a file is never opened twice. A cached sink
    // keeps the formatter it was given when first created.
    if (auto found = state.sinks.find(key); found != state.sinks.end()) return found->second;
    spdlog::sink_ptr sink;
    if (destination == "stdout") {
        sink = MakeText(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    } else if (destination == "stderr") {
        sink = MakeText(std::make_shared<spdlog::sinks::stderr_sink_mt>());
    } else {
        // This can throw spdlog_ex; the lock is then released and nothing is cached.
        sink = std::make_shared<ReopenableFileSink>(file);
        // Tested on the text as given, so "events.json" gets the JSON format, and so does
        // "eventsjson".
        if (EndsWith(destination, "json")) {
            sink->set_formatter(std::make_unique<JsonFormatter>());
        } else {
            sink->set_formatter(TextFormatter());
        }
    }
    // Only new destinations are reported, never cache hits.
    if (report) std::cerr << "Log destination added: " << key << '\n';
    state.sinks.emplace(key, sink);
    return sink;
}

struct LevelKey {
    spdlog::level::level_enum level;
    const char* name;
};
// Maps each level to its configuration key. "error" and "crit" differ from spdlog's own level
// names, and "off" has no key.
constexpr std::array<LevelKey, 6> kLevelKeys{{
    {spdlog::level::trace, "trace"},
    {spdlog::level::debug, "debug"},
    {spdlog::level::info, "info"},
    {spdlog::level::warn, "warn"},
    {spdlog::level::err, "error"},
    {spdlog::level::critical, "crit"},
}};

spdlog::level::level_enum LowestRouted(const Routes& routes) {
    // Returns the first level that has a destination. With only warn and error routed it gives
    // warn; with nothing routed it gives off.
    for (int level = spdlog::level::trace; level < spdlog::level::off; ++level) {
        if (!routes[level].empty()) return static_cast<spdlog::level::level_enum>(level);
    }
    return spdlog::level::off;
}

void Apply(Routes levels, Routes requests) {
    auto& state = State();
    // Computed before the routes are moved away, since moving leaves them empty.
    const auto lowest = LowestRouted(levels);
    const auto lowest_request = LowestRouted(requests);
    state.levels->Replace(std::move(levels));
    state.requests->Replace(std::move(requests));
    // Every line is written through at once: a line in a file is there for whoever reads the file
    // now, and a crash loses none.
    for (auto* logger : {&state.framework, &state.app, &state.server}) {
        // Lines below the lowest routed level are dropped by the logger before any formatting.
        logger->set_level(lowest);
        logger->flush_on(spdlog::level::trace);
    }
    state.request.set_level(lowest_request);
    state.request.flush_on(spdlog::level::trace);
}

}  // namespace

void ConfigureBootstrap() {
    Routes levels;
    auto err = SinkFor("stderr", {}, false);
    // Trace and debug stay unrouted, so the loggers' level becomes info. The request logger gets
    // no routes and is set to off.
    for (auto level : {spdlog::level::info, spdlog::level::warn, spdlog::level::err, spdlog::level::critical}) {
        levels[level].push_back(err);
    }
    Apply(std::move(levels), Routes{});
}

void Configure(const config::Config& config, const std::filesystem::path& base_dir, LogFlags flags) {
    Routes levels;
    const auto all = config.String("log.all.output");
    for (const auto& [level, name] : kLevelKeys) {
        auto own = config.String(std::string("log.") + name + ".output");
        // A level's own key wins over log.all.output. With log.all.output=app.log and
        // log.error.output=stderr, errors go to standard error and the other levels to app.log.
        std::string destination = own ? *own : all.value_or("");
        // Trace is not among the quiet levels, so it keeps its configured destination in test
        // mode.
        if (flags.test_mode) {
            const bool quiet = level == spdlog::level::debug || level == spdlog::level::info ||
                               level == spdlog::level::warn;
            if (quiet) destination.clear();
            if (level == spdlog::level::err || level == spdlog::level::critical) destination = "stderr";
        }
        // An empty destination yields no sink, leaving the level unrouted. A file that cannot be
        // opened throws from here, before Apply, so the previous routes stay in force.
        if (auto sink = SinkFor(destination, base_dir, flags.report_destinations)) levels[level].push_back(sink);
    }
    Routes requests;
    if (auto sink = SinkFor(config.StringOr("log.request.output", ""), base_dir, flags.report_destinations)) {
        // One sink is placed on every level, so the request logger's level becomes trace whenever
        // a request destination is set.
        for (int level = spdlog::level::trace; level < spdlog::level::off; ++level) requests[level].push_back(sink);
    }
    Apply(std::move(levels), std::move(requests));
}

// Each accessor returns a reference into state that is never destroyed, so it stays valid for the
// rest of the process.
spdlog::logger& Framework() { return State().framework; }
spdlog::logger& App() { return State().app; }
spdlog::logger& Server() { return State().server; }
spdlog::logger& Request() { return State().request; }

std::vector<std::filesystem::path> ReopenFiles() {
    auto& state = State();
    std::vector<std::filesystem::path> failed;
    std::lock_guard lock(state.sinks_mutex);
    // Walks the whole cache, so files that are no longer routed are reopened too. Console sinks
    // fail the cast and are skipped.
    for (const auto& [key, sink] : state.sinks) {
        auto* file = dynamic_cast<ReopenableFileSink*>(sink.get());
        if (file && !file->Reopen()) failed.push_back(file->Path());
    }
    return failed;
}

void Flush() {
    auto& state = State();
    // Goes through the routing sinks, so only routed destinations are flushed, each sink once per
    // level it serves.
    state.levels->flush();
    state.requests->flush();
}

}  // namespace mvc::log
