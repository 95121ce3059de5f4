#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "mvc/http/message.hpp"

namespace mvc::http {

/// Where the server listens: a network ("tcp", "tcp4", "tcp6", "unix") and an address in that
/// network ("localhost:9000", "/run/quiz.sock").
struct ListenAddress {
    std::string network = "tcp";
    std::string address;

    bool IsTcp() const { return network.rfind("tcp", 0) == 0; }
};

struct ServerOptions {
    ListenAddress listen;
    bool tls = false;
    std::string cert_file, key_file;
    /// OpenSSL cipher list for TLS 1.2; empty: kDefaultTlsCiphers. TLS 1.3 keeps its own suites.
    std::string tls_ciphers;
    /// Strict-Transport-Security max-age on TLS answers; 0: no such header.
    std::chrono::seconds hsts_max_age{0};
    std::chrono::seconds read_timeout{0};   ///< reading one whole request; 0: no limit
    std::chrono::seconds write_timeout{0};  ///< writing one response; 0: no limit
    std::int64_t max_body_size = 0;         ///< 0 or less: no limit
    std::size_t max_header_size = 32 * 1024;
    std::size_t io_threads = 0;             ///< 0: one per core
    std::size_t workers = 64;               ///< handlers running at once
    std::chrono::seconds cancel_timeout{60};  ///< graceful stop: wait for requests in flight
};

/// TLS 1.2 suites with forward secrecy (ECDHE) and authenticated encryption (AES-GCM,
/// ChaCha20-Poly1305) only, strongest first within each key type.
inline constexpr const char* kDefaultTlsCiphers =
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305:"
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256";

/// How one request is answered, decided on an I/O thread as soon as the request is read.
struct Handling {
    /// Fills the response; must not throw. It may refer to the request, which lives until the
    /// answer is written.
    std::function<void(Response&)> respond;
    /// `respond` may block (database calls) and runs on the worker pool; when false it runs right
    /// on the I/O thread.
    bool blocking = true;
};

/// Decides, on an I/O thread, how a request is answered; must not block.
using Handler = std::function<Handling(const Request&)>;

/// The listener could not be opened, or the TLS certificate or key could not be loaded.
struct ListenError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

/// How serving ended.
struct ServeOutcome {
    std::string reason;     ///< "server closed" after a stop, else the listener's error
    bool drained = true;    ///< false when requests were still running at the stop deadline
};

/// An HTTP/1.1 server: keep-alive and pipelined requests answered in order, read and write
/// time-outs, a request-body limit, optional TLS, and a graceful stop. I/O runs on a few threads;
/// blocking handlings run on a separate pool so that they never stall other connections.
class Server {
public:
    Server(ServerOptions options, Handler handler);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    /// Opens the listener. Throws ListenError with the reason.
    void Listen();
    /// The address actually listened on; for TCP with the real port (useful with port 0).
    std::string BoundAddress() const;
    /// Makes SIGINT and SIGTERM log the stop and call Shutdown. Call before Serve.
    void HandleStopSignals();
    /// Makes SIGHUP call `reopen` (on the listener's thread) instead of ending the process: the
    /// signal log rotation sends to have log files opened again. Call before Serve.
    void HandleReopenSignal(std::function<void()> reopen);
    /// Serves until Shutdown, a stop signal, or a listener failure. Blocks the calling thread.
    ServeOutcome Serve();
    /// Stops accepting, closes idle connections, lets requests in flight finish and makes Serve
    /// return once they have, or after the cancel time-out. Safe from any thread, idempotent.
    void Shutdown();

    struct Impl;  ///< the server's state, shared with its connections

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace mvc::http
