#pragma once

#include <string>
#include <string_view>

namespace mvc::db {
class Pool;
}

namespace mvc::health {

/// Whether the database can serve requests, and why not.
struct Readiness {
    bool ready = false;
    std::string reason;  ///< empty when ready
};

/// Takes a connection to `dsn` (an idle one of `pool` when given, which the pool checks first;
/// else a new one, within the data source name's time-outs) and runs `query` on it ("SELECT 1",
/// or one that also asks the server whether it may serve, e.g. a cluster node's state): ready
/// when the query succeeds with at least one row. Never throws: a failure is reported in the
/// reason.
Readiness CheckDatabase(std::string_view dsn, std::string_view query, db::Pool* pool) noexcept;

}  // namespace mvc::health
