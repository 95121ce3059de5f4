#include "tests/support/server_with_db.hpp"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace testing_support {

ServerWithDb::ServerWithDb(const std::string& dsn, const std::map<std::string, std::string>& settings,
                           const std::string& routes, bool replace_routes) {
    std::map<std::string, std::string> conf{{"http.addr", "127.0.0.1"},
                                            {"http.port", "0"},
                                            {"db.spec", dsn},
                                            {"log.request.output", "off"},
                                            {"log.info.output", "off"}};
    // The suite runs once with the sample's connection pool and once without (QUIZ_TEST_DB_POOL_SIZE=0).
    if (const char* pool = std::getenv("QUIZ_TEST_DB_POOL_SIZE"); pool && *pool) conf["db.pool.size"] = pool;
    for (const auto& [key, value] : settings) conf.insert_or_assign(key, value);
    deployment_.CopySample(conf);
    if (replace_routes) {
        deployment_.Write("quiz/conf/routes", routes);
    } else if (!routes.empty()) {
        std::ifstream sample(deployment_.Base() / "conf" / "routes");
        std::ostringstream text;
        text << sample.rdbuf() << routes;
        deployment_.Write("quiz/conf/routes", text.str());
    }
    server_ = std::make_unique<RunningServer>(deployment_);
}

HttpReply ServerWithDb::Send(const std::string& method, const std::string& target, const std::string& content_type,
                             const std::string& body, std::vector<std::pair<std::string, std::string>> headers) const {
    if (!content_type.empty()) headers.emplace_back("Content-Type", content_type);
    return Request(Port(), method, target, headers, body);
}

}  // namespace testing_support
