#pragma once

#include <cstdint>

#include "mvc/http/server.hpp"

namespace mvc::config {
struct Settings;
}

namespace mvc::startup {

/// The listen address from the `port` option and the settings: with a port (the option's, else
/// `http.port`), TCP on `http.addr` (empty: "localhost") and that port; with port 0, `http.addr`
/// split at its first ":" into network and address ("unix:/run/quiz.sock"). With port 0 and an
/// `http.addr` without ":", TCP on that host (empty: localhost) with a port chosen by the system.
/// Throws config::StartupError when TLS is asked for on a network other than TCP.
http::ListenAddress ComputeListenAddress(std::int64_t port_option, const config::Settings& settings);

}  // namespace mvc::startup
