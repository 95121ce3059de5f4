/*
 * Turns a loaded Environment and an AppState into a running HTTP server. Serve fills the app's
 * start-time state in order: bind options, content types, routes, session secret, the
 * application's hooks, the database pool, metrics and templates. It then builds a server whose
 * only callback is Handle. For each request, Handle returns a closure and a blocking flag. The
 * closure runs the pipeline and, with metrics on, records the status and latency per route. Serve
 * blocks until the server stops and reports whether it drained.
 */
#include "mvc/startup/serve.hpp"

#include <iostream>

#include <openssl/rand.h>

#include "mvc/db/dsn.hpp"
#include "mvc/health/health.hpp"
#include "mvc/log/log.hpp"
#include "mvc/metrics/db_collector.hpp"
#include "mvc/pipeline/handler.hpp"
#include "mvc/routing/request_route.hpp"
#include "mvc/startup/listen_address.hpp"

namespace mvc::startup {
namespace {

http::ServerOptions ServerOptionsFor(const config::Settings& settings, std::int64_t port_option) {
    http::ServerOptions options;
    options.listen = ComputeListenAddress(port_option, settings);
    options.tls = settings.http_ssl;
    options.cert_file = settings.http_ssl_cert;
    options.key_file = settings.http_ssl_key;
    options.tls_ciphers = settings.http_ssl_ciphers;
    options.hsts_max_age = settings.hsts_max_age;
    options.read_timeout = settings.timeout_read;
    options.write_timeout = settings.timeout_write;
    options.max_body_size = settings.max_request_size;
    options.workers = static_cast<std::size_t>(settings.workers);
    options.cancel_timeout = settings.cancel_timeout;
    return options;
}

// Draws 32 bytes from OpenSSL and hex-encodes each byte high nibble first, giving a 64-character
// key. For example, byte 0x3f becomes "3" then "f".
std::string RandomKey() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) throw config::StartupError("No random source for the session key");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string key;
    for (unsigned char byte : bytes) {
        key += kHex[byte >> 4];
        key += kHex[byte & 0xF];
    }
    return key;
}

void LoadRoutes(const Environment& env, AppState& app) {
    routing::RouteSources sources;
    sources.app_root = env.settings.app_root;
    sources.actions = &app.actions;
    // Lets the routes file name modules: a known name maps to its directory, and an unknown one
    // yields nullopt for the route table to handle. env is captured by reference.
    sources.module_dir = [&env](std::string_view name) -> std::optional<std::filesystem::path> {
        if (const auto* module = env.Module(name)) return module->dir;
        return std::nullopt;
    };
    try {
        app.routes = routing::RouteTable::Load(env.paths.conf / "routes", sources);
    } catch (const routing::RoutesError& e) {
        // Route errors keep their message and are raised with kError severity.
        throw config::StartupError(e.what(), config::StartupError::Severity::kError);
    }
}

void StartMetrics(const Environment& env, AppState& app) {
    const auto& settings = env.settings;
    // An empty metrics path turns metrics off completely. No collector or endpoint is made, so
    // Handle sees a null endpoint and counts nothing.
    if (settings.metrics_path.empty()) return;
    metrics::AddressList allowed;
    try {
        allowed = metrics::AddressList::Parse(settings.metrics_allow);
    } catch (const metrics::AddressListError& e) {
        throw config::StartupError(std::string("Malformed metrics.allow: ") + e.what());
    }
    // The collector is given app.db_pool as it stands now, and Serve calls this only after the
    // pool step.
    app.metrics.Add(std::make_shared<metrics::DbCollector>(app.db_pool.get()));
    app.metrics_endpoint = std::make_unique<metrics::Endpoint>(settings.metrics_path, std::move(allowed), app.metrics,
                                                               app.routes.Routes());
    log::Framework().info("Metrics at {} for {}", settings.metrics_path, settings.metrics_allow);
}

