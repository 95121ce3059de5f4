/*
 * Picks the listen address in one of three cases, keyed on the effective port, then refuses TLS on
 * any network other than TCP.
 */
#include "mvc/startup/listen_address.hpp"

#include "mvc/config/settings.hpp"

namespace mvc::startup {

http::ListenAddress ComputeListenAddress(std::int64_t port_option, const config::Settings& settings) {
    // A nonzero option wins. For example, option 0 with http.port 9000 and an empty http.addr
    // gives "localhost:9000".
    const std::int64_t port = port_option != 0 ? port_option : settings.http_port;
    http::ListenAddress address;
    if (port != 0) {
        address.address = (settings.http_addr.empty() ? "localhost" : settings.http_addr) + ":" + std::to_string(port);
    } else if (auto colon = settings.http_addr.find(':'); colon != std::string::npos) {
        address.network = settings.http_addr.substr(0, colon);
        address.address = settings.http_addr.substr(colon + 1);
    } else {
        address.address = (settings.http_addr.empty() ? "localhost" : settings.http_addr) + ":0";
    }
    if (settings.http_ssl && !address.IsTcp()) {
        throw config::StartupError("SSL is only supported for TCP sockets. Specify a port to listen on.");
    }
    return address;
}

}  // namespace mvc::startup
