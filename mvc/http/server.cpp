/*
 * Runs an HTTP/1.1 server on Boost.Beast. Listen opens one TCP or Unix acceptor, and Serve runs
 * the acceptor's loop plus one loop per I/O thread, blocking until a stop. Each accepted socket
 * becomes a StreamConnection on a loop picked in turn. It reads a request, asks the handler for a
 * Handling, runs its respond inline or on the worker pool, writes head and body in one write, then
 * reads the next request. Impl's mutex guards the connection list, the open count and the stop
 * flags, and `changed` wakes Serve as they move. BeginStop closes the listener and asks live
 * connections to stop when idle, and Serve waits up to cancel_timeout for the count to reach zero.
 */
#include "mvc/http/server.hpp"

#include <array>
#include <atomic>
#include <condition_variable>
#include <iostream>
#include <limits>
#include <list>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <boost/asio.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>

#include "mvc/http/response_head.hpp"
#include "mvc/log/log.hpp"
#include "mvc/text/ascii.hpp"

namespace mvc::http {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace ssl = boost::asio::ssl;
using tcp = asio::ip::tcp;
using local = asio::local::stream_protocol;

using TcpStream = beast::tcp_stream;
using TlsStream = beast::ssl_stream<beast::tcp_stream>;
using UnixStream = beast::basic_stream<local>;

// The result points into the Beast view's storage and copies nothing, so it is valid only while
// that field is.
std::string_view View(beast::string_view text) { return {text.data(), text.size()}; }

// Framing that the parser accepts but that would let a request be read two ways: answered 400.
bool AmbiguousFraming(const bhttp::request_parser<bhttp::string_body>& parser) {
    const auto& head = parser.get();
    const auto encodings = head.count(bhttp::field::transfer_encoding);
    const auto lengths = head.count(bhttp::field::content_length);
    // A request carrying both Transfer-Encoding and Content-Length could be framed by either, so
    // it is refused outright.
    if (encodings > 0 && lengths > 0) return true;
    if (encodings > 1) return true;
    // Any single encoding other than plain "chunked" is refused; for example, "gzip, chunked"
    // counts as ambiguous here.
    if (encodings == 1 &&
        !ascii::EqualsIgnoreCase(ascii::TrimBlanks(View(head[bhttp::field::transfer_encoding])), "chunked")) {
        return true;
    }
    // Repeated Content-Length fields pass only when all are equal after trimming: "5" and " 5"
    // pass, "5" and "6" are refused.
    if (lengths > 1) {
        auto range = head.equal_range(bhttp::field::content_length);
        const std::string_view first = ascii::TrimBlanks(View(range.first->value()));
        for (auto it = range.first; it != range.second; ++it) {
            if (ascii::TrimBlanks(View(it->value())) != first) return true;
        }
    }
    return false;
}

}  // namespace

// Declared ahead so that Impl can keep weak pointers to connections.
class Connection;

// Async handlers capture shared_from_this(), and each connection holds a shared pointer too, so
// Impl lives while any of them is pending.
struct Server::Impl : std::enable_shared_from_this<Server::Impl> {
    Impl(ServerOptions opts, Handler h)
        : options(std::move(opts)), handler(std::move(h)), signals(io), reopen_signals(io), workers(options.workers) {}

    ServerOptions options;
    Handler handler;
    // The Strict-Transport-Security line of TLS answers, or empty.
    const std::string hsts_field = options.hsts_max_age.count() > 0
                                       ? "Strict-Transport-Security: max-age=" + std::to_string(options.hsts_max_age.count())
                                       : std::string();
    // Declared before the signal sets and acceptors, which are built on it, so that it is
    // constructed first.
    asio::io_context io;  // the listener, signals and timers, on a thread of their own
    // One event loop per I/O thread: a connection lives on one of them, so its handlers never run
    // at once and need no strand. New connections are taken at once even when every loop is busy.
    std::vector<std::unique_ptr<asio::io_context>> loops;
    std::atomic<std::size_t> next_loop{0};

    // Round robin: with 3 loops, the fourth connection goes back to loop 0. Serve fills `loops`
    // before the first Accept, so the modulo never divides by zero.
    asio::any_io_executor NextLoop() { return loops[next_loop++ % loops.size()]->get_executor(); }
    asio::signal_set signals;
    asio::signal_set reopen_signals;
    // Set by HandleReopenSignal; called on the io thread for each SIGHUP.
    std::function<void()> reopen;
    // Sized from options.workers, so at most that many blocking respond calls run at the same
    // time.
    asio::thread_pool workers;
    // Engaged by Listen only when options.tls is set; Accept wraps new sockets in TLS exactly when
    // it is engaged.
    std::optional<ssl::context> tls;
    // Listen engages at most one of the two acceptors, and Accept uses whichever is engaged.
    std::optional<tcp::acceptor> tcp_acceptor;
    std::optional<local::acceptor> unix_acceptor;
    std::string bound_address;

