#pragma once

#include <string>
#include <string_view>

#include "mvc/testing/suite.hpp"

namespace mvc::testing {

/// The parts of an answer a self-check test looks at.
struct ProbeReply {
    int status = 0;            ///< the status code, e.g. 200
    std::string content_type;  ///< the Content-Type field's value; "" when there is none
};

/// Sends one "GET `path` HTTP/1.1" request ("Connection: close") to the running service at
/// env.host_port and reads the answer. An address beginning with ":" gets "127.0.0.1" in front;
/// one beginning with "/" is a local (Unix domain) socket; any other is "host:port" or
/// "[v6]:port". With env.tls the exchange runs over TLS without verifying the certificate: the
/// service calls its own address. Each step (resolving, connecting, the TLS handshake, sending,
/// reading) must finish within ten seconds. Throws std::runtime_error when the address is unknown
/// or has no port, or when a step fails or times out.
ProbeReply Get(const TestEnv& env, std::string_view path);

}  // namespace mvc::testing
