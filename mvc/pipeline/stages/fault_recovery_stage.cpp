#include <string_view>

#include "mvc/context/context.hpp"
#include "mvc/pipeline/stages.hpp"
#include "mvc/results/fault.hpp"

namespace mvc {
namespace {

// A stage may have begun its own answer before the fault; only the error page may go out now.
// Headers added earlier (the security headers among them) stay.
void DropPartialAnswer(http::Response& response) {
    response.status = 500;
    response.body.clear();
    for (std::string_view name : {"Content-Type", "Content-Length", "Content-Encoding"}) response.headers.Remove(name);
}

}  // namespace

void FaultRecoveryStage::Run(Context& cx, Chain rest) const {
    try {
        rest(cx);
    } catch (...) {
        cx.result = FaultResult(cx);
        DropPartialAnswer(cx.response);
    }
}

}  // namespace mvc
