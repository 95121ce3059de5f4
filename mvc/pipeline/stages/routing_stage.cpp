#include "mvc/context/context.hpp"
#include "mvc/pipeline/stages.hpp"

namespace mvc {

void RoutingStage::Run(Context& cx, Chain rest) const {
    // The route was matched once, when the request was read (MatchRoute); this stage answers by it.
    cx.method = cx.routed.method;
    auto& found = cx.routed.found;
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
