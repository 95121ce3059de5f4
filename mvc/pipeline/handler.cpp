#include "mvc/pipeline/handler.hpp"

#include <chrono>

#include "mvc/app_state.hpp"
#include "mvc/http/compression.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/context.hpp"
#include "mvc/pipeline/request_log.hpp"
#include "mvc/pipeline/stage.hpp"
#include "mvc/results/write.hpp"

namespace mvc {

void HandleRequest(const AppState& app, const http::Request& request, http::Response& response) {
    const auto started = std::chrono::steady_clock::now();
    Context cx(request, app);
    try {
        Chain(app.stages)(cx);
        if (cx.result) WriteResult(*cx.result, cx);
        ApplyCompression(cx);
    } catch (const std::exception& e) {
        // The recovery stage catches faults of the chain; this guards the writing itself.
        log::Framework().error("Fault while writing the response: {}", e.what());
        cx.response = {};
        cx.response.status = 500;
        cx.response.headers.Set("Content-Type", "text/plain; charset=utf-8");
        cx.response.body = "Internal Server Error";
    }
    if (cx.response.status == 0) cx.response.status = 200;
    LogRequest(cx, started);
    response = std::move(cx.response);
}

}  // namespace mvc
