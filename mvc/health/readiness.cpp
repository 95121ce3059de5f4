/*
 * Probes the database by taking a connection, from the pool when one is given, and running one
 * query. Any exception from opening, querying or reading the row becomes a not-ready reason and
 * never leaves the noexcept function.
 */
#include "mvc/health/readiness.hpp"

#include <exception>

#include "mvc/db/handle.hpp"

namespace mvc::health {

Readiness CheckDatabase(std::string_view dsn, std::string_view query, db::Pool* pool) noexcept {
    if (dsn.empty()) return {false, "no database configured (db.spec)"};
    try {
        auto handle = db::Handle::Open(dsn, pool);
        auto rows = handle.Query(query);
        // Success alone is not enough: at least one row must come back.
        if (!rows.Next()) return {false, "database: the readiness query gave no row"};
        return {true, ""};
    } catch (const std::exception& e) {
        return {false, std::string("database: ") + e.what()};
    }
}

}  // namespace mvc::health
