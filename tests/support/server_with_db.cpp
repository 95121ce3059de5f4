/*
 * Builds a quiz server on a copy of the sample deployment: loopback defaults, then the setup's
 * settings over them, routes appended or replaced, an optional edit, and only then the start.
 * ServerWithDb adds the database spec and turns two logs off.
 */
#include "tests/support/server_with_db.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

TestServer::TestServer(const ServerSetup& setup) {
    // Port 0 on loopback lets RunningServer read the system-chosen port from the listen line.
    Settings conf{{"http.addr", "127.0.0.1"}, {"http.port", "0"}};
    // The suite runs once with the sample's connection pool and once without (QUIZ_TEST_DB_POOL_SIZE=0).
    if (const char* pool = std::getenv("QUIZ_TEST_DB_POOL_SIZE"); pool && *pool) conf["db.pool.size"] = pool;
    // The setup's settings win over these defaults, pool size included.
    for (const auto& [key, value] : setup.settings) conf.insert_or_assign(key, value);
    deployment_.CopySample(conf);
    if (setup.replace_routes) {
        deployment_.Write("quiz/conf/routes", setup.routes);
    } else if (!setup.routes.empty()) {
        // Appended routes follow the copied sample file's own.
        std::ifstream sample(deployment_.Base() / "conf" / "routes");
        std::ostringstream text;
        text << sample.rdbuf() << setup.routes;
        deployment_.Write("quiz/conf/routes", text.str());
    }
    if (setup.edit) setup.edit(deployment_);
    // Started last so the server sees every change to the copy.
    server_ = std::make_unique<RunningServer>(deployment_, setup.run_mode);
}

HttpReply TestServer::Send(const std::string& method, const std::string& target, const std::string& content_type,
                           const std::string& body, Headers headers) const {
    if (!content_type.empty()) headers.emplace_back("Content-Type", content_type);
    return Request(Port(), method, target, headers, body);
}

namespace {

Settings DbSettings(const std::string& dsn, const Settings& extra) {
    Settings settings{{"db.spec", dsn}, {"log.request.output", "off"}, {"log.info.output", "off"}};
    // `extra` may replace any of these, db.spec included.
    for (const auto& [key, value] : extra) settings.insert_or_assign(key, value);
    return settings;
}

}  // namespace

ServerWithDb::ServerWithDb(const std::string& dsn, const Settings& settings, const std::string& routes,
                           bool replace_routes)
    : TestServer(ServerSetup{DbSettings(dsn, settings), routes, replace_routes, "", {}}) {}

}  // namespace testing_support
