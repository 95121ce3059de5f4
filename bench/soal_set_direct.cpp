// The database's own cost of one question set: each iteration does what the server's handle does
// for GET /api/soal/acak/<materi>?limit=10, with no HTTP: connect, two level counts, the set query
// read row by row while a second connection runs the choices query of each question, close both.
// Threads run iterations for a fixed time.
//
// With "keep", each thread keeps its two connections for every iteration instead (the floor of a
// pooled server).
//
// Usage: soal_set_direct <socket> <user> <password> <database> <materi> <threads> <seconds> [keep]
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include <mysql.h>

namespace {

// The asked-for set size; the bounds below cap the three levels at 10 easy, 8 medium and 6 hard
// questions before the shuffle.
constexpr long long kLimit = 10;

// Connects through the given unix socket, with host localhost and port 0; on failure the handle is
// closed and nullptr returned.
MYSQL* Connect(const std::string& socket, const std::string& user, const std::string& password,
               const std::string& database) {
    MYSQL* mysql = mysql_init(nullptr);
    mysql_options(mysql, MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (!mysql_real_connect(mysql, "localhost", user.c_str(), password.c_str(), database.c_str(), 0, socket.c_str(),
                            CLIENT_FOUND_ROWS)) {
        mysql_close(mysql);
        return nullptr;
    }
    return mysql;
}

// Reads the first column of the first row into count, leaving count as it was when that value is
// NULL, and drains any further rows; returns false when the result had no row.
bool Count(MYSQL* mysql, const std::string& sql, long long& count) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) return false;
    MYSQL_RES* result = mysql_use_result(mysql);
    if (!result) return false;
    MYSQL_ROW row = mysql_fetch_row(result);
    if (row && row[0]) count = std::atoll(row[0]);
    while (mysql_fetch_row(result)) {
    }
    mysql_free_result(result);
    return row != nullptr;
}

bool ReadAll(MYSQL* mysql, const std::string& sql) {
    if (mysql_real_query(mysql, sql.data(), sql.size()) != 0) return false;
    MYSQL_RES* result = mysql_use_result(mysql);
    if (!result) return false;
    while (mysql_fetch_row(result)) {
    }
    mysql_free_result(result);
    return true;
}

// materi is pasted into the SQL text exactly as given on the command line.
struct Target {
    std::string socket, user, password, database, materi;
};

// One question set on `first` (and `second`, connected when first needed).
bool QuestionSetOn(const Target& t, MYSQL* first, MYSQL*& second) {
    long long medium = 0, hard = 0;
    bool ok = Count(first, "SELECT COUNT(*) FROM soal WHERE Kesulitan = 2 AND ID_materi = " + t.materi, medium) &&
              Count(first, "SELECT COUNT(*) FROM soal WHERE Kesulitan = 3 AND ID_materi = " + t.materi, hard);
    if (ok) {
        // Each bound is the smaller of the level's count and its cap: 5 medium questions give
        // LIMIT 5 and 20 give LIMIT 8; 3 hard questions give 3 and 9 give 6.
        const long long medium_bound = medium < kLimit - 2 ? medium : kLimit - 2;
        const long long hard_bound = hard < kLimit - 4 ? hard : kLimit - 4;
        // Three per-level selects, each tagged with a level column, are joined by UNION ALL and
        // then shuffled as a whole by ORDER BY RAND().
        const std::string sql =
            "SELECT * FROM ((SELECT *, 1 AS level FROM soal WHERE Kesulitan = 1 AND ID_materi = " + t.materi +
            " LIMIT " + std::to_string(kLimit) + ") UNION ALL (SELECT *, 2 AS level FROM soal WHERE Kesulitan = 2 AND "
            "ID_materi = " + t.materi + " LIMIT " + std::to_string(medium_bound) + ") UNION ALL (SELECT *, 3 AS level "
            "FROM soal WHERE Kesulitan = 3 AND ID_materi = " + t.materi + " LIMIT " + std::to_string(hard_bound) +
            ")) AS all_soals ORDER BY RAND()";
        ok = mysql_real_query(first, sql.data(), sql.size()) == 0;
        // The set is streamed on first, which can run no other query until its rows are read, so
        // the choices queries go to second.
        MYSQL_RES* questions = ok ? mysql_use_result(first) : nullptr;
        ok = questions != nullptr;
        while (ok) {
            MYSQL_ROW row = mysql_fetch_row(questions);
            if (!row) break;
            // second is connected on the first question row and reused for the rest; a materi with
            // no questions never opens it.
            if (!second) second = Connect(t.socket, t.user, t.password, t.database);
            // row[0], the first column of soal, is taken as the question id; a failed choices
            // query ends the loop, and the result is freed below.
            ok = second && ReadAll(second, std::string("SELECT * FROM pilihan_jawaban WHERE ID_soal = ") + row[0]);
        }
        if (questions) mysql_free_result(questions);
    }
    return ok;
}

bool QuestionSet(const Target& t) {
    MYSQL* first = Connect(t.socket, t.user, t.password, t.database);
    if (!first) return false;
    MYSQL* second = nullptr;
    // second is passed by reference so that a connection opened inside QuestionSetOn is closed
    // here.
    const bool ok = QuestionSetOn(t, first, second);
    if (second) mysql_close(second);
    mysql_close(first);
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr, "usage: %s socket user password database materi threads seconds\n", argv[0]);
        return 2;
    }
    const Target target{argv[1], argv[2], argv[3], argv[4], argv[5]};
    const int threads = std::atoi(argv[6]);
    const int seconds = std::atoi(argv[7]);
    // keep is on only when an eighth argument is exactly keep.
    const bool keep = argc > 8 && std::string(argv[8]) == "keep";
    mysql_library_init(0, nullptr, nullptr);

    std::atomic<long> done{0}, failed{0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            // In keep mode a failed connect leaves first null, so every iteration of that thread
            // counts as failed.
            MYSQL* first = keep ? Connect(target.socket, target.user, target.password, target.database) : nullptr;
            MYSQL* second = nullptr;
            while (std::chrono::steady_clock::now() < deadline) {
                const bool ok = keep ? first && QuestionSetOn(target, first, second) : QuestionSet(target);
                (ok ? done : failed)++;
            }
            // second may have been opened by QuestionSetOn in any earlier iteration and is kept
            // open until here.
            if (second) mysql_close(second);
            if (first) mysql_close(first);
        });
    }
    for (auto& worker : workers) worker.join();
    std::printf("%s question sets: %ld in %d s = %.0f per second, %ld failed\n", keep ? "kept" : "new", done.load(),
                seconds,
                static_cast<double>(done.load()) / seconds, failed.load());
    return 0;
}
