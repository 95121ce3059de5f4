#pragma once

#include <chrono>
#include <string>

#include "mvc/http/headers.hpp"

namespace mvc::http {

/// One HTTP request as received; built by the server, read-only for everything after it.
struct Request {
    std::string method;          ///< as sent, e.g. "GET"
    std::string target;          ///< the raw request target: path and query
    std::string path;            ///< the target's path, percent-decoded
    std::string raw_path;        ///< the target's path as sent
    std::string query;           ///< the target's query string, without "?"
    Headers headers;
    std::string body;
    bool body_over_limit = false;  ///< the body exceeded the size limit and was not read (body empty)
    std::string remote_address;  ///< the peer's address, without port
    bool tls = false;
    unsigned version = 11;       ///< 10 or 11
    std::chrono::system_clock::time_point received_at;

    bool IsHead() const { return method == "HEAD"; }
};

/// The answer being built for one request.
struct Response {
    int status = 0;  ///< 0 until something sets it
    Headers headers;
    std::string body;
};

/// The answer left when even the error page cannot be made: 500, "Internal Server Error" as plain
/// text, and no other header.
void WriteBareServerError(Response& response);

/// Splits a request target into its decoded path, raw path and query. A path that does not
/// decode keeps its raw text. A target in absolute form ("http://host/path?query") is split by
/// its path and query; its scheme and authority are dropped.
void SplitTarget(std::string_view target, Request& request);

/// The standard reason phrase of a status code ("OK", "Not Found"), or "".
std::string_view ReasonPhrase(int status);

}  // namespace mvc::http
