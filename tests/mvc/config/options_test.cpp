/*
 * Tests the command-line option parser by table. Each row builds a fresh set of declared options,
 * parses an argument list into two string streams, and checks three things: the returned exit
 * code, the values bound through the references that declaration returned, and exactly what each
 * stream received. Parse returns no value when the program should go on. It returns 0 after
 * printing help to the output stream, and 2 after writing an error line plus the usage text to the
 * error stream. The usage text lists options sorted by name, with their types and any non-zero
 * defaults.
 */
#include "mvc/config/options.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

namespace mvc::config {
namespace {

// The service's own four options, declared afresh for each row so that rows cannot leak values.
struct ServiceOptions {
    // Each declaration returns a reference into storage the parser owns. Members are initialised
    // in declaration order, so parser exists before the four declarations run.
    OptionParser parser{"quiz-server"};
    std::string& run_mode = parser.String("runMode", "", "Run mode.");
    std::int64_t& port = parser.Int("port", 0, "By default, read from app.conf");
    std::string& import_path = parser.String("importPath", "", "Path to the application.");
    std::string& src_path = parser.String("srcPath", "", "Path to the source root.");
};

// Wraps each argument in brackets so traces tell empty arguments and spaces apart; for example,
// {"-runMode", ""} becomes [-runMode][].
std::string Joined(const std::vector<std::string>& args)
{
    std::string joined;
    for (const std::string& arg : args) {
        joined += "[" + arg + "]";
    }
    return joined;
}

// Expected usage for ServiceOptions. Options appear sorted by name, not in declaration order, each
// with its type after the name and its help on a tab-indented line. No defaults appear because all
// four defaults are zero or empty.
const char* const kUsage =
    "Usage of quiz-server:\n"
    "  -importPath string\n"
    "    \tPath to the application.\n"
    "  -port int\n"
    "    \tBy default, read from app.conf\n"
    "  -runMode string\n"
    "    \tRun mode.\n"
    "  -srcPath string\n"
    "    \tPath to the source root.\n";

TEST(OptionParser, AcceptedCommandLines)
{
    struct Row {
        std::vector<std::string> args;
        std::string run_mode;
        std::int64_t port;
        std::string src_path;
    };
    // The rows pin the parsing rules. One or two leading dashes are accepted, and the value is
    // either the next argument or the text after the first '='. Integers are decimal with an
    // optional sign, and a leading zero does not mean octal, so 010 is 10. The last occurrence
    // wins. The first non-option argument, a lone "-", or "--" stops parsing, and later options
    // are ignored without error.
    const Row rows[] = {
        {{}, "", 0, ""},
        {{"-port", "8080"}, "", 8080, ""},
        {{"-port=8080"}, "", 8080, ""},
        {{"--port", "8080"}, "", 8080, ""},
        {{"--port=8080"}, "", 8080, ""},
        {{"-runMode", "prod", "--srcPath=/srv/src", "-port", "+7"}, "prod", 7, "/srv/src"},
        {{"-port=-5"}, "", -5, ""},
        {{"-port", "010"}, "", 10, ""},
        {{"-port", "1", "-port", "2"}, "", 2, ""},
        {{"-runMode", "x", "-runMode="}, "", 0, ""},
        {{"-runMode=a=b"}, "a=b", 0, ""},
        {{"-runMode", "-port"}, "-port", 0, ""},
        {{"-runMode", ""}, "", 0, ""},
        {{"-runMode", "{\"mode\":\"prod\"}"}, "{\"mode\":\"prod\"}", 0, ""},
        {{"extra", "-port", "1"}, "", 0, ""},
        {{"-port", "1", "extra", "-port", "2"}, "", 1, ""},
        {{"-", "-port", "1"}, "", 0, ""},
        {{"--", "-port", "1"}, "", 0, ""},
        {{"-port", "1", "--", "-x"}, "", 1, ""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Joined(row.args));
        ServiceOptions options;
        std::ostringstream out;
        std::ostringstream err;
        // Success is std::nullopt, with nothing written to either stream.
        EXPECT_EQ(options.parser.Parse(row.args, out, err), std::nullopt);
        EXPECT_EQ(options.run_mode, row.run_mode);
        EXPECT_EQ(options.port, row.port);
        EXPECT_EQ(options.src_path, row.src_path);
        EXPECT_EQ(out.str(), "");
        EXPECT_EQ(err.str(), "");
    }
}

TEST(OptionParser, FailuresExitWithTwoAfterTheErrorAndTheUsage)
{
    struct Row {
        std::vector<std::string> args;
        std::string message;
    };
    // Unknown names are matched case-sensitively and reported with one dash even when given with
    // two. An empty value, a hex value, trailing space or a doubled sign is a parse error, and the
    // message quotes the value with escapes. 9223372036854775808 is one past the int64 maximum, so
    // it reports out of range instead. An empty name or a third leading dash is bad syntax.
    const Row rows[] = {
        {{"-x"}, "flag provided but not defined: -x"},
        {{"--Port=1"}, "flag provided but not defined: -Port"},
        {{"-port", "1", "-nope", "2"}, "flag provided but not defined: -nope"},
        {{"-port"}, "flag needs an argument: -port"},
        {{"-runMode", "prod", "--srcPath"}, "flag needs an argument: -srcPath"},
        {{"-port", "abc"}, "invalid value \"abc\" for flag -port: parse error"},
        {{"-port="}, "invalid value \"\" for flag -port: parse error"},
        {{"-port", "0x10"}, "invalid value \"0x10\" for flag -port: parse error"},
        {{"-port", "8080 "}, "invalid value \"8080 \" for flag -port: parse error"},
        {{"-port", "+-1"}, "invalid value \"+-1\" for flag -port: parse error"},
        {{"-port", "1\t\"x\""}, "invalid value \"1\\t\\\"x\\\"\" for flag -port: parse error"},
        {{"-port", "9223372036854775808"},
         "invalid value \"9223372036854775808\" for flag -port: value out of range"},
        {{"-=x"}, "bad flag syntax: -=x"},
        {{"--=x"}, "bad flag syntax: --=x"},
        {{"---port"}, "bad flag syntax: ---port"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(Joined(row.args));
        ServiceOptions options;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(options.parser.Parse(row.args, out, err), 2);
        // The error message comes first, followed by the full usage, both on the error stream.
        EXPECT_EQ(err.str(), row.message + "\n" + kUsage);
        EXPECT_EQ(out.str(), "");
    }
}

TEST(OptionParser, HelpExitsWithZeroAfterTheUsage)
{
    // Help is recognised with one or two dashes as -h or -help, and any =value is ignored. The
    // last row shows that parsing stops at help, so the later unknown -x is never reported.
    const std::vector<std::vector<std::string>> rows = {
        {"-h"}, {"-help"}, {"--help"}, {"--h"}, {"-help=yes"}, {"-port", "1", "-h", "-x"},
    };
    for (const auto& args : rows) {
        SCOPED_TRACE(Joined(args));
        ServiceOptions options;
        std::ostringstream out;
        std::ostringstream err;
        EXPECT_EQ(options.parser.Parse(args, out, err), 0);
        EXPECT_EQ(out.str(), kUsage);
        EXPECT_EQ(err.str(), "");
    }
}

TEST(OptionParser, DeclaredHelpOptionIsAnOrdinaryOption)
{
    // Declaring an option named help makes -help an ordinary string option that takes a value,
    // while -h still prints usage and returns 0.
    OptionParser parser("tool");
    const std::string& help = parser.String("help", "", "Topic.");
    std::ostringstream out;
    std::ostringstream err;
    EXPECT_EQ(parser.Parse(std::vector<std::string>{"-help", "topic"}, out, err), std::nullopt);
    EXPECT_EQ(help, "topic");
    EXPECT_EQ(parser.Parse(std::vector<std::string>{"-h"}, out, err), 0);
}

TEST(OptionParser, UsageShowsTypesAndNonZeroDefaults)
{
    struct Row {
        const char* name;
        void (*declare)(OptionParser&);
        std::string usage;
    };
    // A default is shown only when it is non-zero or non-empty, and string defaults are quoted
    // with escapes. A backquoted word in the help becomes the type name, with its backquotes
    // removed. Every help line gets the same tab indent, and the default follows the last line.
    const Row rows[] = {
        {"zero defaults are not shown",
         [](OptionParser& p) {
             p.String("name", "", "The name.");
             p.Int("count", 0, "How many.");
         },
         "Usage of tool:\n  -count int\n    \tHow many.\n  -name string\n    \tThe name.\n"},
        {"other defaults are shown, text quoted",
         [](OptionParser& p) {
             p.String("name", "a \"b\"", "The name.");
             p.Int("count", -3, "How many.");
         },
         "Usage of tool:\n  -count int\n    \tHow many. (default -3)\n"
         "  -name string\n    \tThe name. (default \"a \\\"b\\\"\")\n"},
        {"a backquoted word names the type",
         [](OptionParser& p) { p.String("dir", "", "the `path` to read"); },
         "Usage of tool:\n  -dir path\n    \tthe path to read\n"},
        {"help lines are indented alike",
         [](OptionParser& p) { p.Int("n", 1, "first\nsecond"); },
         "Usage of tool:\n  -n int\n    \tfirst\n    \tsecond (default 1)\n"},
        {"no options", [](OptionParser&) {}, "Usage of tool:\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        OptionParser parser("tool");
        row.declare(parser);
        EXPECT_EQ(parser.Usage(), row.usage);
    }
}

TEST(OptionParser, RejectsBadDeclarations)
{
    OptionParser parser("tool");
    parser.Int("port", 0, "");
    // Redeclaring an existing name throws std::logic_error. An empty name, one starting with a
    // dash, or one containing '=' throws std::invalid_argument.
    EXPECT_THROW(parser.String("port", "", ""), std::logic_error);
    for (const char* name : {"", "-port", "a=b"}) {
        SCOPED_TRACE(name);
        EXPECT_THROW(parser.String(name, "", ""), std::invalid_argument);
    }
}

TEST(OptionParser, DefaultsHoldUntilParsed)
{
    OptionParser parser("tool");
    std::int64_t& port = parser.Int("port", 9000, "");
    std::string& mode = parser.String("mode", "dev", "");
    // Declaring more options must not move the earlier ones.
    for (int i = 0; i < 50; ++i) {
        parser.Int("extra" + std::to_string(i), 0, "");
    }
    EXPECT_EQ(port, 9000);
    EXPECT_EQ(mode, "dev");
    std::ostringstream out;
    std::ostringstream err;
    // Parsing assigns only the options named on the command line, so port keeps its declared
    // default of 9000.
    ASSERT_EQ(parser.Parse(std::vector<std::string>{"-mode", "prod"}, out, err), std::nullopt);
    EXPECT_EQ(port, 9000);
    EXPECT_EQ(mode, "prod");
}

}  // namespace
}  // namespace mvc::config
