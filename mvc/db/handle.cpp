/*
 * Opens MySQL connections for a handle from a parsed data source name, lends them to statements
 * and result sets, and gives them back to an optional pool when the handle is destroyed.
 * Handle::Impl keeps every connection the handle has opened and picks one per statement in
 * Acquire. QueryParams leaves its connection busy until the ResultSet's State is destroyed.
 * ExecParams and Begin release it at once. Between Begin and Commit or Rollback, every statement
 * goes to the one pinned connection. Statement text is built by ExpandStatement with the
 * connection's own escaping before each query.
 */
#include "mvc/db/handle.hpp"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <mutex>
#include <set>

#include <errmsg.h>
#include <mysql.h>

#include "mvc/db/dsn.hpp"
#include "mvc/db/pool.hpp"
#include "mvc/log/log.hpp"

namespace mvc::db {
namespace {

struct MysqlClose {
    void operator()(MYSQL* mysql) const noexcept { mysql_close(mysql); }
};
using MysqlPtr = std::unique_ptr<MYSQL, MysqlClose>;

struct ResultFree {
    void operator()(MYSQL_RES* result) const noexcept { mysql_free_result(result); }
};
using ResultPtr = std::unique_ptr<MYSQL_RES, ResultFree>;

// mysql_library_init must run before the first mysql_init; call_once makes that happen once per
// process even when several threads connect first at the same moment.
void InitLibrary() {
    static std::once_flag once;
    std::call_once(once, [] { mysql_library_init(0, nullptr, nullptr); });
}

// Returns 0 both for an absent option and for an unusable one, and callers apply an option only
// when it is nonzero, so "0" also leaves the connector's default. For example "30s" and "30" both
// give 30, while "30x" is rejected because the parse stops before the end.
unsigned SecondsOption(const Dsn& dsn, std::string_view name) {
    auto found = dsn.options.find(name);
    if (found == dsn.options.end()) return 0;
    std::string_view text = found->second;
    // Accept "30" and "30s"; anything else is ignored with a warning.
    if (!text.empty() && text.back() == 's') text.remove_suffix(1);
    unsigned seconds = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    if (error != std::errc() || end != text.data() + text.size()) {
        log::App().warn("Ignoring database option {}={}: not a number of seconds", name, found->second);
        return 0;
    }
    return seconds;
}

// Options this client understands; others are ignored, with one warning per name per process.
void WarnUnknownOptions(const Dsn& dsn) {
    static constexpr std::string_view kKnown[] = {"timeout", "readTimeout", "writeTimeout", "tls",
                                                  "tls-ca",  "charset",     "collation"};
    static std::mutex mutex;
    static std::set<std::string, std::less<>> warned;
    // The mutex is taken only for an unknown name, so a data source name with only known options
    // never locks. With "foo=1" seen in two threads, the insert succeeds once, so there is one
    // warning.
    for (const auto& [name, value] : dsn.options) {
        if (std::find(std::begin(kKnown), std::end(kKnown), name) != std::end(kKnown)) continue;
        std::lock_guard lock(mutex);
        if (warned.insert(name).second) log::App().warn("Ignoring unknown database option {}", name);
    }
}

// Every action opens its handle with the same data source name: each thread keeps the last one
// parsed instead of parsing it again per request, and its unknown options are told of once.
std::shared_ptr<const Dsn> ParsedDsn(std::string_view text) {
    // The cache is per thread, so it needs no lock. It is shared_ptr so that handles opened
    // earlier keep their Dsn after the cache moves on to another text.
    thread_local std::string last_text;
    thread_local std::shared_ptr<const Dsn> last;
    // Parse runs before either cache field is assigned, so a malformed text throws and leaves the
    // previous entry in place.
    if (!last || text != last_text) {
        last = std::make_shared<const Dsn>(Dsn::Parse(text));
        last_text = text;
        WarnUnknownOptions(*last);
    }
    return last;
}

// Counts only connections made by mysql_real_connect, not those taken from a pool. Relaxed
// ordering suffices because the count orders no other memory.
std::atomic<std::uint64_t> connections_opened{0};

}  // namespace

std::uint64_t ConnectionsOpened() { return connections_opened.load(std::memory_order_relaxed); }

// One connection of a handle and whether a result set is using it.
struct Connection {
    MysqlPtr mysql;
    bool busy = false;

    // Whether its last command failed in the connection itself (lost, out of sync), as opposed to
    // a statement the server refused: such a connection is never given back to a pool.
    bool Failed() const { return mysql_errno(mysql.get()) >= CR_MIN_ERROR; }
};

struct Handle::Impl {
    std::shared_ptr<const Dsn> dsn;
    std::string dsn_text;  // the pool's key
    Pool* pool = nullptr;
    std::vector<std::unique_ptr<Connection>> connections;  // stable addresses for result sets
    // Set by every Release, so the next Acquire prefers the connection whose session state the
    // caller just used.
    Connection* last_released = nullptr;
    Connection* pinned = nullptr;  // the transaction's connection