    // Guards the list, the count, the three stop fields below, and the wake-ups sent through
    // `changed`.
    std::mutex mutex;
    std::condition_variable changed;
    // Weak pointers, so the list never keeps a finished connection alive; expired entries are
    // pruned in StartConnection.
    std::list<std::weak_ptr<Connection>> connections;
    // Counts connections constructed and not yet destroyed; Serve's drain wait ends when it
    // reaches zero.
    std::size_t open_connections = 0;
    bool stopping = false;
    bool give_up = false;  // stop without waiting any longer for requests in flight
    std::string stop_reason;

    void Accept();
    void OnFatalAcceptError(const boost::system::error_code& ec);
    void BeginStop(std::string reason);
    void AwaitStopSignal();
    void AwaitReopenSignal();
    void CloseListener();
    template <class Stream>
    void StartConnection(Stream stream, std::string remote);
};

// One client connection, whatever its transport. Reads a request, hands it to the worker pool,
// writes the answer, and reads the next one: pipelined requests are thereby answered in order.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    virtual ~Connection() = default;
    virtual void Start() = 0;
    /// On the connection's strand: close when waiting for a request with nothing received, else
    /// close after the current answer.
    virtual void StopWhenIdle() = 0;
};

namespace {

// One instantiation per transport (TcpStream, TlsStream, UnixStream); the `if constexpr` branches
// keep TLS-only steps out of the others.
template <class Stream>
class StreamConnection final : public Connection {
public:
    StreamConnection(std::shared_ptr<Server::Impl> server, Stream stream, std::string remote)
        : server_(std::move(server)), stream_(std::move(stream)), remote_(std::move(remote)) {}

    // Runs when the last shared pointer goes away, which happens only after the final pending
    // completion handler has finished; it then wakes Serve's drain wait.
    ~StreamConnection() override {
        std::lock_guard lock(server_->mutex);
        --server_->open_connections;
        server_->changed.notify_all();
    }

    void Start() override {
        // Before the handshake, a deadline applies even when read_timeout is 0 (30 seconds then),
        // so a client that sends nothing is closed.
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            SetDeadline(server_->options.read_timeout.count() > 0 ? server_->options.read_timeout
                                                                  : std::chrono::seconds(30));
            // The first bytes tell a TLS client (a handshake record) from plain HTTP sent to this port.
            Lowest().async_read_some(buffer_.prepare(1024), [self = Self()](beast::error_code ec, std::size_t n) {
                if (ec) return self->Close();
                self->buffer_.commit(n);
                self->OnFirstBytes();
            });
        } else {
            ReadHeader();
        }
    }

    void StopWhenIdle() override {
        // Dispatch runs the lambda on the connection's own loop, so the flags are only ever
        // touched there.
        asio::dispatch(stream_.get_executor(), [self = Self()] {
            self->close_after_answer_ = true;
            // Idle means waiting for a request with no bytes buffered and none parsed. Otherwise
            // the pending read or answer goes on, and close_after_answer_ ends the connection
            // afterwards.
            if (self->reading_ && self->buffer_.size() == 0 && !(self->parser_ && self->parser_->got_some())) {
                self->Close();
            }
        });
    }

private:
    // Every completion handler captures this pointer, keeping the connection alive while an
    // operation is pending.
    std::shared_ptr<StreamConnection> Self() {
        return std::static_pointer_cast<StreamConnection>(shared_from_this());
    }

    // The TCP-level stream under any TLS layer; deadlines, shutdown and close act on it.
    auto& Lowest() { return beast::get_lowest_layer(stream_); }

