/*
 * Checks the ASCII-only text helpers: case-insensitive comparison, trimming by a character set,
 * and case mapping of whole strings and single characters. Each table row runs the helpers on one
 * input, and SCOPED_TRACE names that row in any failure. Bytes outside ASCII must come back
 * unchanged, because the helpers consult no locale.
 */
#include "mvc/text/ascii.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace mvc::ascii {
namespace {

TEST(AsciiEqualsIgnoreCase, ComparesAsciiLettersWithoutRegardToCase) {
    // One comparison: the two inputs and whether they must count as equal.
    struct Row {
        std::string_view a, b;
        bool same;
    };
    // The two-byte non-ASCII pair must stay unequal, because only the bytes A to Z fold and other
    // bytes compare exactly.
    const Row rows[] = {
        {"Name", "name", true}, {"ID_materi", "id_MATERI", true}, {"", "", true},
        {"Name", "Names", false}, {"a", "b", false}, {"\xc3\x89", "\xc3\xa9", false},
        {"[", "{", false},  // differ by 32 but are not letters
    };
    for (const Row& row : rows) {
        // Every row runs under one test, so this label is the only way to tell which row failed.
        SCOPED_TRACE(std::string(row.a) + " / " + std::string(row.b));
        EXPECT_EQ(EqualsIgnoreCase(row.a, row.b), row.same);
    }
}

TEST(AsciiTrim, StripsOnlyTheNamedCharacters) {
    struct Row {
        // Expected results for text: blanks is shared by TrimBlanks and Trim with kBlanks, and the
        // last column is for trimming white space on the right only.
        std::string_view text, blanks, white_space, right_white_space;
    };
    const Row rows[] = {
        {"", "", "", ""},
        {"  \t ", "", "", ""},
        {" a b\t", "a b", "a b", " a b"},
        {"\r\n a \v\f", "\r\n a \v\f", "a", "\r\n a"},
        {"\t\r\nx\n", "\r\nx\n", "x", "\t\r\nx"},
        {"\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0", "\xa0x\xa0"},  // no locale: NBSP is not white space
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(std::string(row.text)));
        // Blanks are only space and tab. In the fourth row the carriage return, line feed,
        // vertical tab and form feed stop the trim, so nothing is removed.
        EXPECT_EQ(TrimBlanks(row.text), row.blanks);
        EXPECT_EQ(Trim(row.text, kBlanks), row.blanks);
        // White space covers all six characters, so the fourth row trims down to a.
        EXPECT_EQ(TrimWhiteSpace(row.text), row.white_space);
        EXPECT_EQ(TrimRight(row.text, kWhiteSpace), row.right_white_space);
    }
    // With an explicit set, trimming stops at the first character outside it. The outer vertical
    // tab and form feed are not in the set, so the set members inside them stay.
    EXPECT_EQ(Trim("\v\r\n x \n\f", " \t\r\n"), "\v\r\n x \n\f");
    EXPECT_EQ(Trim("\r\n x \t\n", " \t\r\n"), "x");
}

TEST(AsciiCase, MapsOnlyAsciiLetters) {
    // The at sign, brackets, braces and backtick sit just outside the letter ranges in ASCII, so
    // these strings test both bounds of the mapping.
    EXPECT_EQ(ToLower("GET /Path_[x]@Z"), "get /path_[x]@z");
    EXPECT_EQ(ToUpper("get /path_{x}`z"), "GET /PATH_{X}`Z");
    EXPECT_EQ(ToLower("\xc3\x89"), "\xc3\x89");
    EXPECT_EQ(ToUpper("\xc3\xa9"), "\xc3\xa9");
    EXPECT_EQ(ToLower('Q'), 'q');
    EXPECT_EQ(ToUpper('@'), '@');
    // A line feed is white space but not a blank.
    EXPECT_TRUE(IsBlank(' '));
    EXPECT_TRUE(IsBlank('\t'));
    EXPECT_FALSE(IsBlank('\n'));
}

}  // namespace
}  // namespace mvc::ascii
