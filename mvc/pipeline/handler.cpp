#include "mvc/pipeline/handler.hpp"

#include <chrono>
#include <utility>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/apply_compression.hpp"
#include "mvc/pipeline/request_log.hpp"
#include "mvc/pipeline/stage.hpp"
#include "mvc/results/write.hpp"

namespace mvc {

void HandleRequest(const AppState& app, const http::Request& request, RequestRoute routed,
                   http::Response& response) noexcept {
    const auto started = std::chrono::steady_clock::now();
    Context cx(request, app, std::move(routed));
    try {
        Chain(app.stages)(cx);
        if (cx.result) WriteResult(*cx.result, cx);
        ApplyCompression(cx);
    } catch (const std::exception& e) {
        // The recovery stage catches faults of the chain and WriteResult its own; this guards
        // what is left (a stage without the recovery stage before it, the compression).
        log::Framework().error("Fault while writing the response: {}", e.what());
        http::WriteBareServerError(cx.response);
    }
    if (cx.response.status == 0) cx.response.status = 200;
    try {
        LogRequest(cx, started);
    } catch (const std::exception&) {
        // A log line that cannot be written does not change the answer.
    }
    response = std::move(cx.response);
}

}  // namespace mvc
