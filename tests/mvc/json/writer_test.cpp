/*
 * Checks AppendQuoted and Writer, which produce JSON output. The tests cover quoting text so it is
 * valid JSON and can also sit inside HTML, writing numbers and literals, and compact or two-blank
 * indented layout. Quoted and Written each start from an empty string, so every expectation is the
 * whole output. The last test shows that Writer appends to the string it is given. The emitting
 * lambdas always pair each Begin with its End and give a Key before every object member.
 */
#include "mvc/json/writer.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace mvc::json {
namespace {

// Returns the text with its surrounding quotes for one input, nothing else.
std::string Quoted(std::string_view text) {
    std::string out;
    AppendQuoted(out, text);
    return out;
}

// Runs emit against a new Writer over an empty string; pretty selects the indented layout.
std::string Written(bool pretty, const std::function<void(Writer&)>& emit) {
    std::string out;
    Writer w(out, pretty);
    emit(w);
    return out;
}

TEST(JsonQuoting, EscapesWhatIsUnsafeInJsonOrHtml) {
    struct Row {
        std::string_view name;
        std::string text;
        std::string expected;
    };
    const Row rows[] = {
        {"empty", "", R"("")"},
        {"plain ASCII", "abc XYZ 019 ~", R"("abc XYZ 019 ~")"},
        {"quote", "a\"b", R"("a\"b")"},
        {"backslash", "a\\b", R"("a\\b")"},
        {"solidus stays", "a/b", R"("a/b")"},
        {"line feed", "a\nb", R"("a\nb")"},
        {"carriage return", "a\rb", R"("a\rb")"},
        {"tab", "a\tb", R"("a\tb")"},
        {"NUL", std::string("a\0b", 3), R"("a\u0000b")"},
        {"backspace and form feed", "\b\f", R"("\u0008\u000c")"},
        {"unit separator", "\x1f", R"("\u001f")"},
        {"less-than", "<script>", R"("\u003cscript\u003e")"},
        {"ampersand", "a&b", R"("a\u0026b")"},
        {"line separator", "a\u2028b", R"("a\u2028b")"},
        {"paragraph separator", "a\u2029b", R"("a\u2029b")"},
        {"two-byte kept", "caf\xc3\xa9", "\"caf\xc3\xa9\""},
        {"three-byte kept", "\xe2\x82\xac", "\"\xe2\x82\xac\""},
        {"U+2027 kept", "\xe2\x80\xa7", "\"\xe2\x80\xa7\""},
        {"four-byte kept", "\xf0\x9f\x98\x80", "\"\xf0\x9f\x98\x80\""},
        {"highest code point kept", "\xf4\x8f\xbf\xbf", "\"\xf4\x8f\xbf\xbf\""},
        {"lone continuation byte", "a\x80z", "\"a\xef\xbf\xbdz\""},
        {"Latin-1 byte", "caf\xe9", "\"caf\xef\xbf\xbd\""},
        {"overlong slash", "\xc0\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\""},
        {"overlong three-byte", "\xe0\x80\xaf", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"surrogate", "\xed\xa0\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"above U+10FFFF", "\xf4\x90\x80\x80", "\"\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\xef\xbf\xbd\""},
        {"truncated at the end", "ab\xe2\x82", "\"ab\xef\xbf\xbd\xef\xbf\xbd\""},
        {"truncated before ASCII", "\xe2\x82z", "\"\xef\xbf\xbd\xef\xbf\xbdz\""},
        {"0xFF byte", "\xff", "\"\xef\xbf\xbd\""},
        {"escapes next to multibyte", "\xc3\xa9<\xc3\xa9", "\"\xc3\xa9\\u003c\xc3\xa9\""},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Quoted(row.text), row.expected);
    }
}

TEST(JsonQuoting, KeysAreEscapedLikeValues) {
    EXPECT_EQ(Written(false,
                      [](Writer& w) {
                          w.BeginObject();
                          w.Key("a<b\"");
                          w.String("x");
                          w.EndObject();
                      }),
              R"({"a\u003cb\"":"x"})");
}

