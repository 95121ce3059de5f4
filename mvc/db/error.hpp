#pragma once

#include <stdexcept>
#include <string>

namespace mvc::db {

/// A database failure, by the kind of step that failed.
struct Error : std::runtime_error {
    enum class Kind {
        kConnect,  ///< the data source name is malformed
        kQuery,    ///< a query failed: unreachable server, refused login, SQL error, broken result
        kRead,     ///< a row could not be read into its destinations
        kExec,     ///< a statement (insert, update, delete) failed
    };
    Error(Kind kind, const std::string& message, unsigned server_errno = 0, bool connecting = false)
        : std::runtime_error(message), kind(kind), server_errno(server_errno), connecting(connecting) {}

    Kind kind;
    unsigned server_errno;  ///< the server's error number when it refused (1062: duplicate key)
    /// The failure came from opening a connection (unreachable server, refused login) rather
    /// than from the statement; `kind` is still that of the statement that needed it.
    bool connecting;
};

/// MySQL's error number for a duplicate key.
inline constexpr unsigned kDuplicateKey = 1062;

}  // namespace mvc::db
