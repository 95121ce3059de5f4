#include "app/run.hpp"

#include "mvc/log/log.hpp"
#include "mvc/startup/serve.hpp"

namespace app {

void Register() {
    mvc::log::App().info("Starting the quiz server");
}

int Run(const mvc::startup::Environment& env, std::int64_t port) {
    Register();
    mvc::startup::Serve(env, port, [](const mvc::http::Request&, mvc::http::Response& response) {
        response.status = 404;
        response.headers.Set("Content-Type", "text/plain; charset=utf-8");
        response.body = "Not Found";
    });
    return 0;
}

}  // namespace app
