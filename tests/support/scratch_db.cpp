/*
 * Makes one uniquely named database per ScratchDb on the test server named by environment
 * variables, loads the service schema into it, and drops it in the destructor. Creating and
 * dropping go through a connection with no database selected; Dsn and TcpDsn name the scratch
 * database, and Run splits an SQL script into statements for one handle.
 */
#include "tests/support/scratch_db.hpp"

#include <atomic>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <unistd.h>

namespace testing_support {
namespace {

std::string Env(const char* name) {
    const char* value = std::getenv(name);
    return value ? value : "";
}

// The server itself, with no database selected: for creating and dropping scratch databases.
std::string ServerDsn() {
    return "quiz:" + Env("QUIZ_TEST_DB_PASSWORD") + "@unix(" + Env("QUIZ_TEST_DB_SOCKET") + ")/";
}

}  // namespace

bool ScratchDb::Available() { return !Env("QUIZ_TEST_DB_SOCKET").empty() && !Env("QUIZ_TEST_DB_PASSWORD").empty(); }

ScratchDb::ScratchDb() {
    static std::atomic<int> counter{0};
    // The process id and a per-process counter keep names apart across parallel test processes and
    // within one, e.g. quiz_test_4242_0 then quiz_test_4242_1.
    name_ = "quiz_test_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    if (!Available()) return;
    auto server = mvc::db::Handle::Open(ServerDsn());
    // Dropping first clears a database left by an earlier process with the same id.
    server.Exec("DROP DATABASE IF EXISTS " + name_);
    server.Exec("CREATE DATABASE " + name_ + " CHARACTER SET utf8mb4 COLLATE utf8mb4_general_ci");
    std::ifstream schema(std::string(QUIZ_SOURCE_DIR) + "/deploy/schema.sql");
    std::ostringstream text;
    text << schema.rdbuf();
    Run(text.str());
}

ScratchDb::~ScratchDb() {
    if (!Available()) return;
    try {
        mvc::db::Handle::Open(ServerDsn()).Exec("DROP DATABASE IF EXISTS " + name_);
    } catch (const std::exception&) {
        // A database left behind is dropped by the next run of the same process id, or never
        // matters: the test server's data is private to the test run.
    }
}

std::string ScratchDb::Dsn() const {
    return "quiz:" + Env("QUIZ_TEST_DB_PASSWORD") + "@unix(" + Env("QUIZ_TEST_DB_SOCKET") + ")/" + name_;
}

std::string ScratchDb::TcpDsn() const {
    // Port 3308 is used when QUIZ_TEST_DB_PORT is unset or empty.
    const auto port = Env("QUIZ_TEST_DB_PORT").empty() ? std::string("3308") : Env("QUIZ_TEST_DB_PORT");
    return "quiz:" + Env("QUIZ_TEST_DB_PASSWORD") + "@tcp(127.0.0.1:" + port + ")/" + name_;
}

void ScratchDb::Run(const std::string& sql) const {
    auto db = Open();
    std::string statement;
    char quote = 0;
    bool comment = false;
    auto flush = [&] {
        if (statement.find_first_not_of(" \t\r\n") != std::string::npos) db.Exec(statement);
        statement.clear();
    };
    // A semicolon ends a statement only outside quotes; inside them a backslash copies the next
    // character, so 'a\';b' stays one string.
    for (std::size_t i = 0; i < sql.size(); ++i) {
        const char c = sql[i];
        if (comment) {
            comment = c != '\n';
            continue;
        }
        if (quote) {
            statement += c;
            if (c == '\\' && i + 1 < sql.size()) {
                statement += sql[++i];
            } else if (c == quote) {
                quote = 0;
            }
        } else if (c == '-' && sql.compare(i, 3, "-- ") == 0) {
            comment = true;
        } else if (c == '\'' || c == '"' || c == '`') {
            quote = c;
            statement += c;
        } else if (c == ';') {
            flush();
        } else {
            statement += c;
        }
    }
    // Sends a last statement that has no closing semicolon; blank-only text, such as a trailing
    // newline, is skipped.
    flush();
}

}  // namespace testing_support