TEST(JsonWriter, WritesScalarsWithAllDigits) {
    struct Row {
        std::string_view name;
        std::function<void(Writer&)> emit;
        std::string expected;
    };
    // Int covers the full int64 range, including its minimum, whose magnitude has no positive
    // int64. Uint covers the full uint64 range. A lone scalar has no layout, so the pretty output
    // must match the compact one.
    const Row rows[] = {
        {"zero", [](Writer& w) { w.Int(0); }, "0"},
        {"smallest signed", [](Writer& w) { w.Int(std::numeric_limits<std::int64_t>::min()); }, "-9223372036854775808"},
        {"largest signed", [](Writer& w) { w.Int(std::numeric_limits<std::int64_t>::max()); }, "9223372036854775807"},
        {"largest unsigned", [](Writer& w) { w.Uint(std::numeric_limits<std::uint64_t>::max()); }, "18446744073709551615"},
        {"true", [](Writer& w) { w.Bool(true); }, "true"},
        {"false", [](Writer& w) { w.Bool(false); }, "false"},
        {"null", [](Writer& w) { w.Null(); }, "null"},
        {"text", [](Writer& w) { w.String("x"); }, R"("x")"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Written(false, row.emit), row.expected);
        EXPECT_EQ(Written(true, row.emit), row.expected);
    }
}

// {"a":1,"b":[true,null,{}],"c":{"d":[]},"e":[{"f":"g"},[]]}
void EmitNested(Writer& w) {
    w.BeginObject();
    w.Key("a");
    w.Int(1);
    w.Key("b");
    w.BeginArray();
    w.Bool(true);
    w.Null();
    w.BeginObject();
    w.EndObject();
    w.EndArray();
    w.Key("c");
    w.BeginObject();
    w.Key("d");
    w.BeginArray();
    w.EndArray();
    w.EndObject();
    w.Key("e");
    w.BeginArray();
    w.BeginObject();
    w.Key("f");
    w.String("g");
    w.EndObject();
    w.BeginArray();
    w.EndArray();
    w.EndArray();
    w.EndObject();
}

TEST(JsonWriter, LaysOutCompactOrIndentedByTwoBlanks) {
    struct Row {
        std::string_view name;
        std::function<void(Writer&)> emit;
        std::string compact;
        std::string pretty;
    };
    // Pretty layout puts each member or element on its own line, indented two blanks per depth,
    // with ": " after keys and no final newline. An empty object or array stays "{}" or "[]" on
    // one line even when nested, as with "b" and "d".
    const Row rows[] = {
        {"empty object",
         [](Writer& w) {
             w.BeginObject();
             w.EndObject();
         },
         "{}", "{}"},
        {"empty array",
         [](Writer& w) {
             w.BeginArray();
             w.EndArray();
         },
         "[]", "[]"},
        {"flat array",
         [](Writer& w) {
             w.BeginArray();
             w.Int(1);
             w.Uint(2);
             w.EndArray();
         },
         "[1,2]", "[\n  1,\n  2\n]"},
        {"nested", EmitNested, R"({"a":1,"b":[true,null,{}],"c":{"d":[]},"e":[{"f":"g"},[]]})",
         "{\n"
         "  \"a\": 1,\n"
         "  \"b\": [\n"
         "    true,\n"
         "    null,\n"
         "    {}\n"
         "  ],\n"
         "  \"c\": {\n"
         "    \"d\": []\n"
         "  },\n"
         "  \"e\": [\n"
         "    {\n"
         "      \"f\": \"g\"\n"
         "    },\n"
         "    []\n"
         "  ]\n"
         "}"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Written(false, row.emit), row.compact);
        EXPECT_EQ(Written(true, row.emit), row.pretty);
    }
}

TEST(JsonWriter, AppendsToWhatTheStringHolds) {
    // The prefix stays in front because Writer appends to the string rather than clearing it.
    std::string out = "prefix:";
    Writer w(out);
    w.BeginArray();
    w.EndArray();
    EXPECT_EQ(out, "prefix:[]");
}

}  // namespace
}  // namespace mvc::json
