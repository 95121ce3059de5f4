#pragma once

#include "mvc/http/message.hpp"

namespace mvc {

struct AppState;

/// Serves one request: runs the pipeline of `app`, writes the result into `response` and logs
/// the "Request Stats" line. Never throws.
void HandleRequest(const AppState& app, const http::Request& request, http::Response& response) noexcept;

}  // namespace mvc