// Matches the request's route on the I/O thread that read it: a blocking action sends the
// request to a worker, and the pipeline then answers by the same match. Health checks come first
// and pass no stage. With metrics on, the metrics path is answered next, also before the routes
// and the pipeline (no session, no request log), and every other answer is counted by its route
// and status when it is ready.
http::Handling Handle(const AppState& app, const http::Request& request) {
    if (auto health = health::Handling(app, request)) return std::move(*health);
    const auto* endpoint = app.metrics_endpoint.get();
    if (endpoint && endpoint->Serves(request)) {
        return {[endpoint](http::Response& response) { endpoint->Answer(response); }, /*blocking=*/false};
    }
    auto routed = MatchRoute(app, request);
    const bool blocking = routed.Blocking();
    // The route's counter is found here on the I/O thread. With metrics off, counted stays null
    // and the clock is never read.
    auto* counted = endpoint ? &endpoint->Routes().For(routed.found.match.route) : nullptr;
    const auto start = counted ? std::chrono::steady_clock::now() : std::chrono::steady_clock::time_point{};
    // app and request are captured by reference and must outlive the answer. routed is moved in,
    // so the pipeline answers by the match made here.
    return {[&app, &request, routed = std::move(routed), counted, start](http::Response& response) mutable {
                HandleRequest(app, request, std::move(routed), response);
                if (counted) counted->Record(response.status, std::chrono::steady_clock::now() - start);
            },
            blocking};
}

}  // namespace

bool Serve(AppState& app, std::int64_t port_option) {
    const Environment& env = app.env;
    // The listen address is computed before any hook, so a bad port or TLS on a non-TCP network
    // stops start-up early.
    const auto options = ServerOptionsFor(env.settings, port_option);

    // Start hooks: date layouts, content types, routes, session key, then the application's own.
    app.bind_options = {env.settings.format_datetime, env.settings.format_date, env.settings.params_max_index};
    app.mime_types = MimeTypes::Load(env.paths.framework / "conf" / "mime-types.conf");
    LoadRoutes(env, app);
    app.session_secret = env.settings.secret;
    // With no configured secret, each process signs with its own random key.
    if (app.session_secret.empty()) {
        app.session_secret = RandomKey();
        log::Framework().warn("app.secret is empty: sessions are signed with a key made at start-up "
                              "and will not survive a restart");
    }
    // The application's hooks run after routes, content types and the secret are set, so they see
    // those values.
    for (const auto& hook : app.start_hooks) hook(app);
    log::Framework().info("Database: {}", db::MaskDsn(env.settings.db_spec));
    // A pool size of zero or less creates no pool and leaves db_pool as it was.
    if (env.settings.db_pool_size > 0) {
        app.db_pool = std::make_unique<db::Pool>(static_cast<std::size_t>(env.settings.db_pool_size),
                                                 env.settings.db_pool_max_idle);
        log::Framework().info("Database connections: up to {} kept idle for {} s", env.settings.db_pool_size,
                              env.settings.db_pool_max_idle.count());
    }

    StartMetrics(env, app);

    app.templates = std::make_unique<templates::TemplateStore>(env.template_dirs);
    app.templates->Load();
    // Watching needs both watch and watch_templates to be set.
    if (env.settings.watch && env.settings.watch_templates) app.templates->Watch();

    // The handler holds app by reference. server is a local here, so it ends before Serve returns.
    http::Server server(options, [&app](const http::Request& request) { return Handle(app, request); });
    server.HandleStopSignals();
    server.HandleReopenSignal([] {
        // Each path that ReopenFiles returns is logged as a failure, and the info line is written
        // either way.
        for (const auto& path : log::ReopenFiles()) log::Server().error("Cannot open the log file {} again", path.string());
        log::Server().info("Log files opened again");
    });
    try {
        server.Listen();
    } catch (const http::ListenError& e) {
        throw config::StartupError(std::string("Failed to listen: ") + e.what());
    }
    // Read after Listen, so with port 0 the line shows the port the system chose.
    app.listen_address = server.BoundAddress();
    std::cout << "Listening on " << app.listen_address << (options.tls ? " (TLS)" : "") << "..." << std::endl;
    auto outcome = server.Serve();
    log::Server().warn("Server exiting: {}", outcome.reason);
    std::cerr << "\nQuiz server stopped normally.\n" << std::endl;
    // False when requests were still running at the stop deadline.
    return outcome.drained;
}

}  // namespace mvc::startup
