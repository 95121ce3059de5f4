#include "mvc/db/pool.hpp"

#include <mysql.h>

namespace mvc::db {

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
        // The round trip of a ping is far cheaper than a new connection, and it finds the
        // connections that died while idle before the action's first statement does.
        if (Clock::now() - idle.since <= max_idle_ && mysql_ping(idle.mysql) == 0) {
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
