/*
 * Sends one GET to the running service and returns its status and Content-Type for self-check
 * tests. Get calls Fetch, which picks a local socket, plain TCP or TLS over TCP from the address
 * and env.tls; Exchange then writes the request and reads one reply through whichever stream was
 * built. Every asynchronous step goes through Await, which runs the one io_context of that Fetch
 * with its own ten-second timer whose expiry calls the step's cancel function. Check turns any
 * step's error into a std::runtime_error naming the step and the address. All work runs on the
 * calling thread, and the context is restarted before each step.
 */
#include "mvc/testing/http_probe.hpp"

#include <chrono>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/local/stream_protocol.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <fmt/format.h>

namespace mvc::testing {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
using tcp = asio::ip::tcp;
using Response = bhttp::response<bhttp::string_body>;

// The deadline applies to each step separately, so a TLS fetch (resolve, connect, handshake, send,
// read) can take up to five times this in all.
constexpr auto kTimeout = std::chrono::seconds(10);
constexpr std::string_view kUserAgent = "quiz-selfcheck";

// Runs one asynchronous operation to completion on this thread; `cancel` stops it at the deadline.
template <class Start>
beast::error_code Await(asio::io_context& io, const std::function<void()>& cancel, Start start) {
    beast::error_code outcome;
    bool timed_out = false;
    asio::steady_timer deadline(io, kTimeout);
    // When the step finishes first, its handler cancels the timer and this handler sees an error,
    // so only a real expiry sets timed_out and calls cancel.
    deadline.async_wait([&](beast::error_code error) {
        if (error) return;
        timed_out = true;
        cancel();
    });
    // The completion handler accepts and ignores any further arguments, such as bytes transferred
    // or the endpoint connected, and keeps only the error; cancelling the timer leaves no work, so
    // run() returns.
    start([&](beast::error_code error, auto&&...) {
        outcome = error;
        deadline.cancel();
    });
    // The previous step's run() left the context stopped; without restart this run() would return
    // at once and the step would never complete.
    io.restart();
    io.run();
    // After a timeout the step itself still ends, with the error that closing or cancelling
    // caused; timed_out replaces that error so the message says that the deadline passed.
    return timed_out ? beast::error_code(asio::error::timed_out) : outcome;
}

void Check(beast::error_code error, std::string_view step, std::string_view address) {
    if (error) throw std::runtime_error(fmt::format("Could not {} {}: {}", step, address, error.message()));
}

template <class Stream>
Response Exchange(asio::io_context& io, Stream& stream, const std::function<void()>& cancel,
                  const std::string& address, std::string_view path) {
    // Version 11 stands for HTTP/1.1 in Beast's request constructor.
    bhttp::request<bhttp::empty_body> request{bhttp::verb::get, beast::string_view(path.data(), path.size()), 11};
    request.set(bhttp::field::host, address.front() == '/' ? std::string("localhost") : address);
    request.set(bhttp::field::user_agent, beast::string_view(kUserAgent.data(), kUserAgent.size()));
    request.set(bhttp::field::connection, "close");
    Check(Await(io, cancel, [&](auto done) { bhttp::async_write(stream, request, done); }), "send to", address);

    beast::flat_buffer buffer;
    Response response;
    Check(Await(io, cancel, [&](auto done) { bhttp::async_read(stream, buffer, response, done); }), "read from",
          address);
    return response;
}

// "host:port" or "[v6]:port" into host and port.
std::pair<std::string, std::string> SplitHostPort(const std::string& address) {
    // rfind finds the port's colon even when the host has colons of its own, as in "[::1]:8080".
    const auto colon = address.rfind(':');
    if (colon == std::string::npos) throw std::runtime_error("Listen address without a port: " + address);
    auto host = address.substr(0, colon);
    // Brackets are removed only when both ends have one: "[::1]:8080" yields "::1" and "8080".
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
    return {host, address.substr(colon + 1)};
}

Response Fetch(const TestEnv& env, std::string_view path) {
    std::string address = env.host_port;
    // The emptiness check must come before front() is read, which would be undefined on an empty
    // string.
    if (address.empty()) throw std::runtime_error("The service's listen address is not known");
    if (address.front() == ':') address = "127.0.0.1" + address;

    asio::io_context io;
    if (address.front() == '/') {
        asio::local::stream_protocol::socket socket(io);
        // Closing the socket makes the pending connect, write or read end with an error; the close
        // error itself is dropped because the timeout is what gets reported.
        const std::function<void()> cancel = [&] {
            beast::error_code ignored;
            socket.close(ignored);
        };
        const asio::local::stream_protocol::endpoint endpoint(address);
        Check(Await(io, cancel, [&](auto done) { socket.async_connect(endpoint, done); }), "connect to", address);
        return Exchange(io, socket, cancel, address, path);
    }

    // SplitHostPort throws before any I/O when the address has no colon.
    const auto host_port = SplitHostPort(address);
    tcp::resolver resolver(io);
    tcp::resolver::results_type endpoints;
    // A lookup that times out is stopped by cancelling the resolver, since there is no socket yet.
    Check(Await(io, [&] { resolver.cancel(); },
                [&](auto done) {
                    // endpoints is captured by reference and filled before done records the error;
                    // Await returns only after this handler ran, so endpoints is set when Check
                    // passes.
                    resolver.async_resolve(host_port.first, host_port.second, [&endpoints, done](beast::error_code error, auto results) {
                        endpoints = std::move(results);
                        done(error);
                    });
                }),
          "resolve", address);

    if (!env.tls) {
        tcp::socket socket(io);
        const std::function<void()> cancel = [&] {
            beast::error_code ignored;
            socket.close(ignored);
        };
        Check(Await(io, cancel, [&](auto done) { asio::async_connect(socket, endpoints, done); }), "connect to",
              address);
        return Exchange(io, socket, cancel, address, path);
    }

    // The service calls its own listen address, so there is no third party to authenticate, and
    // its certificate may well be issued for a name other than that address.
    asio::ssl::context tls(asio::ssl::context::tls_client);
    tls.set_verify_mode(asio::ssl::verify_none);
    asio::ssl::stream<tcp::socket> stream(io, tls);
    const std::function<void()> cancel = [&] {
        beast::error_code ignored;
        // Closing the TCP socket under the TLS stream ends a pending connect, handshake, write or
        // read alike.
        stream.lowest_layer().close(ignored);
    };
    Check(Await(io, cancel, [&](auto done) { asio::async_connect(stream.lowest_layer(), endpoints, done); }),
          "connect to", address);
    // The handshake needs the connected TCP socket; Exchange then sends and reads through the TLS
    // layer.
    Check(Await(io, cancel, [&](auto done) { stream.async_handshake(asio::ssl::stream_base::client, done); }),
          "complete the TLS handshake with", address);
    return Exchange(io, stream, cancel, address, path);
}

}  // namespace

ProbeReply Get(const TestEnv& env, std::string_view path) {
    const Response response = Fetch(env, path);
    // Beast gives an empty view for a missing field, so a reply without Content-Type yields "".
    const auto content_type = response[bhttp::field::content_type];
    // result_int gives the numeric code even for statuses Beast has no name for.
    return {static_cast<int>(response.result_int()), std::string(content_type.data(), content_type.size())};
}

}  // namespace mvc::testing
