/*
 * Works out the method a request is routed by and matches it once against the application's route
 * table. The resulting RequestRoute tells the server whether answering blocks, and it carries the
 * match that the routing stage answers by.
 */
#include "mvc/routing/request_route.hpp"

#include "mvc/action/action_table.hpp"
#include "mvc/app_state.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {

std::string EffectiveMethod(const http::Request& request) {
    std::string method = request.method;
    if (method == "POST") {
        // Only a POST may be overridden; any other method is routed as sent.
        if (const auto override = request.headers.Value("X-HTTP-Method-Override"); !override.empty()) {
            method = override;
        }
    }
    return ascii::ToUpper(method);
}

bool RequestRoute::Blocking() const {
    if (found.outcome != routing::MatchOutcome::kMatched) return false;
    // A match that carries no action counts as blocking.
    return found.match.action == nullptr || found.match.action->blocking;
}

RequestRoute MatchRoute(const AppState& app, const http::Request& request) {
    RequestRoute route;
    route.method = EffectiveMethod(request);
    route.found = app.routes.Match(route.method, request.path);
    return route;
}

}  // namespace mvc