    void OnFirstBytes() {
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            constexpr unsigned char kHandshakeRecord = 0x16;
            // The read completed without error, so buffer_ holds at least one byte; the first byte
            // of a TLS record gives its content type.
            const auto first = static_cast<unsigned char>(*static_cast<const char*>(buffer_.data().data()));
            if (first != kHandshakeRecord) return RefusePlainHttp();
            // The bytes already read are passed as the handshake's initial input. `used` is how
            // many it took, and any remainder stays in buffer_ for the first request.
            stream_.async_handshake(ssl::stream_base::server, buffer_.data(),
                                    [self = Self()](beast::error_code ec, std::size_t used) {
                                        if (ec) return self->Close();
                                        self->buffer_.consume(used);
                                        self->ReadHeader();
                                    });
        }
    }

    // Plain HTTP on the TLS port: answered in plain text, so that the client learns why.
    void RefusePlainHttp() {
        static const std::string kBody = "Bad Request: this port speaks HTTPS; send the request with https://\n";
        // Built once, on first use, and shared by every connection of this type.
        static const std::string kAnswer = "HTTP/1.1 400 Bad Request\r\nContent-Type: text/plain; charset=utf-8\r\n"
                                           "Connection: close\r\nContent-Length: " +
                                           std::to_string(kBody.size()) + "\r\n\r\n" + kBody;
        // Makes Close drain the rest of the client's plain request first, so that the client reads
        // this answer instead of a reset.
        unread_input_ = true;
        SetDeadline(server_->options.write_timeout.count() > 0 ? server_->options.write_timeout
                                                               : std::chrono::seconds(30));
        // Written on the TCP layer because no TLS session exists. Close follows whether or not the
        // write succeeded.
        asio::async_write(Lowest(), asio::buffer(kAnswer),
                          [self = Self()](beast::error_code, std::size_t) { self->Close(); });
    }

    // On TLS answers, tells browsers to use HTTPS only for this host from now on.
    std::string_view TransportSecurity(const Headers& fields) {
        // Plain TCP and Unix connections always get an empty field.
        if constexpr (std::is_same_v<Stream, TlsStream>) {
            const auto& field = server_->hsts_field;
            // A Strict-Transport-Security field set by the handler takes precedence, so the answer
            // never carries two.
            if (!field.empty() && !fields.Has("Strict-Transport-Security")) return field;
        }
        return {};
    }

    // A limit of 0 or less means no deadline at all.
    void SetDeadline(std::chrono::seconds limit) {
        if (limit.count() > 0) {
            Lowest().expires_after(limit);
        } else {
            Lowest().expires_never();
        }
    }

    // Top of each request cycle: reached from Start, after the handshake, and after every
    // keep-alive answer.
    void ReadHeader() {
        // When a stop is pending, pipelined bytes already in buffer_ are still read and answered;
        // only an empty buffer closes here.
        if (close_after_answer_ && buffer_.size() == 0) return Close();
        // A fresh parser for each request, since a Beast parser reads one message.
        parser_.emplace();
        parser_->header_limit(static_cast<std::uint32_t>(server_->options.max_header_size));
        if (server_->options.max_body_size > 0) {
            parser_->body_limit(static_cast<std::uint64_t>(server_->options.max_body_size));
        } else {
            // Not boost::none: this Beast compares "length > none" as true and rejects every body.
            parser_->body_limit(std::numeric_limits<std::uint64_t>::max());
        }
        // Tells StopWhenIdle that the connection is waiting for a request.
        reading_ = true;
        // One deadline covers both header and body, since ReadBody sets none of its own.
        SetDeadline(server_->options.read_timeout);
        bhttp::async_read_header(stream_, buffer_, *parser_,
                                 [self = Self()](beast::error_code ec, std::size_t) { self->OnHeader(ec); });
    }

    void OnHeader(beast::error_code ec) {
        if (ec) return OnReadError(ec);
        // Checked before any body is read; Reject then answers and closes, so the body is never
        // taken as a request.
        if (AmbiguousFraming(*parser_)) return Reject(400, "Bad Request: ambiguous message framing");
        // HTTP/1.1 requires exactly one Host field; HTTP/1.0 may leave it out.
        const auto hosts = parser_->get().count(bhttp::field::host);
        // For example, HTTP/1.0 without Host passes, HTTP/1.1 without one is refused, and two Host
        // fields are refused in any version. Beast encodes the version as 10 or 11.
        if (hosts > 1 || (hosts == 0 && parser_->get().version() >= 11)) {
            return Reject(400, hosts ? "Bad Request: more than one Host header" : "Bad Request: missing Host header");
        }
        auto expect = parser_->get()[bhttp::field::expect];
        // The interim answer is sent only when the client asked for it and a body is still to
        // come; otherwise the body is read at once.
        if (!expect.empty() && ascii::EqualsIgnoreCase(ascii::TrimBlanks(View(expect)), "100-continue") &&
            !parser_->is_done()) {
            static const std::string kContinue = "HTTP/1.1 100 Continue\r\n\r\n";
            asio::async_write(stream_, asio::buffer(kContinue),
                              [self = Self()](beast::error_code write_ec, std::size_t) {
                                  if (write_ec) return self->Close();
                                  self->ReadBody();
                              });
            return;
        }
        ReadBody();
    }

    void ReadBody() {
        // Continues with the same parser from the parsed header through to the end of the body,
        // reading into the shared buffer.
        bhttp::async_read(stream_, buffer_, *parser_,
                          [self = Self()](beast::error_code ec, std::size_t) { self->OnRequest(ec); });
    }

    void OnReadError(beast::error_code ec) {
        reading_ = false;
        if (ec == bhttp::error::header_limit) return Reject(431, "Request Header Fields Too Large");
        // The parser stops as soon as the declared or received body length passes max_body_size.
        if (ec == bhttp::error::body_limit) {
            unread_input_ = true;
            // The request is still answered, as one without a body; the rest of the body is never
            // read, so the connection closes after the answer.
            close_after_answer_ = true;
            return Dispatch(/*body_over_limit=*/true);
        }
        // Beast's own HTTP parse errors get a 400. end_of_stream (the client closed between
        // requests) and partial_message (closed mid-request) just close, since no one is left to
        // read an answer. Socket errors and timeouts also just close.
        if (ec.category() == bhttp::make_error_code(bhttp::error::bad_target).category() &&
            ec != bhttp::error::end_of_stream &&
            ec != bhttp::error::partial_message) {
            return Reject(400, "Bad Request");
        }
        Close();
    }

    void OnRequest(beast::error_code ec) {
        if (ec) return OnReadError(ec);
        reading_ = false;
        Dispatch(/*body_over_limit=*/false);
    }

    void Dispatch(bool body_over_limit) {
        // Releasing and then resetting the parser means StopWhenIdle finds none while the handler
        // runs.
        auto message = parser_->release();
        parser_.reset();
        auto request = std::make_shared<Request>();
        request->received_at = std::chrono::system_clock::now();
        request->method = std::string(message.method_string());
        request->target = std::string(message.target());
        SplitTarget(request->target, *request);
        for (const auto& field : message) {
            request->headers.Add(std::string(field.name_string()), std::string(field.value()));
        }
        // On an over-limit body the body stays empty; the handler learns of it from
        // body_over_limit.
        if (!body_over_limit) request->body = std::move(message.body());
        request->body_over_limit = body_over_limit;
        request->remote_address = remote_;
        request->tls = std::is_same_v<Stream, TlsStream>;
        request->version = message.version();
        // Beast's rule: HTTP/1.1 keeps the connection unless told Connection: close; HTTP/1.0
        // keeps it only with keep-alive.
        keep_alive_ = message.keep_alive();
        // No deadline while the handler runs; SendResponse sets the write deadline.
        Lowest().expires_never();
        auto handling = Decide(*request);
        // A non-blocking handling is filled and written right here, with no thread hop.
        if (!handling.blocking) {
            Response response;
            Respond(handling.respond, response);
            return Write(*request, std::move(response));
        }
        // A handling that may block on the database runs on the worker pool, then comes back to
        // this connection's loop to write.
        asio::post(server_->workers, [self = Self(), request, respond = std::move(handling.respond)] {
            auto response = std::make_shared<Response>();
            self->Respond(respond, *response);
            // Back on the connection's loop, so Write never runs alongside the connection's other
            // handlers.
            asio::post(self->stream_.get_executor(), [self, request, response] {
                self->Write(*request, std::move(*response));
            });
        });
    }

    // Handlers answer their own failures; these keep a stray one from ending the process.
    Handling Decide(const Request& request) {
        // Only std::exception is caught. The fallback answer is marked non-blocking, so it is
        // written on this thread.
        try {
            return server_->handler(request);
        } catch (const std::exception& e) {
            log::Server().error("Handler failed: {}", e.what());
            return {WriteBareServerError, /*blocking=*/false};
        }
    }

    void Respond(const std::function<void(Response&)>& respond, Response& response) {
        try {
            respond(response);
        } catch (const std::exception& e) {
            log::Server().error("Handler failed: {}", e.what());
            WriteBareServerError(response);
        }
    }

    void Write(const Request& request, Response&& response) {
        HeadFraming framing;
        framing.version = request.version;
        framing.status = response.status == 0 ? 200 : response.status;
        // Taken before a HEAD answer's body is cleared, so HEAD advertises the size the body would
        // have.
        framing.content_length = response.body.size();
        // A pending stop or an over-limit body forces Connection: close even when the client asked
        // to keep the connection.
        framing.keep_alive = keep_alive_ && !close_after_answer_;
        framing.extra_field = TransportSecurity(response.headers);
        if (request.IsHead()) response.body.clear();
        SendResponse(framing, response.headers, std::move(response.body));
    }

    // Used when the request may be only partly read: unread_input_ makes Close drain, and
    // keep_alive is always false.
    void Reject(int status, std::string_view text) {
        unread_input_ = true;
        Headers fields;
        fields.Add("Content-Type", "text/plain; charset=utf-8");
        HeadFraming framing;
        // Version keeps its default of 11, because the request's version may not be known yet.
        framing.status = status;
        framing.content_length = text.size();
        framing.keep_alive = false;
        // TLS rejections still carry the Strict-Transport-Security field.
        framing.extra_field = TransportSecurity(fields);
        SendResponse(framing, fields, std::string(text));
    }

    // The head is written by hand into a buffer kept with the connection, and sent together with
    // the body in one gathered write.
    void SendResponse(const HeadFraming& framing, const Headers& fields, std::string body) {
        head_.clear();
        // Only fields dropped for holding CR, LF or NUL are counted; dropped framing fields are
        // not logged.
        if (const auto dropped = AppendResponseHead(head_, framing, fields)) {
            log::Server().error("Left out {} answer header field(s) holding CR, LF or NUL", dropped);
        }
        // head_ and body_ are members because async_write needs its buffers to stay alive until it
        // completes.
        body_ = std::move(body);
        // Copied because `framing` refers to the caller's local, which is gone when the write
        // completes.
        const bool keep_alive = framing.keep_alive;
        SetDeadline(server_->options.write_timeout);
        const std::array<asio::const_buffer, 2> buffers{asio::buffer(head_), asio::buffer(body_)};
        asio::async_write(stream_, buffers, [self = Self(), keep_alive](beast::error_code ec, std::size_t) {
            // Releases the body's memory at once; head_ keeps its capacity for the next answer.
            self->body_ = {};
            if (ec || !keep_alive) return self->Close();
            // On keep-alive the next cycle starts, and ReadHeader itself closes if a stop arrived
            // and nothing is buffered.
            self->ReadHeader();
        });
    }

    void Close() {
        reading_ = false;
        beast::error_code ignored;
        auto& socket = Lowest().socket();
        // Sends FIN so the client sees the answer end, while the read side stays open for
        // draining.
        socket.shutdown(std::decay_t<decltype(socket)>::shutdown_send, ignored);
        // Nothing buffered and nothing pending from the client: close at once.
        if (buffer_.size() == 0 && !unread_input_) return Lowest().close();
        // Request bytes left unread would make the kernel reset the connection and the client could
        // lose the answer just sent: read and drop them for a moment first.
        buffer_.clear();
        // Each drain read gets a fresh 2-second limit. The loop ends when the client closes,
        // fails, or sends nothing for 2 seconds.
        Lowest().expires_after(std::chrono::seconds(2));
        Lowest().async_read_some(buffer_.prepare(16 * 1024), [self = Self()](beast::error_code ec, std::size_t) {
            if (ec) return self->Lowest().close();
            self->buffer_.clear();
            // Keeps the next Close call draining rather than closing at once.
            self->unread_input_ = true;
            self->Close();
        });
    }

    std::shared_ptr<Server::Impl> server_;
    Stream stream_;
    std::string remote_;
    // Holds bytes read beyond the current request, such as pipelined requests, which carry over to
    // the next parser.
    beast::flat_buffer buffer_;
    std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
    std::string head_;  // the answer's head being written; its capacity is kept for the next
    std::string body_;
    bool reading_ = false;
    bool unread_input_ = false;  // the client may still be sending what was never read
    // Taken from each request as it is dispatched; Write combines it with close_after_answer_.
    bool keep_alive_ = true;
    bool close_after_answer_ = false;
};

