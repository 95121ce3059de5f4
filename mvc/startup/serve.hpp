#pragma once

#include <cstdint>

#include "mvc/http/server.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::startup {

/// Starts the HTTP server for the environment and serves until a stop signal or a listener
/// failure: computes the listen address, installs the stop handler, writes the listen line to
/// standard output and serves; afterwards logs "Server exiting:" with the reason and writes the
/// closing lines. Throws config::StartupError when the listener cannot be opened.
/// Returns false when requests were still running at the stop deadline.
bool Serve(const Environment& env, std::int64_t port_option, http::Handler handler);

}  // namespace mvc::startup
