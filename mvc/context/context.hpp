#pragma once

#include <map>
#include <optional>
#include <string>
#include <utility>

#include "mvc/http/compression.hpp"
#include "mvc/http/message.hpp"
#include "mvc/params/params.hpp"
#include "mvc/record/validation.hpp"
#include "mvc/results/result.hpp"
#include "mvc/routing/request_route.hpp"
#include "mvc/routing/route_match.hpp"
#include "mvc/view/view_value.hpp"

namespace mvc {

struct AppState;

/// Entries of the session or flash cookie.
using CookieEntries = std::map<std::string, std::string, std::less<>>;

/// Everything that belongs to one request while it passes the pipeline.
struct Context {
    /// `routed` is the request's route as MatchRoute gave it.
    Context(const http::Request& request, const AppState& app, RequestRoute routed)
        : request(request), app(app), routed(std::move(routed)) {}
    /// Matches the request's route itself.
    Context(const http::Request& request, const AppState& app);

    const http::Request& request;  ///< as received; read-only
    const AppState& app;           ///< shared, read-only while serving
    RequestRoute routed;           ///< matched when the request was read; the routing stage takes its match
    http::Response response;       ///< status, headers and cookies set so far
    std::string method;            ///< the request method after X-HTTP-Method-Override
    RouteMatch route;              ///< set by the routing stage
    Params params;                 ///< set by the routing and parameter stages
    CookieEntries session;         ///< session entries (signed cookie)
    CookieEntries flash_in;        ///< flash entries received
    CookieEntries flash_out;       ///< flash entries to send
    Validation validation;
    std::string locale;
    ViewValues view;                ///< named values for page templates
    std::optional<Result> result;   ///< the answer, set by a stage or the action
    /// The coding chosen by the compression stage; ApplyCompression uses it once the result is written.
    http::Coding compress = http::Coding::kNone;
};

}  // namespace mvc