// ALPN: HTTP/1.1 when the client offers it; otherwise the connection goes on without a protocol
// named, as before ALPN.
int SelectHttp11(SSL*, const unsigned char** out, unsigned char* out_length, const unsigned char* offered,
                 unsigned int offered_length, void*) {
    // In ALPN wire format, each protocol name is preceded by its length; 8 is the length of
    // "http/1.1".
    static constexpr unsigned char kHttp11[] = {8, 'h', 't', 't', 'p', '/', '1', '.', '1'};
    unsigned char* selected = nullptr;
    if (SSL_select_next_proto(&selected, out_length, kHttp11, sizeof kHttp11, offered, offered_length) !=
        OPENSSL_NPN_NEGOTIATED) {
        // NOACK lets the handshake go on with no protocol selected, rather than failing it.
        return SSL_TLSEXT_ERR_NOACK;
    }
    *out = selected;
    return SSL_TLSEXT_ERR_OK;
}

// TLS 1.2 and 1.3 only; in TLS 1.2 the configured suites, in the server's order of preference.
void SetUpTls(ssl::context& tls, const ServerOptions& options) {
    tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 | ssl::context::no_sslv3 |
                    ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 | ssl::context::no_compression);
    SSL_CTX* context = tls.native_handle();
    // Sets a minimum version on top of the no_tlsv1 flags above, so nothing older than TLS 1.2 is
    // negotiated.
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    SSL_CTX_set_options(context, SSL_OP_CIPHER_SERVER_PREFERENCE | SSL_OP_NO_RENEGOTIATION);
    const std::string ciphers = options.tls_ciphers.empty() ? kDefaultTlsCiphers : options.tls_ciphers;
    // Returns 1 only when at least one listed suite can be used. It affects TLS 1.2 only, while
    // TLS 1.3 suites stay as OpenSSL sets them.
    if (SSL_CTX_set_cipher_list(context, ciphers.c_str()) != 1) {
        throw ListenError("http.sslciphers: no usable TLS 1.2 suite in \"" + ciphers + "\"");
    }
    SSL_CTX_set_alpn_select_cb(context, SelectHttp11, nullptr);
    // These calls throw when the certificate or key file cannot be loaded, and Listen turns the
    // exception into a ListenError.
    tls.use_certificate_chain_file(options.cert_file);
    tls.use_private_key_file(options.key_file, ssl::context::pem);
}

