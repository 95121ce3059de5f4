// The connection pool against the real database: reuse, the reset between requests, and
// connections that died while idle.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "mvc/db/handle.hpp"
#include "mvc/db/pool.hpp"
#include "tests/support/scratch_db.hpp"

namespace {

using mvc::db::Handle;
using mvc::db::Pool;
using testing_support::ScratchDb;

// Each test gets a fresh ScratchDb and is skipped when no test database is reachable, so the pool
// tests never share tables or session state.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        scratch_ = std::make_unique<ScratchDb>();
    }
    // The handle is opened against the given pool, so when the handle is destroyed its connection
    // goes back to that pool's idle list instead of being closed.
    Handle Open(Pool& pool) const { return Handle::Open(scratch_->Dsn(), &pool); }

    template <class T>
    static T Value(Handle& db, const std::string& sql) {
        // The query must produce a row; its first column is converted to T and returned.
        return std::get<0>(*db.QueryRow<T>(sql));
    }
    // CONNECTION_ID() is the server's number for the session, so two equal results mean the pool
    // handed out the same physical connection.
    static std::int64_t ConnectionId(Handle& db) { return Value<std::int64_t>(db, "SELECT CONNECTION_ID()"); }

    std::unique_ptr<ScratchDb> scratch_;
};

TEST_F(PoolTest, AClosedHandleLeavesItsConnectionForTheNext) {
    // The first argument caps how many idle connections the pool keeps, and the second is how long
    // one may sit idle before it is replaced.
    Pool pool(4, std::chrono::seconds(60));
    std::int64_t first = 0;
    {
        auto db = Open(pool);
        first = ConnectionId(db);
    }
    // Leaving the scope destroyed the handle, which put its connection on the idle list.
    EXPECT_EQ(pool.IdleCount(), 1u);
    auto db = Open(pool);
    EXPECT_EQ(ConnectionId(db), first);
    // Reusing the idle connection takes it off the list, so the count drops back from 1 to 0.
    EXPECT_EQ(pool.IdleCount(), 0u);
}

TEST_F(PoolTest, NothingOfARequestsSessionReachesTheNext) {
    scratch_->Run("CREATE TABLE t (id BIGINT AUTO_INCREMENT PRIMARY KEY, v INT)");
    Pool pool(4, std::chrono::seconds(60));
    std::int64_t first = 0;
    {
        auto db = Open(pool);
        first = ConnectionId(db);
        db.Exec("SET @marker = 42");
        db.Exec("CREATE TEMPORARY TABLE scratch_tmp (x INT)");
        db.Exec("SET SESSION sql_mode = 'ANSI_QUOTES'");
        db.Exec("INSERT INTO t (v) VALUES (1)");
        db.Begin();
        db.Exec("INSERT INTO t (v) VALUES (2)");  // never committed
    }
    auto db = Open(pool);
    // This is ASSERT rather than EXPECT because every later check only means something if the same
    // connection was reused.
    ASSERT_EQ(ConnectionId(db), first);
    EXPECT_EQ(Value<std::int64_t>(db, "SELECT @marker IS NULL"), 1);
    EXPECT_THROW(db.Exec("SELECT * FROM scratch_tmp"), mvc::db::Error);
    EXPECT_EQ(Value<std::int64_t>(db, "SELECT @@SESSION.sql_mode = 'ANSI_QUOTES'"), 0);
    EXPECT_EQ(Value<std::int64_t>(db, "SELECT LAST_INSERT_ID()"), 0);
    // The row with v = 1 was autocommitted before Begin(). The row with v = 2 sat in the open
    // transaction and was rolled back when the connection was reset, so one row remains.
    EXPECT_EQ(Value<std::int64_t>(db, "SELECT COUNT(*) FROM t"), 1);
    // The reset also ends the transaction that Begin() left open, so autocommit is back on.
    EXPECT_EQ(Value<std::int64_t>(db, "SELECT @@autocommit"), 1);
}

TEST_F(PoolTest, AFullPoolClosesWhatItCannotKeep) {
    Pool pool(1, std::chrono::seconds(60));
    {
        auto db = Open(pool);
        auto rows = db.Query("SELECT 1 UNION ALL SELECT 2");
        ASSERT_TRUE(rows.Next());
        ConnectionId(db);  // a second connection while the first reads
    }
    // Two connections came back when the scope ended, but with a capacity of 1 the pool keeps one
    // and closes the other.
    EXPECT_EQ(pool.IdleCount(), 1u);
}

TEST_F(PoolTest, ConnectionsThatDiedOrAgedWhileIdleAreReplaced) {
    struct Row {
        const char* name;
        std::chrono::seconds max_idle;
        bool kill;
    } rows[] = {
        {"killed by the server", std::chrono::seconds(60), true},
        {"idle longer than allowed", std::chrono::seconds(0), false},
    };
    // The first case has a 60-second idle limit but the server kills the connection. The second
    // has a 0-second limit, so the idle connection is already too old when it is taken again. In
    // both cases the pool must open a new connection.
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        Pool pool(4, row.max_idle);
        std::int64_t first = 0;
        {
            auto db = Open(pool);
            first = ConnectionId(db);
        }
        // The kill goes out over a separate ScratchDb connection, not one from this pool. The pool
        // learns of the dead connection only when it hands it out again.
        if (row.kill) scratch_->Open().Exec("KILL CONNECTION " + std::to_string(first));
        auto db = Open(pool);
        const auto next = ConnectionId(db);  // the request goes through
        EXPECT_NE(next, first);
    }
}

}  // namespace
