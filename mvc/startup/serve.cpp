#include "mvc/startup/serve.hpp"

#include <iostream>

#include "mvc/log/log.hpp"
#include "mvc/startup/listen_address.hpp"

namespace mvc::startup {

bool Serve(const Environment& env, std::int64_t port_option, http::Handler handler) {
    const auto& settings = env.settings;
    http::ServerOptions options;
    options.listen = ComputeListenAddress(port_option, settings);
    options.tls = settings.http_ssl;
    options.cert_file = settings.http_ssl_cert;
    options.key_file = settings.http_ssl_key;
    options.read_timeout = settings.timeout_read;
    options.write_timeout = settings.timeout_write;
    options.max_body_size = settings.max_request_size;
    options.workers = static_cast<std::size_t>(settings.workers);
    options.cancel_timeout = settings.cancel_timeout;

    http::Server server(options, std::move(handler));
    server.HandleStopSignals();
    try {
        server.Listen();
    } catch (const http::ListenError& e) {
        throw config::StartupError(std::string("Failed to listen: ") + e.what());
    }
    std::cout << "Listening on " << server.BoundAddress() << (options.tls ? " (TLS)" : "") << "..." << std::endl;
    auto outcome = server.Serve();
    log::Server().warn("Server exiting: {}", outcome.reason);
    std::cerr << "\nQuiz server stopped normally.\n" << std::endl;
    return outcome.drained;
}

}  // namespace mvc::startup