// Examples: "[::1]:8080" gives "::1" and "8080"; "localhost:9000" gives "localhost" and "9000";
// ":9000" gives an empty host. rfind splits an unbracketed "::1:80" at its last colon. The port is
// checked only by the resolver.
std::pair<std::string, std::string> SplitHostPort(const std::string& address) {
    if (!address.empty() && address.front() == '[') {
        auto close = address.find(']');
        if (close != std::string::npos && close + 1 < address.size() && address[close + 1] == ':') {
            return {address.substr(1, close - 1), address.substr(close + 2)};
        }
        throw ListenError("address " + address + ": missing port in address");
    }
    auto colon = address.rfind(':');
    if (colon == std::string::npos) throw ListenError("address " + address + ": missing port in address");
    return {address.substr(0, colon), address.substr(colon + 1)};
}

}  // namespace

template <class Stream>
void Server::Impl::StartConnection(Stream stream, std::string remote) {
    auto connection = std::make_shared<StreamConnection<Stream>>(shared_from_this(), std::move(stream), std::move(remote));
    {
        std::lock_guard lock(mutex);
        // Counted and listed under the same lock that BeginStop takes, so a connection is either
        // in BeginStop's snapshot or sees stopping set here.
        ++open_connections;
        std::erase_if(connections, [](const auto& weak) { return weak.expired(); });
        connections.push_back(connection);
        // Covers a stop that began after this connection was accepted, which BeginStop's snapshot
        // missed.
        if (stopping) connection->StopWhenIdle();
    }
    connection->Start();
}

