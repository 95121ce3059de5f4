/*
 * Matches the request's route with MatchRoute when the caller has none.
 */
#include "mvc/context/context.hpp"

namespace mvc {

Context::Context(const http::Request& request, const AppState& app)
    : Context(request, app, MatchRoute(app, request)) {}

}  // namespace mvc
