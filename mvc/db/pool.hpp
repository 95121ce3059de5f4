#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct st_mysql;

namespace mvc::db {

/// Idle database connections kept between requests, up to `size` per data source name
/// (db.pool.size; off unless configured). A handle takes an idle connection instead of
/// connecting and gives each of its connections back when it closes. Taking never waits: with
/// no idle connection the handle connects as it would without a pool. Thread-safe.
class Pool {
public:
    using Clock = std::chrono::steady_clock;

    Pool(std::size_t size, std::chrono::seconds max_idle);
    ~Pool();
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    /// The most recently returned idle connection of `dsn` that is still open, or nullptr.
    /// Connections idle longer than max_idle, or that the server has ended (it restarted, its
    /// wait_timeout passed, the connection was killed: the socket reads as closed), are closed on
    /// the way.
    st_mysql* Take(std::string_view dsn);

    /// Takes a connection back. Its session is reset first (no transaction, variable, temporary
    /// table, setting or LAST_INSERT_ID() passes to the next request); a connection whose reset
    /// fails, or that finds the pool full, is closed instead.
    void Give(std::string_view dsn, st_mysql* mysql);

    /// Idle connections held now, over every data source name.
    std::size_t IdleCount() const;

    /// Takes that found an idle connection, and takes that found none (the handle connected).
    std::uint64_t Hits() const { return hits_.load(std::memory_order_relaxed); }
    std::uint64_t Misses() const { return misses_.load(std::memory_order_relaxed); }

private:
    struct Idle {
        st_mysql* mysql;
        Clock::time_point since;
    };

    const std::size_t size_;
    const std::chrono::seconds max_idle_;
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<Idle>, std::less<>> idle_;  // oldest first
    std::atomic<std::uint64_t> hits_{0}, misses_{0};
};

}  // namespace mvc::db