// The acceptor runs on `io`, while NextLoop hands each new socket to a connection loop.
void Server::Impl::Accept() {
    auto self = shared_from_this();
    if (tcp_acceptor) {
        tcp_acceptor->async_accept(NextLoop(), [self](beast::error_code ec, tcp::socket socket) {
            if (ec) return self->OnFatalAcceptError(ec);
            beast::error_code ignored;
            // Turns off Nagle's delay so that small answers go out at once; a failure here is
            // ignored.
            socket.set_option(tcp::no_delay(true), ignored);
            auto endpoint = socket.remote_endpoint(ignored);
            // The remote address is empty when the peer's endpoint cannot be read, for instance
            // when it has already disconnected.
            auto remote = ignored ? std::string() : endpoint.address().to_string();
            if (self->tls) {
                self->StartConnection(TlsStream(TcpStream(std::move(socket)), *self->tls), std::move(remote));
            } else {
                self->StartConnection(TcpStream(std::move(socket)), std::move(remote));
            }
            // Re-arms after each connection; the chain ends only through OnFatalAcceptError.
            self->Accept();
        });
    } else if (unix_acceptor) {
        unix_acceptor->async_accept(NextLoop(), [self](beast::error_code ec, local::socket socket) {
            if (ec) return self->OnFatalAcceptError(ec);
            self->StartConnection(UnixStream(std::move(socket)), "@");
            self->Accept();
        });
    }
}

