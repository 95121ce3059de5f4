#pragma once

#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "mvc/action/action_table.hpp"
#include "mvc/binding/form_binding.hpp"
#include "mvc/db/pool.hpp"
#include "mvc/metrics/endpoint.hpp"
#include "mvc/metrics/metrics.hpp"
#include "mvc/results/mime_types.hpp"
#include "mvc/routing/routes.hpp"
#include "mvc/templates/template_store.hpp"
#include "mvc/testing/suite.hpp"

namespace mvc {

class Stage;

namespace startup {
struct Environment;
}

/// Everything requests share: built once at start-up, read-only while serving (the template
/// store reloads itself under its own lock).
struct AppState {
    explicit AppState(const startup::Environment& env) : env(env) {}
    AppState(const AppState&) = delete;
    AppState& operator=(const AppState&) = delete;

    const startup::Environment& env;  ///< run mode, directories and settings; outlives the state
    ActionTable actions;
    testing::SuiteRegistry suites;
    routing::RouteTable routes;
    MimeTypes mime_types;
    std::unique_ptr<templates::TemplateStore> templates;
    BindOptions bind_options;    ///< date layouts and list index limit
    std::string session_secret;  ///< app.secret, or a random key made at start-up
    std::string listen_address;  ///< host:port or socket path actually listened on
    std::span<const Stage* const> stages;  ///< the pipeline, in order
    std::unique_ptr<db::Pool> db_pool;     ///< idle database connections; null unless db.pool.size
    /// The process's metrics; the application adds its own families or collectables in Register.
    metrics::Metrics metrics;
    /// Answers the metrics and counts requests by route; null unless metrics.path is set.
    std::unique_ptr<metrics::Endpoint> metrics_endpoint;
    /// Run once before serving, after the routes are loaded (for example a module's greeting).
    std::vector<std::function<void(const AppState&)>> start_hooks;
};

}  // namespace mvc
