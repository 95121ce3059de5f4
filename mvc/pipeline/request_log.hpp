#pragma once

#include <chrono>
#include <string>

namespace mvc {

struct Context;

/// The client's address for the request log: with app.behind.proxy, the first entry of
/// "X-Forwarded-For", else "X-Real-Ip" (trimmed, when not empty); otherwise, or when neither is
/// given, the peer's address.
std::string ClientAddress(const Context& cx);

/// Writes the "Request Stats" info line of a finished request to the request log: client address,
/// path, method, start time (UTC), status and duration in seconds since `start`.
void LogRequest(const Context& cx, std::chrono::steady_clock::time_point start);

}  // namespace mvc
