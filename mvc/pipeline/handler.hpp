#pragma once

#include "mvc/http/message.hpp"
#include "mvc/routing/request_route.hpp"

namespace mvc {

struct AppState;

/// Serves one request whose route is `routed` (see MatchRoute): runs the pipeline of `app`, writes
/// the result into `response` and logs the "Request Stats" line. Never throws.
void HandleRequest(const AppState& app, const http::Request& request, RequestRoute routed,
                   http::Response& response) noexcept;

}  // namespace mvc
