// The database's own cost of a one-row lookup (the coin balance of one student by e-mail), with
// no HTTP: threads run "SELECT Coin FROM mahasiswa WHERE email='…' LIMIT 1" for a fixed time,
// either connecting and closing for every lookup (as an action does without a pool) or keeping
// one connection per thread (the floor of a pooled server), over the unix socket or TCP; "reset"
// keeps the connection too but resets its session after every lookup, as a pool does when a
// connection goes back.
//
// Usage: lookup_direct <socket|host:port> <user> <password> <database> <email> <threads> <seconds> connect|keep|reset
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <mysql.h>

namespace {

struct Target {
    std::string address, user, password, database, sql;
};

MYSQL* Connect(const Target& t) {
    MYSQL* mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    const auto colon = t.address.rfind(':');
    const bool tcp = t.address.front() != '/' && colon != std::string::npos;
    if (tcp) {
        unsigned protocol = MYSQL_PROTOCOL_TCP;
        mysql_options(mysql, MYSQL_OPT_PROTOCOL, &protocol);
    }
    const std::string host = tcp ? t.address.substr(0, colon) : "localhost";
    const unsigned port = tcp ? static_cast<unsigned>(std::atoi(t.address.c_str() + colon + 1)) : 0;
    if (!mysql_real_connect(mysql, host.c_str(), t.user.c_str(), t.password.c_str(), t.database.c_str(), port,
                            tcp ? nullptr : t.address.c_str(), CLIENT_FOUND_ROWS)) {
        mysql_close(mysql);
        return nullptr;
    }
    return mysql;
}

bool Lookup(MYSQL* mysql, const std::string& sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) return false;
    MYSQL_RES* result = mysql_use_result(mysql);
    if (!result) return false;
    while (mysql_fetch_row(result)) {
    }
    mysql_free_result(result);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 9) {
        std::fprintf(stderr, "usage: %s socket|host:port user password database email threads seconds connect|keep|reset\n",
                     argv[0]);
        return 2;
    }
    const Target target{argv[1], argv[2], argv[3], argv[4],
                        std::string("SELECT Coin FROM mahasiswa WHERE email='") + argv[5] + "' LIMIT 1"};
    const int threads = std::atoi(argv[6]);
    const int seconds = std::atoi(argv[7]);
    const bool reset = std::string(argv[8]) == "reset";
    const bool keep = reset || std::string(argv[8]) == "keep";
    mysql_library_init(0, nullptr, nullptr);

    std::atomic<long> done{0}, failed{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            MYSQL* kept = keep ? Connect(target) : nullptr;
            while (std::chrono::steady_clock::now() < deadline) {
                bool ok = false;
                if (keep) {
                    ok = kept && Lookup(kept, target.sql) && (!reset || mysql_reset_connection(kept) == 0);
                } else if (MYSQL* mysql = Connect(target)) {
                    ok = Lookup(mysql, target.sql);
                    mysql_close(mysql);
                }
                (ok ? done : failed)++;
            }
            if (kept) mysql_close(kept);
        });
    }
    for (auto& worker : workers) worker.join();
    std::printf("%s lookups: %ld in %d s = %.0f per second, %ld failed\n", keep ? "kept" : "connect", done.load(),
                seconds, static_cast<double>(done.load()) / seconds, failed.load());
    return 0;
}