void Server::Impl::OnFatalAcceptError(const boost::system::error_code& ec) {
    // Comes from CloseListener closing the acceptor; the stop is already under way.
    if (ec == asio::error::operation_aborted) return;
    // Running out of descriptors or a client that gave up is temporary: try again shortly.
    if (ec == asio::error::no_descriptors || ec == asio::error::connection_aborted ||
        ec == asio::error::no_buffer_space || ec == asio::error::no_memory) {
        log::Server().warn("Accept failed, retrying: {}", ec.message());
        // The captured shared pointer keeps the timer alive until it fires.
        auto timer = std::make_shared<asio::steady_timer>(io, std::chrono::milliseconds(50));
        timer->async_wait([self = shared_from_this(), timer](beast::error_code) { self->Accept(); });
        return;
    }
    // Any other error ends serving, and its message becomes the outcome's reason.
    BeginStop(ec.message());
}

// May run twice, posted by BeginStop and called from Serve. The is_open checks make the second
// call do nothing and print no second message.
void Server::Impl::CloseListener() {
    beast::error_code ignored;
    bool was_open = false;
    if (tcp_acceptor && tcp_acceptor->is_open()) {
        was_open = true;
        tcp_acceptor->close(ignored);
    }
    if (unix_acceptor && unix_acceptor->is_open()) {
        was_open = true;
        unix_acceptor->close(ignored);
        // Removes the socket file at the listened path.
        std::remove(options.listen.address.c_str());
    }
    if (was_open) std::cout << "Stopped listening on " << bound_address << std::endl;
}

void Server::Impl::BeginStop(std::string reason) {
    std::vector<std::shared_ptr<Connection>> live;
    {
        std::lock_guard lock(mutex);
        // Only the first call stops; later calls return at once.
        if (stopping) return;
        stopping = true;
        stop_reason = std::move(reason);
        for (auto& weak : connections) {
            // The snapshot is taken under the lock, and StopWhenIdle is called after it is
            // released.
            if (auto connection = weak.lock()) live.push_back(std::move(connection));
        }
        changed.notify_all();
    }
    // Posted so that the acceptor is touched only on the io thread.
    asio::post(io, [self = shared_from_this()] { self->CloseListener(); });
    for (auto& connection : live) connection->StopWhenIdle();
}

Server::Server(ServerOptions options, Handler handler)
    : impl_(std::make_shared<Impl>(std::move(options), std::move(handler))) {}

Server::~Server() {
    // A handler still running after a timed-out stop must not be joined here.
    if (!impl_) return;
    // Stops the loops without joining their threads; connections still hold Impl through their own
    // shared pointers.
    if (!impl_->io.stopped()) impl_->io.stop();
    for (auto& loop : impl_->loops) loop->stop();
}

void Server::Listen() {
    auto& impl = *impl_;
    const auto& listen = impl.options.listen;
    try {
        // TLS is set up before binding, so a bad certificate or cipher list fails before any
        // socket is opened.
        if (impl.options.tls) SetUpTls(impl.tls.emplace(ssl::context::tls_server), impl.options);
        if (listen.IsTcp()) {
            auto [host, port] = SplitHostPort(listen.address);
            tcp::resolver resolver(impl.io);
            auto flags = tcp::resolver::passive;
            auto results = listen.network == "tcp4"   ? resolver.resolve(tcp::v4(), host, port, flags)
                           : listen.network == "tcp6" ? resolver.resolve(tcp::v6(), host, port, flags)
                                                      : resolver.resolve(host, port, flags);
            if (results.empty()) throw ListenError("no address for " + listen.address);
            // Prefer IPv4 so that "localhost" means 127.0.0.1, as clients expect.
            auto chosen = results.begin()->endpoint();
            for (const auto& entry : results) {
                if (entry.endpoint().address().is_v4()) {
                    chosen = entry.endpoint();
                    break;
                }
            }
            // An empty host such as ":8080" listens on every IPv4 address.
            if (host.empty()) chosen.address(asio::ip::address_v4::any());
            auto& acceptor = impl.tcp_acceptor.emplace(impl.io);
            acceptor.open(chosen.protocol());
            // Lets a restarted server bind while old connections are still in TIME_WAIT.
            acceptor.set_option(asio::socket_base::reuse_address(true));
            acceptor.bind(chosen);
            acceptor.listen(asio::socket_base::max_listen_connections);
            // Gives the real port when port 0 was asked for, so ":0" is shown as, for example,
            // ":43121".
            auto bound = acceptor.local_endpoint();
            impl.bound_address = (host.empty() ? std::string() : host) + ":" + std::to_string(bound.port());
        } else if (listen.network == "unix") {
            std::error_code ignored;
            // Removes a stale file only if it is a socket; any other file at the path stays, and
            // bind then fails.
            if (std::filesystem::is_socket(listen.address, ignored)) std::filesystem::remove(listen.address, ignored);
            auto& acceptor = impl.unix_acceptor.emplace(impl.io);
            local::endpoint endpoint(listen.address);
            acceptor.open(endpoint.protocol());
            acceptor.bind(endpoint);
            acceptor.listen(asio::socket_base::max_listen_connections);
            impl.bound_address = listen.address;
        } else {
            throw ListenError("listen " + listen.network + ": unknown network " + listen.network);
        }
    } catch (const ListenError&) {
        throw;
    } catch (const std::exception& e) {
        throw ListenError("listen " + listen.network + " " + listen.address + ": " + e.what());
    }
}

