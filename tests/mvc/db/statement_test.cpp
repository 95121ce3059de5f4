/*
 * These tests run ExpandStatement without a server, using a local escaping callback that puts a
 * backslash before ' " and \. Each `?` outside quotes and comments takes the next argument:
 * integers are written in full, booleans as 1 or 0, and strings are quoted and escaped. A string
 * literal that would touch a quote gets a space. When the number of placeholders and arguments
 * differs, or a placeholder sits near an executable comment, it throws Error with the kind the
 * caller passed in.
 */
#include "mvc/db/statement.hpp"

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using mvc::db::Error;
using mvc::db::ExpandStatement;
using mvc::db::Param;

// Quotes as the connector does for the bytes these tests use: a backslash before ' " and \.
unsigned long Escape(char* to, const char* from, unsigned long length) {
    // The output needs room for up to 2 * length + 1 bytes. For example, "it's" (4 bytes) becomes
    // it\'s, and the function returns 5 without counting the trailing NUL.
    unsigned long written = 0;
    for (unsigned long i = 0; i < length; ++i) {
        if (from[i] == '\'' || from[i] == '"' || from[i] == '\\') to[written++] = '\\';
        to[written++] = from[i];
    }
    to[written] = '\0';
    return written;
}

std::string Expand(std::string_view sql, const std::vector<Param>& params) {
    return ExpandStatement(sql, params, Escape, Error::Kind::kQuery);
}

// This returns the kind carried by the thrown Error. If nothing is thrown, it records a failure
// and returns kConnect, a kind none of the calls pass in, so the caller's comparison fails as
// well.
Error::Kind KindOf(std::string_view sql, const std::vector<Param>& params, Error::Kind kind) {
    try {
        ExpandStatement(sql, params, Escape, kind);
    } catch (const Error& e) {
        return e.kind;
    }
    ADD_FAILURE() << "no error for " << sql;
    return Error::Kind::kConnect;
}

TEST(ExpandStatement, ArgumentsTakeThePlaceholdersInOrder) {
    const std::vector<Param> params{std::int64_t{-5}, std::numeric_limits<std::uint64_t>::max(), true, false,
                                    std::string("it's")};
    // -5 keeps its sign, the largest uint64 is printed without wrapping, true and false become 1
    // and 0, and the quote in "it's" gets a backslash inside single quotes.
    EXPECT_EQ(Expand("INSERT INTO t VALUES (?, ?, ?, ?, ?)", params),
              "INSERT INTO t VALUES (-5, 18446744073709551615, 1, 0, 'it\\'s')");
    EXPECT_EQ(Expand("SELECT 1", {}), "SELECT 1");
}

TEST(ExpandStatement, QuestionMarksInQuotesAndCommentsAreText) {
    const std::vector<Param> one{std::int64_t{7}};
    struct Row {
        const char* sql;
        const char* expanded;
    } rows[] = {
        {"SELECT '?', ?", "SELECT '?', 7"},
        {"SELECT \"?\\\"?\", ?", "SELECT \"?\\\"?\", 7"},
        {"SELECT `a?``?`, ?", "SELECT `a?``?`, 7"},
        {"SELECT 'it''s ?', ?", "SELECT 'it''s ?', 7"},
        {"SELECT ? # ?\n", "SELECT 7 # ?\n"},
        {"SELECT ? -- ?", "SELECT 7 -- ?"},
        {"SELECT ? --\t?", "SELECT 7 --\t?"},
        {"SELECT ? --\x7f?", "SELECT 7 --\x7f?"},  // DEL is a control character to the server
        {"SELECT ? /* ? */", "SELECT 7 /* ? */"},
        {"SELECT 1 --?", "SELECT 1 --7"},  // no blank after "--": a minus sign twice
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Expand(row.sql, one), row.expanded) << row.sql;
    }
}

TEST(ExpandStatement, ALiteralBesideAQuoteStaysATokenOfItsOwn) {
    // "'a''b'" would be the one text a'b; "'a' 'b'" is two literals, which the server joins.
    EXPECT_EQ(Expand("SELECT ??", {std::string("a"), std::string("b")}), "SELECT 'a' 'b'");
    EXPECT_EQ(Expand("SELECT ?''", {std::string("a")}), "SELECT 'a' ''");
    EXPECT_EQ(Expand("SELECT ''?", {std::string("a")}), "SELECT '' 'a'");
    // An integer beside a string literal needs no separating space; only two adjacent quoted
    // literals do.
    EXPECT_EQ(Expand("SELECT ??", {std::int64_t{1}, std::string("a")}), "SELECT 1'a'");
}

TEST(ExpandStatement, MismatchedCountsAndExecutableCommentsFailWithTheGivenKind) {
    EXPECT_EQ(KindOf("SELECT ?, ?", {std::int64_t{1}}, Error::Kind::kQuery), Error::Kind::kQuery);
    EXPECT_EQ(KindOf("SELECT ?", {std::int64_t{1}, std::int64_t{2}}, Error::Kind::kExec), Error::Kind::kExec);
    // A placeholder inside quotes does not count, so this statement has zero placeholders for one
    // argument.
    EXPECT_EQ(KindOf("SELECT '?'", {std::int64_t{1}}, Error::Kind::kExec), Error::Kind::kExec);
    EXPECT_EQ(KindOf("SELECT ? /*! , 2 */", {std::int64_t{1}}, Error::Kind::kQuery), Error::Kind::kQuery);
    EXPECT_EQ(KindOf("SELECT ? /*M! , 2 */", {std::int64_t{1}}, Error::Kind::kQuery), Error::Kind::kQuery);
    // Without arguments the statement goes to the server as it is.
    EXPECT_EQ(Expand("SELECT 1 /*!, 2 */", {}), "SELECT 1 /*!, 2 */");
}

}  // namespace
