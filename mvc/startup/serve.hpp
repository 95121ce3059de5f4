#pragma once

#include <cstdint>

#include "mvc/app_state.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::startup {

/// Finishes start-up in the environment of `app` and serves until a stop signal or a listener failure: computes the listen
/// address, runs the start hooks (routes file, content types, session key, the app's own hooks),
/// loads and watches the templates, installs the stop handler, writes the listen line and serves
/// `app` (whose actions and stages are already set). Afterwards logs "Server exiting:" with the
/// reason and writes the closing lines. Throws config::StartupError when start-up cannot complete.
/// Returns false when requests were still running at the stop deadline.
bool Serve(AppState& app, std::int64_t port_option);

}  // namespace mvc::startup
