#include "mvc/app_state.hpp"
#include "mvc/pipeline/context.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc {
namespace {

// The request method, or for POST the non-empty "X-HTTP-Method-Override" header, in upper case.
std::string EffectiveMethod(const http::Request& request) {
    std::string method = request.method;
    if (method == "POST") {
        if (const auto override = request.headers.Value("X-HTTP-Method-Override"); !override.empty()) {
            method = override;
        }
    }
    return ascii::ToUpper(method);
}

}  // namespace

void RoutingStage::Run(Context& cx, Chain rest) const {
    cx.method = EffectiveMethod(cx.request);
    auto found = cx.app.routes.Match(cx.method, cx.request.path);
    switch (found.outcome) {
        case routing::MatchOutcome::kNoRoute:
            cx.result = NotFound("No matching route found: " + cx.request.target);
            return;
        case routing::MatchOutcome::kNotFoundRoute:
            cx.result = NotFound("(intentionally)");
            return;
        case routing::MatchOutcome::kUnknownAction:
            cx.result = NotFound(std::move(found.description));
            return;
        case routing::MatchOutcome::kMatched:
            break;
    }
    cx.route = std::move(found.match);
    cx.params.path = cx.route.path_values;
    cx.params.fixed = cx.route.fixed_values;
    cx.params.Merge();
    rest(cx);
}

}  // namespace mvc