    Connection& Acquire(Error::Kind kind);
    void Release(Connection& connection) {
        connection.busy = false;
        last_released = &connection;
    }
    std::unique_ptr<Connection> Connect(Error::Kind kind) const;
    std::string Expand(MYSQL* mysql, std::string_view sql, const std::vector<Param>& params, Error::Kind kind) const;
    void Run(Connection& connection, std::string_view sql, const std::vector<Param>& params, Error::Kind kind) const;
    void SetCollation(MYSQL* mysql, Error::Kind kind) const;

    ~Impl() {
        if (!pool) return;
        for (auto& connection : connections) {
            // Busy or failed connections are not handed over; they close when the vector's
            // MysqlPtrs are destroyed. Without a pool, every connection closes.
            if (connection->mysql && !connection->busy && !connection->Failed()) {
                pool->Give(dsn_text, connection->mysql.release());
            }
        }
    }
};

struct ResultSet::State {
    Handle::Impl* handle = nullptr;
    Connection* connection = nullptr;
    ResultPtr result;
    MYSQL_ROW row = nullptr;
    unsigned long* lengths = nullptr;
    std::size_t width = 0;

    ~State() {
        // Freeing an unbuffered result reads the rows left, so the connection is clean again.
        result.reset();
        // The release comes after the reset so that the connection is never marked free while a
        // result is still attached to it.
        if (handle && connection) handle->Release(*connection);
    }
};

std::unique_ptr<Connection> Handle::Impl::Connect(Error::Kind kind) const {
    InitLibrary();
    auto connection = std::make_unique<Connection>();
    if (pool) {
        if (MYSQL* idle = pool->Take(dsn_text)) {
            connection->mysql.reset(idle);
            // The reset before the connection went back restored the session's defaults.
            SetCollation(idle, kind);
            return connection;
        }
    }
    connection->mysql.reset(mysql_init(nullptr));
    MYSQL* mysql = connection->mysql.get();
    if (!mysql) throw Error(kind, "out of memory for a database connection", 0, /*connecting=*/true);

    auto charset = dsn->options.find("charset");
    // Without a "charset" option, utf8mb4 is used; mysql_options copies the name, so the temporary
    // pointer is enough.
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, charset != dsn->options.end() ? charset->second.c_str() : "utf8mb4");
    if (unsigned seconds = SecondsOption(*dsn, "timeout")) mysql_options(mysql, MYSQL_OPT_CONNECT_TIMEOUT, &seconds);
    if (unsigned seconds = SecondsOption(*dsn, "readTimeout")) mysql_options(mysql, MYSQL_OPT_READ_TIMEOUT, &seconds);
    if (unsigned seconds = SecondsOption(*dsn, "writeTimeout")) mysql_options(mysql, MYSQL_OPT_WRITE_TIMEOUT, &seconds);
    // Any value other than "false" enforces TLS. Only "skip-verify" turns off certificate
    // verification, and "tls-ca" is read only when TLS is on.
    if (auto tls = dsn->options.find("tls"); tls != dsn->options.end() && tls->second != "false") {
        my_bool enforce = 1;
        my_bool verify = tls->second == "skip-verify" ? 0 : 1;
        mysql_options(mysql, MYSQL_OPT_SSL_ENFORCE, &enforce);
        mysql_options(mysql, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &verify);
        if (auto ca = dsn->options.find("tls-ca"); ca != dsn->options.end()) {
            mysql_options(mysql, MYSQL_OPT_SSL_CA, ca->second.c_str());
        }
    }

    std::string host;
    unsigned port = 0;
    const char* socket = nullptr;
    // For "unix", the address is the socket path, and the host "localhost" makes the client use
    // that socket.
    if (dsn->protocol == "unix") {
        socket = dsn->address.c_str();
        host = "localhost";
    } else {
        // For "[::1]:3306", the last colon splits off "3306" as the port, and the brackets are
        // stripped to leave "::1".
        const auto colon = dsn->address.rfind(':');
        host = dsn->address.substr(0, colon);
        if (host.size() >= 2 && host.front() == '[' && host.back() == ']') host = host.substr(1, host.size() - 2);
        std::from_chars(dsn->address.data() + colon + 1, dsn->address.data() + dsn->address.size(), port);
        // "localhost" would mean the local socket to this client; the address names TCP.
        if (host == "localhost") host = "127.0.0.1";
        unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    }
    if (!mysql_real_connect(mysql, host.c_str(), dsn->user.c_str(), dsn->password.c_str(),
                            dsn->database.empty() ? nullptr : dsn->database.c_str(), port, socket,
                            CLIENT_FOUND_ROWS)) {
        throw Error(kind, std::string("cannot connect to the database: ") + mysql_error(mysql), mysql_errno(mysql),
                    /*connecting=*/true);
    }
    connections_opened.fetch_add(1, std::memory_order_relaxed);
    SetCollation(mysql, kind);
    return connection;
}

