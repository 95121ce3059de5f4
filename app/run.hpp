#pragma once

#include <cstdint>

namespace mvc::startup {
struct Environment;
}

namespace app {

/// Registers the application and serves until stopped. Returns the process's exit status.
/// Throws mvc::config::StartupError when start-up cannot complete.
int Run(const mvc::startup::Environment& env, std::int64_t port);

/// Announces the start and registers the controllers with their actions.
void Register();

}  // namespace app
