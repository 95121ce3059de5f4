/*
 * Tests parsing of database connection names of the form
 * user:password@protocol(address)/database?options. It covers the defaults filled in for missing
 * parts, the rejection of malformed names with a kConnect error, and masking of the password for
 * display.
 */
#include <gtest/gtest.h>

#include "mvc/db/dsn.hpp"
#include "mvc/db/error.hpp"

namespace {

using mvc::db::Dsn;

TEST(DsnParse, WellFormedNames) {
    struct Row {
        const char* text;
        const char* user;
        const char* password;
        const char* protocol;
        const char* address;
        const char* database;
    } rows[] = {
        {"", "", "", "tcp", "127.0.0.1:3306", ""},
        {"/", "", "", "tcp", "127.0.0.1:3306", ""},
        {"/quiz", "", "", "tcp", "127.0.0.1:3306", "quiz"},
        {"app:rahasia@tcp(localhost)/quiz", "app", "rahasia", "tcp", "localhost:3306", "quiz"},
        {"app:rahasia@tcp(db.kampus.ac.id:3307)/quiz", "app", "rahasia", "tcp", "db.kampus.ac.id:3307", "quiz"},
        {"app@tcp/quiz", "app", "", "tcp", "127.0.0.1:3306", "quiz"},
        {"app:p@ss:w@rd@tcp(h:1)/db", "app", "p@ss:w@rd", "tcp", "h:1", "db"},
        {"app:pa/ss@tcp(h:1)/db", "app", "pa/ss", "tcp", "h:1", "db"},
        {"u@unix/db", "u", "", "unix", "/tmp/mysql.sock", "db"},
        {"u@unix(/run/mysqld/mysqld.sock)/db", "u", "", "unix", "/run/mysqld/mysqld.sock", "db"},
        {"u@tcp(::1)/db", "u", "", "tcp", "[::1]:3306", "db"},
        {"u@tcp([::1])/db", "u", "", "tcp", "[::1]:3306", "db"},
        {"u@tcp([::1]:3310)/db", "u", "", "tcp", "[::1]:3310", "db"},
        {"u@tcp()/db", "u", "", "tcp", "127.0.0.1:3306", "db"},
        {"u@pipe(named)/db", "u", "", "pipe", "named", "db"},
        {"u@tcp(h)/db?timeout=5s&readTimeout=30s", "u", "", "tcp", "h:3306", "db"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.text);
        const auto dsn = Dsn::Parse(row.text);
        EXPECT_EQ(dsn.user, row.user);
        EXPECT_EQ(dsn.password, row.password);
        EXPECT_EQ(dsn.protocol, row.protocol);
        EXPECT_EQ(dsn.address, row.address);
        EXPECT_EQ(dsn.database, row.database);
    }
}

TEST(DsnParse, OptionsAreUnescaped) {
    // Options are split on '&', the empty pair made by "&&" is skipped, and values are
    // percent-decoded, so %5F becomes '_' and %20 a space.
    const auto dsn = Dsn::Parse("u@tcp(h)/db?timeout=5s&tls=skip-verify&collation=utf8mb4%5Funicode%5Fci&&x=a%20b");
    EXPECT_EQ(dsn.options.at("timeout"), "5s");
    EXPECT_EQ(dsn.options.at("tls"), "skip-verify");
    EXPECT_EQ(dsn.options.at("collation"), "utf8mb4_unicode_ci");
    EXPECT_EQ(dsn.options.at("x"), "a b");
}

TEST(DsnParse, MalformedNamesAreRefused) {
    // Each row is refused for a different reason. They cover a missing slash, an unclosed
    // parenthesis and text between ')' and '/'. The rest are pipe without an address, an option
    // without '=' and an invalid percent escape.
    const char* rows[] = {
        "no-slash-at-all",
        "u:p@tcp(localhost:3306",
        "u@tcp(h)x/db",
        "u@pipe/db",
        "u@tcp(h)/db?timeout",
        "u@tcp(h)/db?x=%zz",
    };
    for (const char* text : rows) {
        SCOPED_TRACE(text);
        try {
            Dsn::Parse(text);
            ADD_FAILURE() << "accepted";
        } catch (const mvc::db::Error& e) {
            EXPECT_EQ(e.kind, mvc::db::Error::Kind::kConnect);
        }
    }
}

TEST(DsnMask, NeverShowsThePassword) {
    EXPECT_EQ(mvc::db::MaskDsn("app:rahasia@tcp(h:1)/quiz?timeout=5s"), "app:****@tcp(h:1)/quiz?timeout=5s");
    EXPECT_EQ(mvc::db::MaskDsn("app@unix(/s)/quiz"), "app@unix(/s)/quiz");
    // A name that fails to parse is never echoed back, so its password cannot appear. A name
    // without a password is returned unchanged.
    EXPECT_EQ(mvc::db::MaskDsn("app:rahasia@tcp(h:1"), "(malformed)");
}

}  // namespace
