/*
 * Tests the sectioned key/value parser ConfFile and the Config reader built on it. ConfFile::Parse
 * turns text into sections of raw key texts or throws ParseError naming the line; Load reads a
 * file from disk and returns no value only when the file is absent; Merge lays a later file over
 * an earlier one key by key. Config reads a key from the run-mode section and falls back to
 * DEFAULT, expanding %(key)s references and ${VAR} environment variables, removing outer quotes,
 * and converting to flags and integers. The fixtures give each test its own temporary directory
 * and set, then unset, the environment variables the reading rules use.
 */
#include "mvc/config/conf_file.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

namespace mvc::config {
namespace {

// Flattens a file into "[section]" markers followed by that section's "key=value" lines, so that a
// table row states the whole parse result and nothing extra can slip through.
std::vector<std::string> Dump(const ConfFile& file)
{
    std::vector<std::string> lines;
    // In the rows, sections and keys come out in byte order regardless of file order ("DEFAULT"
    // before "Prod" before "prod"), and DEFAULT is present even for empty text.
    for (const std::string& section : file.Sections()) {
        lines.push_back("[" + section + "]");
        for (const std::string& key : file.Keys(section)) {
            // Raw is dereferenced without a check because Keys lists only keys that exist in that
            // section.
            lines.push_back(key + "=" + *file.Raw(section, key));
        }
    }
    return lines;
}

TEST(ConfFileParse, LineRules)
{
    struct Row {
        const char* name;
        std::string text;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"lines before the first header belong to DEFAULT", "a = 1\n[prod]\nb = 2",
         {"[DEFAULT]", "a=1", "[prod]", "b=2"}},
        {"the first of = and : separates", "url = http://h:1/x\nb: c=d\ne:=f",
         {"[DEFAULT]", "b=c=d", "e==f", "url=http://h:1/x"}},
        {"key and value are trimmed, inner blanks kept", "a long key \t=\t  two words  ",
         {"[DEFAULT]", "a long key=two words"}},
        {"empty values", "a =\nb:", {"[DEFAULT]", "a=", "b="}},
        {"comment tail starts at a blank or tab before ; or #",
         "a = x ;c\nb = y\t# c\nc = p;q#r\nd = s ;t ;u",
         {"[DEFAULT]", "a=x", "b=y", "c=p;q#r", "d=s"}},
        {"comment, blank and empty lines are skipped; keys are case-sensitive",
         "# one\n; two\n\n   \n  # indented\nA = 1\na = 2", {"[DEFAULT]", "A=1", "a=2"}},
        {"headers are trimmed, case-sensitive, and [] is DEFAULT",
         "[ prod ] ; note\nx = 1\n[]\ny = 2\n[Prod]\nz = 3",
         {"[DEFAULT]", "y=2", "[Prod]", "z=3", "[prod]", "x=1"}},
        {"a header alone opens an empty section", "[empty]", {"[DEFAULT]", "[empty]"}},
        {"a reopened section adds to it and a later key replaces",
         "[s]\na = 1\nb = 1\n[t]\n[s]\nb = 2", {"[DEFAULT]", "[s]", "a=1", "b=2", "[t]"}},
        {"indented lines continue the last key of a named section",
         "[s]\na = one\n  two  \n\tthree ; note\nb = x", {"[DEFAULT]", "[s]", "a=one\ntwo\nthree", "b=x"}},
        {"an explicit [DEFAULT] header allows continuation", "[DEFAULT]\na = 1\n  2",
         {"[DEFAULT]", "a=1\n2"}},
        {"CRLF line endings", "a = 1\r\n[s]\r\nb = 2\r\n", {"[DEFAULT]", "a=1", "[s]", "b=2"}},
        {"brackets inside a value", "a = [x]", {"[DEFAULT]", "a=[x]"}},
        {"empty text", "", {"[DEFAULT]"}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Dump(ConfFile::Parse(row.text)), row.expected);
    }
}

// Each message is "could not parse line #N: " plus the line as written, counting from 1 and
// keeping its leading blanks and comment tail but no trailing CR. Indentation fails wherever there
// is no key to continue: before any header, after "[]", right after a header, or after a header
// that ended the previous key.
TEST(ConfFileParse, RejectedLines)
{
    struct Row {
        const char* name;
        std::string text;
        std::string message;
    };
    const Row rows[] = {
        {"no separator", "a = 1\njust words", "could not parse line #2: just words"},
        {"separator first", "= 1", "could not parse line #1: = 1"},
        {"colon first", "[s]\n: 1", "could not parse line #2: : 1"},
        {"indented before any header", "  a = 1", "could not parse line #1:   a = 1"},
        {"indented after the first key but before any header", "a = 1\n  more",
         "could not parse line #2:   more"},
        {"indented after []", "[]\na = 1\n  more", "could not parse line #3:   more"},
        {"indented with no key under the header", "[s]\n\tmore", "could not parse line #2: \tmore"},
        {"a header ends the previous key", "[s]\na = 1\n[t]\n  more", "could not parse line #4:   more"},
        {"the message quotes the line with its comment", "# top\nbad line ; note",
         "could not parse line #2: bad line ; note"},
        {"the message drops the line ending", "ok = 1\r\nbad\r\n", "could not parse line #2: bad"},
        {"unclosed header", "[prod", "could not parse line #1: [prod"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        try {
            ConfFile::Parse(row.text);
            // Reached only if Parse returns; any exception other than ParseError escapes and also
            // fails the test.
            ADD_FAILURE() << "parsed without error";
        } catch (const ParseError& error) {
            EXPECT_EQ(std::string(error.what()), row.message);
        }
    }
}

// Raw returns the stored text untouched, with quotes, %(...)s and ${...} intact, and nullptr for
// an absent key or section; a default-constructed ConfFile already has the DEFAULT section.
TEST(ConfFileParse, RawKeepsTextAndReportsAbsence)
{
    const ConfFile file = ConfFile::Parse("b = \"%(a)s\"\na = ${HOME}\n[s]\nc = 1");
    EXPECT_EQ(*file.Raw("DEFAULT", "b"), "\"%(a)s\"");
    EXPECT_EQ(*file.Raw("DEFAULT", "a"), "${HOME}");
    EXPECT_EQ(file.Raw("DEFAULT", "c"), nullptr);
    EXPECT_EQ(file.Raw("missing", "c"), nullptr);
    EXPECT_EQ(file.Keys("DEFAULT"), (std::vector<std::string>{"a", "b"}));
    EXPECT_TRUE(file.Keys("missing").empty());
    EXPECT_TRUE(file.HasSection("s"));
    EXPECT_FALSE(file.HasSection("S"));
    EXPECT_TRUE(ConfFile{}.HasSection(ConfFile::kDefaultSection));
}

// Each key of the later file replaces the same key, even with an empty value; sections found in
// either file survive, including an empty one only the later file has.
TEST(ConfFileMerge, LaterFileWinsKeyByKey)
{
    struct Row {
        const char* name;
        std::string earlier;
        std::string later;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"keys from both, later replaces, sections from both",
         "a = 1\nb = 1\n[prod]\nx = 1\n[old]\ny = 1", "b = 2\nc = 2\n[prod]\nx = 2\n[new]",
         {"[DEFAULT]", "a=1", "b=2", "c=2", "[new]", "[old]", "y=1", "[prod]", "x=2"}},
        {"an empty later file changes nothing", "a = 1\n[s]\nb = 2", "",
         {"[DEFAULT]", "a=1", "[s]", "b=2"}},
        {"an empty later value still replaces", "a = 1", "a =", {"[DEFAULT]", "a="}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ConfFile merged = ConfFile::Parse(row.earlier);
        merged.Merge(ConfFile::Parse(row.later));
        EXPECT_EQ(Dump(merged), row.expected);
    }
}

class ConfFileLoad : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The process id and test name make the directory unique per test and per run, so tests
        // never see each other's files.
        dir_ = std::filesystem::temp_directory_path() /
               ("conf_file_test_" + std::to_string(::getpid()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(dir_);
    }
    // Everything a test wrote is deleted along with the directory.
    void TearDown() override { std::filesystem::remove_all(dir_); }

    std::filesystem::path Write(const std::string& name, const std::string& content)
    {
        const auto path = dir_ / name;
        // Binary mode passes "\r\n" to the parser unchanged; the stream is a temporary, so it is
        // flushed and closed before the path is returned.
        std::ofstream(path, std::ios::binary) << content;
        return path;
    }

    std::filesystem::path dir_;
};

// A missing file gives an empty optional, whereas a parse failure or an unreadable path throws.
TEST_F(ConfFileLoad, MissingFileIsNotAnError) { EXPECT_FALSE(ConfFile::Load(dir_ / "app.conf").has_value()); }

TEST_F(ConfFileLoad, ReadsAnExistingFile)
{
    const auto file = ConfFile::Load(Write("app.conf", "a = 1\n[prod]\nb = 2\n"));
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(Dump(*file), (std::vector<std::string>{"[DEFAULT]", "a=1", "[prod]", "b=2"}));
    // An empty file still gives a value, which tells "present but empty" apart from missing.
    ASSERT_TRUE(ConfFile::Load(Write("empty.conf", "")).has_value());
}

TEST_F(ConfFileLoad, FailuresOfAnExistingFile)
{
    try {
        ConfFile::Load(Write("app.conf", "a = 1\nbroken\n"));
        ADD_FAILURE() << "loaded without error";
    } catch (const ParseError& error) {
        EXPECT_STREQ(error.what(), "could not parse line #2: broken");
    }
    // Passing the directory as the file path makes reading fail, which Load reports with
    // std::runtime_error or a type derived from it.
    EXPECT_THROW(ConfFile::Load(dir_), std::runtime_error);
}

// Sets the variables the reading rules refer to and restores the environment afterwards.
class ConfigRead : public ::testing::Test {
protected:
    // CONFTEST_NESTED refers to CONFTEST_HOST and CONFTEST_LOOP to itself, giving the chaining and
    // cycle cases; CONFTEST_UNSET is removed so an inherited value cannot change results.
    void SetUp() override
    {
        Set("CONFTEST_HOST", "db.local");
        Set("CONFTEST_EMPTY", "");
        Set("CONFTEST_NESTED", "${CONFTEST_HOST}");
        Set("CONFTEST_PERCENT", "%(a)s");
        Set("CONFTEST_LOOP", "<${CONFTEST_LOOP}>");
        ::unsetenv("CONFTEST_UNSET");
    }
    void TearDown() override
    {
        // Every name recorded by Set is unset, so later tests start without these variables.
        for (const std::string& name : set_) {
            ::unsetenv(name.c_str());
        }
    }

    void Set(const std::string& name, const std::string& value)
    {
        ::setenv(name.c_str(), value.c_str(), 1);
        set_.push_back(name);
    }

    std::vector<std::string> set_;
};

// String first replaces %(key)s references with raw values, looking in the run-mode section before
// DEFAULT, then expands ${VAR}, whose value may hold another ${...} but is not searched for
// %(...)s, then removes one pair of outer double quotes. For example "h = db" and "a = \"%(h)s\""
// give "\"db\"" after substitution and "db" after the quotes go. An unknown key, an unset or empty
// variable, or any cycle makes the whole result nullopt.
TEST_F(ConfigRead, StringRules)
{
    struct Row {
        const char* name;
        std::string text;
        std::string run_mode;
        std::string key;
        std::optional<std::string> expected;
    };
    const Row rows[] = {
        {"double quotes are removed", "a = \"abc\"", "", "a", "abc"},
        {"two quotes give an empty value", "a = \"\"", "", "a", ""},
        {"a lone quote stays", "a = \"", "", "a", "\""},
        {"a quote at one end only stays", "a = \"abc", "", "a", "\"abc"},
        {"only the outer quotes go", "a = \"x\" \"y\"", "", "a", "x\" \"y"},
        {"a reference followed by text", "host = db\nurl = %(host)s:3306", "", "url", "db:3306"},
        {"references are followed and repeated", "a = %(b)s/%(b)s\nb = %(c)s\nc = x", "", "a", "x/x"},
        {"quotes are removed after substitution", "h = db\na = \"%(h)s\"", "", "a", "db"},
        {"the referenced value is taken raw", "h = \"db\"\na = %(h)s:1", "", "a", "\"db\":1"},
        {"a reference to an empty key", "e =\na = x%(e)sy", "", "a", "xy"},
        {"names take letters, digits, _ . and -", "db.host-1_A = h\na = %(db.host-1_A)s", "", "a", "h"},
        {"malformed references are text", "a = %(a b)s %(x) %()s %x ${} ${a b}", "", "a",
         "%(a b)s %(x) %()s %x ${} ${a b}"},
        {"a reference to a key in neither section", "a = %(nope)s", "", "a", std::nullopt},
        {"the run-mode section wins over DEFAULT", "x = 1\n[prod]\nx = 2", "prod", "x", "2"},
        {"DEFAULT serves what the run-mode section lacks", "x = 1\n[prod]\ny = 2", "prod", "x", "1"},
        {"run mode DEFAULT reads outside the sections", "x = 1\n[prod]\nx = 2", "", "x", "1"},
        {"keys of other sections are absent", "x = 1\n[prod]\ny = 2", "", "y", std::nullopt},
        {"references look in the run-mode section first", "host = a\nurl = %(host)s\n[prod]\nhost = b",
         "prod", "url", "b"},
        {"keys are case-sensitive", "Host = a", "", "host", std::nullopt},
        {"an environment variable", "a = ${CONFTEST_HOST}:1", "", "a", "db.local:1"},
        {"an unset environment variable", "a = x${CONFTEST_UNSET}", "", "a", std::nullopt},
        {"an empty environment variable", "a = ${CONFTEST_EMPTY}", "", "a", std::nullopt},
        {"environment after references", "a = %(b)s\nb = ${CONFTEST_HOST}", "", "a", "db.local"},
        {"an environment value may refer to another", "a = ${CONFTEST_NESTED}", "", "a", "db.local"},
        {"an environment value is not searched for key references", "a = 1\nb = ${CONFTEST_PERCENT}", "",
         "b", "%(a)s"},
        {"a key that refers to itself", "a = x%(a)s", "", "a", std::nullopt},
        {"keys that refer to each other", "a = %(b)s\nb = %(a)s", "", "a", std::nullopt},
        {"an environment variable that refers to itself", "a = ${CONFTEST_LOOP}", "", "a", std::nullopt},
        {"a continued value keeps its line feeds", "[s]\na = one\n  two", "s", "a", "one\ntwo"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // An empty run mode reads DEFAULT only, so keys of named sections are absent.
        const Config config(ConfFile::Parse(row.text), row.run_mode);
        EXPECT_EQ(config.String(row.key), row.expected);
    }
}

// k0 = %(k1)s, k1 = %(k2)s, ... k<n> = end: reading k0 takes exactly n replacements.
TEST_F(ConfigRead, ReplacementLimit)
{
    struct Row {
        int replacements;
        std::optional<std::string> expected;
    };
    // A chain of 199 replacements still resolves, while 200 hits the limit and yields nullopt,
    // just as a cycle does.
    const Row rows[] = {{1, "end"}, {199, "end"}, {200, std::nullopt}};
    for (const Row& row : rows) {
        SCOPED_TRACE(row.replacements);
        std::string text;
        for (int i = 0; i < row.replacements; ++i) {
            text += "k" + std::to_string(i) + " = %(k" + std::to_string(i + 1) + ")s\n";
        }
        text += "k" + std::to_string(row.replacements) + " = end\n";
        EXPECT_EQ(Config(ConfFile::Parse(text), "").String("k0"), row.expected);
    }
}

// Bool takes t, true, yes, on, y, 1 and f, false, no, off, n, 0 in any case; Int takes one
// optional sign and decimal digits within int64. Both read through String, so outer quotes go
// first: "\"yes\"" is true and "\"5\"" is 5, but "\" 5\"" keeps a blank and fails. Only "1" and
// "0" convert both ways.
TEST_F(ConfigRead, TypedReads)
{
    constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
    constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
    struct Row {
        std::string value;
        std::optional<bool> flag;
        std::optional<std::int64_t> integer;
    };
    const Row rows[] = {
        {"t", true, {}},      {"TRUE", true, {}},   {"Yes", true, {}},    {"on", true, {}},
        {"y", true, {}},      {"1", true, 1},       {"f", false, {}},     {"False", false, {}},
        {"NO", false, {}},    {"OFF", false, {}},   {"n", false, {}},     {"0", false, 0},
        {"\"yes\"", true, {}}, {"\"5\"", {}, 5},    {"yess", {}, {}},     {"tru", {}, {}},
        {"", {}, {}},         {"2", {}, 2},         {"-7", {}, -7},       {"+7", {}, 7},
        {"007", {}, 7},       {"9223372036854775807", {}, kMax},         {"-9223372036854775808", {}, kMin},
        {"9223372036854775808", {}, {}},            {"-9223372036854775809", {}, {}},
        {"1.5", {}, {}},      {"0x10", {}, {}},     {"12abc", {}, {}},    {"+-1", {}, {}},
        {"-", {}, {}},        {"+", {}, {}},        {"\" 5\"", {}, {}},   {"1 000", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.value);
        const Config config(ConfFile::Parse("k = " + row.value), "");
        EXPECT_EQ(config.Bool("k"), row.flag);
        EXPECT_EQ(config.Int("k"), row.integer);
    }
    // A default-constructed Config has no keys, so both reads give nullopt.
    const Config empty;
    EXPECT_EQ(empty.Bool("k"), std::nullopt);
    EXPECT_EQ(empty.Int("k"), std::nullopt);
}

// Each *Or reader returns its fallback whenever the plain read gives nullopt: for a missing key,
// an unconvertible text, or a value that resolves to nothing through an unset variable. "off"
// converts to false and so overrides the true fallback.
TEST_F(ConfigRead, FallbacksForAbsentOrUnconvertibleValues)
{
    struct Row {
        std::string key;
        std::string text;
        bool flag;
        std::int64_t integer;
    };
    const Row rows[] = {
        {"missing", "fb", true, 9},
        {"word", "abc", true, 9},
        {"number", "5", true, 5},
        {"switch", "off", false, 9},
        {"unset", "fb", true, 9},
    };
    const Config config(ConfFile::Parse("number = 5\nword = abc\nswitch = off\nunset = ${CONFTEST_UNSET}"), "");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.key);
        EXPECT_EQ(config.StringOr(row.key, "fb"), row.text);
        EXPECT_EQ(config.BoolOr(row.key, true), row.flag);
        EXPECT_EQ(config.IntOr(row.key, 9), row.integer);
    }
}

// RunMode reports "DEFAULT" for an empty mode and for a default Config; HasRunModeSection compares
// the section name exactly, so "[Prod]" does not count for "prod".
TEST(ConfigRunMode, SectionPresence)
{
    struct Row {
        std::string text;
        std::string run_mode;
        std::string expected_mode;
        bool has_section;
    };
    const Row rows[] = {
        {"", "", "DEFAULT", true},
        {"x = 1", "DEFAULT", "DEFAULT", true},
        {"[prod]", "prod", "prod", true},
        {"x = 1\n[dev]\ny = 2", "prod", "prod", false},
        {"[Prod]", "prod", "prod", false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text + " / " + row.run_mode);
        const Config config(ConfFile::Parse(row.text), row.run_mode);
        EXPECT_EQ(config.RunMode(), row.expected_mode);
        EXPECT_EQ(config.HasRunModeSection(), row.has_section);
    }
    const Config empty;
    EXPECT_EQ(empty.RunMode(), "DEFAULT");
    EXPECT_TRUE(empty.HasRunModeSection());
    EXPECT_EQ(empty.String("x"), std::nullopt);
}

// The keys of the run-mode section and DEFAULT are joined without duplicates and sorted; keys of
// other sections such as [test] never appear, and an empty prefix matches every key.
TEST(ConfigKeys, WithPrefixFromRunModeAndDefault)
{
    struct Row {
        std::string run_mode;
        std::string prefix;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"prod", "module.", {"module.a", "module.b", "module.c"}},
        {"", "module.", {"module.a", "module.b"}},
        {"prod", "", {"module.a", "module.b", "module.c", "other"}},
        {"prod", "nothing", {}},
    };
    const ConfFile file = ConfFile::Parse(
        "module.b = 2\nmodule.a = 1\nother = 3\n[prod]\nmodule.b = 4\nmodule.c = 5\n[test]\nmodule.d = 6");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.run_mode + " / " + row.prefix);
        EXPECT_EQ(Config(file, row.run_mode).KeysWithPrefix(row.prefix), row.expected);
    }
}

}  // namespace
}  // namespace mvc::config
