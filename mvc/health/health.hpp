#pragma once

#include <optional>

#include "mvc/http/server.hpp"

namespace mvc {

struct AppState;

namespace health {

/// How a health request is answered when `request` is a GET or HEAD of the liveness path
/// (health.live.path: 200 "ok", on the I/O thread) or of the readiness path (health.ready.path:
/// 200 "ready" when the database answers health.ready.query, 503 with the reason otherwise, on a
/// worker since it blocks). nullopt for any other request, and for a path whose key is empty. The answer passes
/// no pipeline stage: no session, flash or other cookie, and a request-log line only with
/// health.log.
std::optional<http::Handling> Handling(const AppState& app, const http::Request& request);

}  // namespace health
}  // namespace mvc
