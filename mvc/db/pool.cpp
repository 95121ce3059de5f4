#include "mvc/db/pool.hpp"

#include <poll.h>

#include <mysql.h>

namespace mvc::db {
namespace {

// An idle connection has nothing to read: the server sends nothing unasked. A socket that is
// readable or closed therefore belongs to a connection the server has ended (it restarted, its
// wait_timeout passed, the connection was killed); the kernel knows that without a round trip.
bool StillOpen(MYSQL* mysql) {
    const auto socket = mysql_get_socket(mysql);
    if (socket < 0) return false;
    pollfd watch{static_cast<int>(socket), POLLIN, 0};
    const int ready = ::poll(&watch, 1, 0);
    return ready == 0;
}

}  // namespace

Pool::Pool(std::size_t size, std::chrono::seconds max_idle) : size_(size), max_idle_(max_idle) {}

Pool::~Pool() {
    for (auto& [dsn, connections] : idle_) {
        for (auto& idle : connections) mysql_close(idle.mysql);
    }
}

st_mysql* Pool::Take(std::string_view dsn) {
    for (;;) {
        Idle idle{};
        {
            std::lock_guard lock(mutex_);
            const auto found = idle_.find(dsn);
            if (found == idle_.end() || found->second.empty()) {
                misses_.fetch_add(1, std::memory_order_relaxed);
                return nullptr;
            }
            idle = found->second.back();
            found->second.pop_back();
        }
        // Connections that died while idle are found here, before the action's first statement.
        if (Clock::now() - idle.since <= max_idle_ && StillOpen(idle.mysql)) {
            hits_.fetch_add(1, std::memory_order_relaxed);
            return idle.mysql;
        }
        mysql_close(idle.mysql);
    }
}

void Pool::Give(std::string_view dsn, st_mysql* mysql) {
    if (mysql_reset_connection(mysql) != 0) {
        mysql_close(mysql);
        return;
    }
    std::vector<st_mysql*> expired;
    {
        std::lock_guard lock(mutex_);
        auto& connections = idle_[std::string(dsn)];
        const auto now = Clock::now();
        while (!connections.empty() && now - connections.front().since > max_idle_) {
            expired.push_back(connections.front().mysql);
            connections.erase(connections.begin());
        }
        if (connections.size() < size_) {
            connections.push_back({mysql, now});
            mysql = nullptr;
        }
    }
    for (auto* old : expired) mysql_close(old);
    if (mysql) mysql_close(mysql);
}

std::size_t Pool::IdleCount() const {
    std::lock_guard lock(mutex_);
    std::size_t count = 0;
    for (const auto& [dsn, connections] : idle_) count += connections.size();
    return count;
}

}  // namespace mvc::db
