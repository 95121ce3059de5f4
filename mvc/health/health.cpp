/*
 * Decides, before any pipeline stage runs, whether a request is a liveness or readiness probe and,
 * if it is, returns the work that answers it. Handling matches the method and path against the
 * configured settings. Each callback it returns calls Answer, which fills a plain-text response
 * and, only when health.log is set, writes a request-log line through a throwaway Context. Both
 * callbacks hold references to app and request, so those must outlive the callback's run.
 */
#include "mvc/health/health.hpp"

#include <chrono>
#include <string>

#include "mvc/app_state.hpp"
#include "mvc/context/context.hpp"
#include "mvc/health/readiness.hpp"
#include "mvc/log/log.hpp"
#include "mvc/pipeline/request_log.hpp"
#include "mvc/startup/environment.hpp"

namespace mvc::health {
namespace {

void Answer(const AppState& app, const http::Request& request, int status, std::string text,
            std::chrono::steady_clock::time_point started, http::Response& response) {
    response.status = status;
    response.headers.Set("Content-Type", "text/plain; charset=utf-8");
    // A monitor must see the state of this moment, never a cached one.
    response.headers.Set("Cache-Control", "no-store");
    response.body = std::move(text);
    response.body += '\n';
    // Without health.log, probes leave no log line at all.
    if (!app.env.settings.health_log) return;
    try {
        // An empty RequestRoute is used because a probe matches no route. The status is copied in
        // so the logged line shows this answer's 200 or 503.
        Context cx(request, app, RequestRoute{});
        cx.response.status = status;
        LogRequest(cx, started);
    } catch (const std::exception&) {
        // A log line that cannot be written does not change the answer.
    }
}

}  // namespace

std::optional<http::Handling> Handling(const AppState& app, const http::Request& request) {
    const auto& settings = app.env.settings;
    if (request.method != "GET" && request.method != "HEAD") return std::nullopt;
    if (!settings.health_live_path.empty() && request.path == settings.health_live_path) {
        // The false flag keeps this cheap answer off the workers. The readiness handling below
        // passes true because its query blocks.
        return http::Handling{[&app, &request](http::Response& response) {
                                  Answer(app, request, 200, "ok", std::chrono::steady_clock::now(), response);
                              },
                              false};
    }
    if (!settings.health_ready_path.empty() && request.path == settings.health_ready_path) {
        return http::Handling{[&app, &request](http::Response& response) {
                                  // Taken before the database check, so the logged duration
                                  // includes it.
                                  const auto started = std::chrono::steady_clock::now();
                                  auto readiness = CheckDatabase(app.env.settings.db_spec, app.env.settings.health_ready_query,
                                                                 app.db_pool.get());
                                  if (readiness.ready) {
                                      Answer(app, request, 200, "ready", started, response);
                                  } else {
                                      Answer(app, request, 503, "not ready: " + readiness.reason, started, response);
                                  }
                              },
                              true};
    }
    return std::nullopt;
}

}  // namespace mvc::health
