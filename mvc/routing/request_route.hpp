#pragma once

#include <string>

#include "mvc/http/message.hpp"
#include "mvc/routing/routes.hpp"

namespace mvc {

struct AppState;

/// The method a request is routed by: its own or, for POST, a non-empty "X-HTTP-Method-Override"
/// header; in upper case.
std::string EffectiveMethod(const http::Request& request);

/// A request's route, matched once as soon as the request is read: the server chooses the thread
/// by it and the routing stage answers by it, so the two always agree.
struct RequestRoute {
    std::string method;          ///< EffectiveMethod of the request
    routing::MatchResult found;  ///< the routes' answer for that method and the request's path

    /// Whether answering is blocking (database, other services) and so must run on a worker: the
    /// matched action is not marked NonBlocking. Without a match the answer is an error page,
    /// which does not block.
    bool Blocking() const;
};

/// Matches `request` against the routes of `app`.
RequestRoute MatchRoute(const AppState& app, const http::Request& request);

}  // namespace mvc
