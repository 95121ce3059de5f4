#pragma once

#include <cstdint>

namespace mvc {
struct AppState;
namespace startup {
struct Environment;
}
}  // namespace mvc

namespace app {

/// Registers the application and serves until stopped. Returns the process's exit status.
/// Throws mvc::config::StartupError when start-up cannot complete.
int Run(const mvc::startup::Environment& env, std::int64_t port);

/// Announces the start, registers every controller with its actions (the action table) and the
/// self-check suite.
void Register(mvc::AppState& app);

}  // namespace app
