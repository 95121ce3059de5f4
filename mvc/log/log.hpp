#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <spdlog/logger.h>

namespace mvc::config {
class Config;
}

namespace mvc::log {

/// How the run mode asks logging to behave beyond the configuration keys.
struct LogFlags {
    /// Debug, info and warn are switched off; error and critical go to standard error.
    bool test_mode = false;
    /// Each destination added is reported on standard error.
    bool report_destinations = false;
};

/// Sets the destinations of every level from `log.<level>.output` and `log.all.output`, and of the
/// request lines from `log.request.output`. A destination is "stdout", "stderr", "off" (or empty),
/// or a file path taken relative to `base_dir` unless absolute; a path ending in "json" receives one
/// JSON object per line. A level without a destination is not written. Safe to call again; loggers
/// handed out before keep working and follow the new destinations.
void Configure(const config::Config& config, const std::filesystem::path& base_dir, LogFlags flags = {});

/// Restores the start-up destinations: info and above to standard error.
void ConfigureBootstrap();

/// The framework's own log (start-up, templates, routing).
spdlog::logger& Framework();
/// The application's log (controllers and their helpers).
spdlog::logger& App();
/// The HTTP server's log (listening, stopping, connection trouble).
spdlog::logger& Server();
/// The per-request "Request Stats" lines.
spdlog::logger& Request();

/// Writes buffered lines out; called before the process ends. (Lines are written through as they
/// are logged; this is for destinations that buffer regardless.)
void Flush();

/// Opens every log file again under its name, so that after a rotation has moved a file away the
/// next lines start a new one. Lines logged meanwhile are not lost: each goes to the old file or
/// to the new one. Returns the files that could not be opened again; their lines keep going to
/// the old file.
std::vector<std::filesystem::path> ReopenFiles();

}  // namespace mvc::log
