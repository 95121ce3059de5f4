#pragma once

#include <chrono>
#include <string>
#include <utility>
#include <vector>

namespace testing_support {

/// One parsed HTTP response.
struct HttpReply {
    int status = 0;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    /// The first header of that name (any letter case), or "".
    std::string Header(const std::string& name) const;
    /// Every header of that name, in order.
    std::vector<std::string> Headers(const std::string& name) const;
    bool Has(const std::string& name) const;
};

/// Sends raw bytes to 127.0.0.1:port and returns everything received until the server closes the
/// connection or `timeout` passes.
std::string Exchange(int port, const std::string& request,
                     std::chrono::milliseconds timeout = std::chrono::seconds(5));

/// Parses responses from `raw` (several when requests were pipelined), bodies framed by
/// Content-Length; a response to HEAD has no body, whatever its Content-Length says.
std::vector<HttpReply> ParseReplies(const std::string& raw, bool head = false);

/// Sends one request with "Connection: close" and returns its parsed response.
HttpReply Request(int port, const std::string& method, const std::string& target,
                  const std::vector<std::pair<std::string, std::string>>& headers = {},
                  const std::string& body = "");

}  // namespace testing_support