void Handle::Impl::SetCollation(MYSQL* mysql, Error::Kind kind) const {
    const auto collation = dsn->options.find("collation");
    if (collation == dsn->options.end()) return;
    // The buffer is sized by mysql_real_escape_string's contract of at most two bytes per input
    // byte plus a NUL.
    std::vector<char> escaped(collation->second.size() * 2 + 1);
    mysql_real_escape_string(mysql, escaped.data(), collation->second.c_str(), collation->second.size());
    // Restating the connection's current character set keeps it unchanged while only the collation
    // is set.
    const std::string statement = "SET NAMES " + std::string(mysql_character_set_name(mysql)) + " COLLATE '" +
                                  std::string(escaped.data()) + "'";
    if (mysql_real_query(mysql, statement.data(), statement.size()) != 0) {
        throw Error(kind, std::string("cannot set the collation: ") + mysql_error(mysql), mysql_errno(mysql));
    }
}

Connection& Handle::Impl::Acquire(Error::Kind kind) {
    // Inside a transaction, no other connection may be used, so a busy pinned connection is an
    // error rather than a reason to open another.
    if (pinned) {
        if (pinned->busy) throw Error(kind, "the transaction's connection is still reading a result");
        pinned->busy = true;
        return *pinned;
    }
    // The connection released last first: it holds LAST_INSERT_ID() of the statement before.
    if (last_released && !last_released->busy) {
        last_released->busy = true;
        return *last_released;
    }
    // With a ResultSet still reading on connection A, A is busy. The scan then finds no free
    // connection, and a second connection is opened and kept.
    for (auto& connection : connections) {
        if (!connection->busy) {
            connection->busy = true;
            return *connection;
        }
    }
    connections.push_back(Connect(kind));
    connections.back()->busy = true;
    return *connections.back();
}

std::string Handle::Impl::Expand(MYSQL* mysql, std::string_view sql, const std::vector<Param>& params,
                                 Error::Kind kind) const {
    // The connector's own escaping, aware of the connection's character set and of the server's
    // backslash mode.
    return ExpandStatement(
        sql, params,
        [mysql](char* to, const char* from, unsigned long length) {
            return mysql_real_escape_string(mysql, to, from, length);
        },
        kind);
}

void Handle::Impl::Run(Connection& connection, std::string_view sql, const std::vector<Param>& params,
                       Error::Kind kind) const {
    MYSQL* mysql = connection.mysql.get();
    // Expansion needs the live connection, because escaping depends on its character set and on
    // the server's mode.
    const auto statement = Expand(mysql, sql, params, kind);
    if (mysql_real_query(mysql, statement.data(), statement.size()) != 0) {
        throw Error(kind, mysql_error(mysql), mysql_errno(mysql));
    }
}

ResultSet::ResultSet(std::unique_ptr<State> state) : state_(std::move(state)) {}
ResultSet::ResultSet(ResultSet&&) noexcept = default;
ResultSet& ResultSet::operator=(ResultSet&&) noexcept = default;
ResultSet::~ResultSet() = default;

bool ResultSet::Next() {
    auto& state = *state_;
    // mysql_fetch_row returns null both at the end and on a read error; the error number tells the
    // two apart.
    state.row = mysql_fetch_row(state.result.get());
    if (!state.row) {
        MYSQL* mysql = state.connection->mysql.get();
        if (mysql_errno(mysql) != 0) throw Error(Error::Kind::kQuery, mysql_error(mysql), mysql_errno(mysql));
        return false;
    }
    // Lengths are kept because values may hold NUL bytes, so a C string would cut them short.
    state.lengths = mysql_fetch_lengths(state.result.get());
    return true;
}

std::size_t ResultSet::Width() const { return state_->width; }

std::optional<std::string_view> ResultSet::Value(std::size_t column) const {
    const auto& state = *state_;
    // A null pointer in the row is SQL NULL, distinct from an empty string of length 0.
    if (!state.row[column]) return std::nullopt;
    return std::string_view(state.row[column], state.lengths[column]);
}

