// The database's own cost of one lookup: each iteration connects, runs the choices query of one
// question, reads every row and closes, with no HTTP. Threads run iterations for a fixed time.
//
// Usage: db_direct <socket> <user> <password> <database> <threads> <seconds> [text|prepared]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <mysql.h>

namespace {

// Both forms fetch the choices of question 1; the prepared form binds that same id as its one
// parameter, so the two modes read the same rows.
constexpr const char* kQuery = "SELECT * FROM pilihan_jawaban WHERE ID_soal=1";
constexpr const char* kPrepared = "SELECT * FROM pilihan_jawaban WHERE ID_soal=?";

// mysql_use_result streams rows from the server, so every row is fetched before the result is
// freed; false means the query or the result failed, not that no rows came back.
bool TextLookup(MYSQL* mysql) {
    if (mysql_query(mysql, kQuery) != 0) return false;
    MYSQL_RES* result = mysql_use_result(mysql);
    if (!result) return false;
    while (mysql_fetch_row(result)) {
    }
    mysql_free_result(result);
    return true;
}

// The statement is prepared again on every call, so its cost is part of each prepared lookup; the
// id is bound as a signed 64-bit integer.
bool PreparedLookup(MYSQL* mysql) {
    MYSQL_STMT* stmt = mysql_stmt_init(mysql);
    if (!stmt || mysql_stmt_prepare(stmt, kPrepared, std::strlen(kPrepared)) != 0) return false;
    long long id = 1;
    MYSQL_BIND param{};
    param.buffer_type = MYSQL_TYPE_LONGLONG;
    param.buffer = &id;
    bool ok = mysql_stmt_bind_param(stmt, &param) == 0 && mysql_stmt_execute(stmt) == 0;
    if (ok) {
        while (mysql_stmt_fetch(stmt) == 0) {
        }
    }
    mysql_stmt_close(stmt);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 7) {
        std::fprintf(stderr, "usage: %s socket user password database threads seconds [text|prepared]\n", argv[0]);
        return 2;
    }
    const std::string socket = argv[1], user = argv[2], password = argv[3], database = argv[4];
    const int threads = std::atoi(argv[5]);
    const int seconds = std::atoi(argv[6]);
    // Any seventh argument other than exactly prepared, or none at all, runs the text query.
    const bool prepared = argc > 7 && std::string(argv[7]) == "prepared";
    mysql_library_init(0, nullptr, nullptr);

    std::atomic<long> done{0}, failed{0};
    // One deadline for all threads, checked before each iteration starts, so iterations already
    // under way finish after it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int t = 0; t < threads; ++t) {
        workers.emplace_back([&] {
            while (std::chrono::steady_clock::now() < deadline) {
                // Each iteration opens and closes its own connection, so connecting is part of
                // every measured lookup.
                MYSQL* mysql = mysql_init(nullptr);
                mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
                bool ok = mysql_real_connect(mysql, "localhost", user.c_str(), password.c_str(), database.c_str(), 0,
                                             socket.c_str(), 0) != nullptr;
                ok = ok && (prepared ? PreparedLookup(mysql) : TextLookup(mysql));
                mysql_close(mysql);
                (ok ? done : failed)++;
            }
        });
    }
    for (auto& worker : workers) worker.join();
    // The rate divides finished lookups by the requested seconds, not the measured time: 12000
    // lookups in 10 s prints 1200 per second.
    std::printf("%s lookups: %ld in %d s = %.0f per second, %ld failed\n", prepared ? "prepared" : "text", done.load(),
                seconds, static_cast<double>(done.load()) / seconds, failed.load());
    return 0;
}