std::string Server::BoundAddress() const { return impl_->bound_address; }

void Server::HandleStopSignals() {
    impl_->signals.add(SIGINT);
    impl_->signals.add(SIGTERM);
    impl_->AwaitStopSignal();
}

void Server::HandleReopenSignal(std::function<void()> reopen) {
    impl_->reopen = std::move(reopen);
    impl_->reopen_signals.add(SIGHUP);
    impl_->AwaitReopenSignal();
}

void Server::Impl::AwaitReopenSignal() {
    // A weak pointer, so the pending wait does not keep Impl alive.
    reopen_signals.async_wait([weak = weak_from_this()](beast::error_code ec, int) {
        auto self = weak.lock();
        if (ec || !self) return;
        try {
            self->reopen();
        } catch (const std::exception& e) {
            log::Server().error("Reopening after SIGHUP failed: {}", e.what());
        }
        self->AwaitReopenSignal();
    });
}

void Server::Impl::AwaitStopSignal() {
    signals.async_wait([weak = weak_from_this()](beast::error_code ec, int) {
        auto self = weak.lock();
        if (ec || !self) return;
        bool first;
        {
            std::lock_guard lock(self->mutex);
            // Read under the lock, because BeginStop may be setting it from another thread.
            first = !self->stopping;
        }
        if (first) {
            log::Server().info("Received quit singal Please wait ... ");
            self->BeginStop("server closed");
            // Re-armed so that a second signal can end the drain wait.
            self->AwaitStopSignal();
            return;
        }
        // A second signal while requests finish: the operator does not want to wait.
        log::Server().warn("Second stop signal: not waiting for the requests in flight");
        std::lock_guard lock(self->mutex);
        // Ends Serve's drain wait before the deadline.
        self->give_up = true;
        self->changed.notify_all();
    });
}

ServeOutcome Server::Serve() {
    auto& impl = *impl_;
    std::size_t io_threads = impl.options.io_threads;
    // 0 means one thread per core, and at least 2, since hardware_concurrency may report 0.
    if (io_threads == 0) io_threads = std::max(2u, std::thread::hardware_concurrency());
    using Guard = asio::executor_work_guard<asio::io_context::executor_type>;
    // Work guards keep each run() from returning while a loop has nothing queued.
    std::vector<Guard> guards;
    guards.emplace_back(impl.io.get_executor());
    impl.loops.clear();
    for (std::size_t i = 0; i < io_threads; ++i) {
        // A concurrency hint of 1, because exactly one thread runs each loop.
        impl.loops.push_back(std::make_unique<asio::io_context>(1));
        guards.emplace_back(impl.loops.back()->get_executor());
    }
    impl.Accept();
    std::vector<std::thread> threads;
    threads.emplace_back([&impl] { impl.io.run(); });
    for (auto& loop : impl.loops) threads.emplace_back([&loop] { loop->run(); });

    ServeOutcome outcome;
    {
        std::unique_lock lock(impl.mutex);
        // First waits for a stop to begin; the drain deadline is counted from then.
        impl.changed.wait(lock, [&] { return impl.stopping; });
        const auto deadline = std::chrono::steady_clock::now() + impl.options.cancel_timeout;
        impl.changed.wait_until(lock, deadline, [&] { return impl.open_connections == 0 || impl.give_up; });
        // False when the deadline passed or a second signal gave up.
        outcome.drained = impl.open_connections == 0;
        outcome.reason = impl.stop_reason;
    }
    guards.clear();
    // Stops the loops instead of waiting for them to empty, so operations still pending are
    // abandoned.
    impl.io.stop();
    for (auto& loop : impl.loops) loop->stop();
    for (auto& thread : threads) thread.join();
    // The loops may have stopped before running the posted close: the listener closes here then.
    impl.CloseListener();
    if (outcome.drained) {
        // Waits for queued and running respond calls only after a full drain, so a handler still
        // stuck after a timed-out stop does not block the return.
        impl.workers.join();
    } else {
        log::Server().warn("Requests still running after {}s; not waiting for them",
                           impl.options.cancel_timeout.count());
    }
    return outcome;
}

void Server::Shutdown() { impl_->BeginStop("server closed"); }

}  // namespace mvc::http