void ResultSet::CheckWidth(std::size_t wanted) const {
    if (!state_->row) throw Error(Error::Kind::kRead, "no current row");
    // For example, a three-column row read into two destinations throws "the row has 3 columns,
    // read into 2".
    if (wanted != state_->width) {
        throw Error(Error::Kind::kRead, "the row has " + std::to_string(state_->width) + " columns, read into " +
                                            std::to_string(wanted));
    }
}

Handle::Handle(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
Handle::Handle(Handle&&) noexcept = default;
Handle& Handle::operator=(Handle&&) noexcept = default;

// This body runs before impl_ is destroyed, so the rollback precedes Impl's hand-back of
// connections. A moved-from handle has no impl_ and does nothing.
Handle::~Handle() {
    if (impl_ && impl_->pinned) {
        // An open transaction is undone; the connection closes right after.
        mysql_rollback(impl_->pinned->mysql.get());
    }
}

Handle Handle::Open(std::string_view dsn, Pool* pool) {
    auto impl = std::make_unique<Impl>();
    impl->dsn = ParsedDsn(dsn);
    impl->pool = pool;
    // The text is kept only as the pool's key, so a handle without a pool skips the copy.
    if (pool) impl->dsn_text = dsn;
    return Handle(std::move(impl));
}

ResultSet Handle::QueryParams(std::string_view sql, const std::vector<Param>& params) {
    auto& connection = impl_->Acquire(Error::Kind::kQuery);
    // State is created before the query runs, so if Run or mysql_use_result throws, its destructor
    // still releases the connection.
    auto state = std::make_unique<ResultSet::State>();
    state->handle = impl_.get();
    state->connection = &connection;
    impl_->Run(connection, sql, params, Error::Kind::kQuery);
    MYSQL* mysql = connection.mysql.get();
    // mysql_use_result streams the rows, so the connection stays busy and unusable for other
    // statements until the ResultSet is destroyed.
    state->result.reset(mysql_use_result(mysql));
    if (!state->result) {
        if (mysql_errno(mysql) != 0) throw Error(Error::Kind::kQuery, mysql_error(mysql), mysql_errno(mysql));
        // A statement such as INSERT yields no result set and an error number of 0, so it is
        // rejected here rather than read as zero rows.
        throw Error(Error::Kind::kQuery, "the statement returns no rows");
    }
    state->width = mysql_num_fields(state->result.get());
    return ResultSet(std::move(state));
}

ExecResult Handle::ExecParams(std::string_view sql, const std::vector<Param>& params) {
    auto& connection = impl_->Acquire(Error::Kind::kExec);
    struct Releaser {
        Impl& impl;
        Connection& connection;
        // Releasing in a destructor frees the connection on every exit, including the throws
        // below.
        ~Releaser() { impl.Release(connection); }
    } releaser{*impl_, connection};
    impl_->Run(connection, sql, params, Error::Kind::kExec);
    MYSQL* mysql = connection.mysql.get();
    // A statement that returns rows is read to the end, so the connection stays usable.
    if (ResultPtr rows{mysql_store_result(mysql)}; !rows && mysql_errno(mysql) != 0) {
        throw Error(Error::Kind::kExec, mysql_error(mysql), mysql_errno(mysql));
    }
    return {mysql_affected_rows(mysql), mysql_insert_id(mysql)};
}

void Handle::Begin() {
    if (impl_->pinned) throw Error(Error::Kind::kExec, "a transaction is already open");
    auto& connection = impl_->Acquire(Error::Kind::kExec);
    // The connection is released at once, so it is free but pinned, and later statements acquire
    // it through the pinned branch.
    impl_->Release(connection);
    // Turning autocommit off starts the transaction implicitly. If this fails, nothing is pinned.
    if (mysql_autocommit(connection.mysql.get(), 0) != 0) {
        throw Error(Error::Kind::kExec, mysql_error(connection.mysql.get()), mysql_errno(connection.mysql.get()));
    }
    impl_->pinned = &connection;
}

void Handle::Commit() {
    auto* connection = impl_->pinned;
    if (!connection) throw Error(Error::Kind::kExec, "no transaction is open");
    // The pin is cleared before the commit, so even a failed commit leaves the handle able to
    // Begin again.
    impl_->pinned = nullptr;
    if (mysql_commit(connection->mysql.get()) != 0) {
        throw Error(Error::Kind::kExec, mysql_error(connection->mysql.get()), mysql_errno(connection->mysql.get()));
    }
    mysql_autocommit(connection->mysql.get(), 1);
}

void Handle::Rollback() {
    auto* connection = impl_->pinned;
    // Rolling back with no transaction open does nothing, so Rollback may be called
    // unconditionally on cleanup paths.
    if (!connection) return;
    impl_->pinned = nullptr;
    mysql_rollback(connection->mysql.get());
    mysql_autocommit(connection->mysql.get(), 1);
}

}  // namespace mvc::db
