/*
 * Checks how BindValue fills integers, flags, texts, instants, records and lists from a ValueMap,
 * which maps each name to a list of texts. Bound starts every target value-initialized, so
 * anything the binder leaves alone stays at zero and can be compared with a default-built
 * expectation. Records are compared through their WriteJson output, so one string comparison
 * covers every field, nested records and lists included. BindOptions carries the date layouts and
 * the list index limit, which some tests override; the table helpers run each row under a
 * SCOPED_TRACE so a failure names its row.
 */
#include "mvc/binding/form_binding.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "mvc/json/writer.hpp"
#include "mvc/record/json_form.hpp"

namespace mvc {
namespace {

// A small nested record used both as Sample's single child and as the element type of its list.
struct Part {
    std::uint64_t Code{};
    std::string Label;

    // The binder reaches members only through these names, so "s.Child.Code" fills Code while a
    // lowercase "code" fills nothing.
    static constexpr auto Fields() { return std::tuple{F<&Part::Code>("Code"), F<&Part::Label>("Label")}; }
};

// Every kind of field a record can hold: the header's instants, signed and unsigned integers, a
// flag, a text, a nested record and a list of records.
struct Sample : RecordHeader {
    // Binding "s.ID" fills this member and leaves RecordHeader::ID at zero, as
    // IdMeansTheRecordsOwnId checks.
    std::uint64_t ID{};  // hides the header's ID
    std::int64_t Count{};
    std::uint64_t Total{};
    bool Active{};
    std::string Name;
    Part Child;
    std::vector<Part> Items;

    static constexpr auto Fields() {
        // The header fields come first in the tuple, so the header's instants bind under names
        // like "s.CreatedAt" alongside the record's own fields.
        return std::tuple_cat(HeaderFields<Sample>(),
                              std::tuple{F<&Sample::ID>("ID"), F<&Sample::Count>("Count"), F<&Sample::Total>("Total"),
                                         F<&Sample::Active>("Active"), F<&Sample::Name>("Name"),
                                         F<&Sample::Child>("Child"), F<&Sample::Items>("Items")});
    }
};

// Turning both records into JSON text lets one EXPECT_EQ compare every field and print a readable
// difference when they disagree.
std::string Dump(const Sample& sample) {
    std::string out;
    json::Writer w(out);
    WriteJson(w, sample);
    return out;
}

template <class T>
T Bound(const ValueMap& values, std::string_view name, const BindOptions& options = {}) {
    // Value-initialization matters: the expectations are built from zero values, so the start must
    // be zero too; a default BindOptions gives the built-in layouts and the index limit of 4096.
    T out{};
    BindValue(values, options, name, out);
    return out;
}

// Rows with one text under "v" (or no text at all when `text` is empty).
template <class T>
struct ScalarRow {
    // std::nullopt leaves "v" out of the map entirely, while "" puts one empty text under it; the
    // tables check both cases.
    std::optional<std::string> text;
    T expected;
};

template <class T, std::size_t N>
void ExpectScalars(const ScalarRow<T> (&rows)[N]) {
    for (const auto& row : rows) {
        // Brackets around the text make leading and trailing blanks visible in failure output.
        SCOPED_TRACE(row.text ? "[" + *row.text + "]" : "absent");
        ValueMap values;
        if (row.text) values["v"] = {*row.text};
        EXPECT_EQ(Bound<T>(values, "v"), row.expected);
    }
}

// One past each of these bounds binds zero rather than wrapping or clamping.
constexpr auto kMaxInt = std::numeric_limits<std::int64_t>::max();
constexpr auto kMinInt = std::numeric_limits<std::int64_t>::min();
constexpr auto kMaxUint = std::numeric_limits<std::uint64_t>::max();

// "9223372036854775807" binds as the int64 maximum, while one more binds 0; only a single optional
// + or - followed by decimal digits is accepted, and leading zeros are fine ("007" gives 7), but
// blanks, fractions, exponents or a hex prefix bind 0.
TEST(BindScalar, SignedIntegerTakesAnOptionalSignAndNothingElse) {
    const ScalarRow<std::int64_t> rows[] = {
        {std::nullopt, 0},
        {"", 0},
        {"7", 7},
        {"+7", 7},
        {"-7", -7},
        {"007", 7},
        {"9223372036854775807", kMaxInt},
        {"-9223372036854775808", kMinInt},
        {"9223372036854775808", 0},
        {"-9223372036854775809", 0},
        {"99999999999999999999999", 0},
        {"7.0", 0},
        {"1e3", 0},
        {" 7", 0},
        {"7 ", 0},
        {"+-7", 0},
        {"--7", 0},
        {"++7", 0},
        {"+", 0},
        {"-", 0},
        {"0x10", 0},
        {"x", 0},
    };
    ExpectScalars(rows);
}

// Only bare decimal digits bind: "18446744073709551615" is the uint64 maximum and one more binds
// 0; any sign, "-0" and "+7" included, gives 0.
TEST(BindScalar, UnsignedIntegerRefusesNegativesAndFractions) {
    const ScalarRow<std::uint64_t> rows[] = {
        {std::nullopt, 0},
        {"", 0},
        {"7", 7},
        {"+7", 0},  // a sign is for signed integers only
        {"18446744073709551615", kMaxUint},
        {"18446744073709551616", 0},
        {"-1", 0},
        {"-0", 0},
        {"1.5", 0},
        {"7.0", 0},
        {" 7", 0},
        {"+", 0},
        {"abc", 0},
    };
    ExpectScalars(rows);
}

// The flag is false when the text, trimmed of blanks, tabs, CR and LF at its ends, is empty, "0",
// "0.0", or f, off or false in the casings shown; every other text binds true, even "no", "00" or
// "falsey".
TEST(BindScalar, FlagIsFalseOnlyForTheFalseWords) {
    const ScalarRow<bool> rows[] = {
        {std::nullopt, false},
        {"", false},
        {"0", false},
        {"f", false},
        {"F", false},
        {"0.0", false},
        {"off", false},
        {"OFF", false},
        {"false", false},
        {"False", false},
        {" \tfalse\r\n", false},
        {"  ", false},
        {"no", true},
        {"n", true},
        {"1", true},
        {"true", true},
        {"on", true},
        {"yes", true},
        {"00", true},
        {"0.00", true},
        {"falsey", true},
    };
    ExpectScalars(rows);
}

TEST(BindScalar, TextIsTakenExactlyAsReceived) {
    const ScalarRow<std::string> rows[] = {
        {std::nullopt, ""},
        {"", ""},
        {"  a b  ", "  a b  "},
        {"line\r\nnext", "line\r\nnext"},
        {std::string("nul\0byte", 8), std::string("nul\0byte", 8)},
    };
    ExpectScalars(rows);
}

// By default "YYYY-MM-DD HH:MM" is tried first, then the date alone at midnight UTC; the whole
// text must match a layout, so added seconds, a T separator or an impossible date such as February
// 30 leave Instant{}.
TEST(BindScalar, InstantTriesTheDateTimeLayoutThenTheDateLayoutAsUtc) {
    const ScalarRow<Instant> rows[] = {
        {std::nullopt, Instant{}},
        {"", Instant{}},
        {"2024-07-08 13:05", Instant::FromCivil(2024, 7, 8, 13, 5, 0)},
        {"2024-07-08", Instant::FromCivil(2024, 7, 8, 0, 0, 0)},
        {"2024-07-08T13:05:00Z", Instant{}},
        {"2024-07-08 13:05:00", Instant{}},
        {"2024-02-30", Instant{}},
        {"08/07/2024", Instant{}},
    };
    ExpectScalars(rows);
}

TEST(BindScalar, InstantFollowsTheConfiguredLayouts) {
    BindOptions options;
    // Once these layouts replace the defaults, the ISO-style date used elsewhere no longer parses.
    options.datetime_layout = "%d/%m/%Y %H:%M";
    options.date_layout = "%d/%m/%Y";
    struct Row {
        std::string text;
        Instant expected;
    };
    const Row rows[] = {
        {"08/07/2024 13:05", Instant::FromCivil(2024, 7, 8, 13, 5, 0)},
        {"08/07/2024", Instant::FromCivil(2024, 7, 8, 0, 0, 0)},
        {"2024-07-08", Instant{}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(Bound<Instant>({{"v", {row.text}}}, "v", options), row.expected);
    }
}

TEST(BindScalar, TakesTheFirstTextUnderTheName) {
    // Only the first text under a name is used, so "3","4" binds 3 and "off","on" binds false; an
    // entry with an empty list binds like an absent one.
    const ValueMap values{{"n", {"3", "4"}}, {"t", {"a", "b"}}, {"f", {"off", "on"}}, {"e", {}}};
    EXPECT_EQ(Bound<std::int64_t>(values, "n"), 3);
    EXPECT_EQ(Bound<std::uint64_t>(values, "n"), 3u);
    EXPECT_EQ(Bound<std::string>(values, "t"), "a");
    EXPECT_FALSE(Bound<bool>(values, "f"));
    EXPECT_EQ(Bound<std::int64_t>(values, "e"), 0);
    // Names are matched exactly.
    EXPECT_EQ(Bound<std::int64_t>(values, "N"), 0);
}

TEST(BindScalar, NullableInstantNeverTakesAValue) {
    const ValueMap values{{"v", {"2024-07-08 13:05"}}};
    EXPECT_EQ(Bound<std::optional<Instant>>(values, "v"), std::nullopt);
}

// Binding assigns instead of keeping what was there: an unparsable text turns 5 into 0, and an
// absent name empties the string.
TEST(BindScalar, ReplacesWhatTheTargetHeld) {
    const ValueMap values{{"v", {"x"}}};
    std::int64_t number = 5;
    BindValue(values, {}, "v", number);
    EXPECT_EQ(number, 0);
    std::string text = "old";
    BindValue(values, {}, "absent", text);
    EXPECT_EQ(text, "");
}

TEST(BindRecord, SelectsFieldsByNameDotFieldWithExactCase) {
    using Change = std::function<void(Sample&)>;
    struct Row {
        std::string_view name;
        ValueMap values;
        Change expected;
    };
    // Each row gives form values and a lambda that applies the expected changes to a zero Sample;
    // names differing in case, lacking the exact "s." prefix or naming an unknown field leave
    // their field untouched, while the other fields in the same map are still bound.
    const Row rows[] = {
        {"every kind of field",
         {{"s.ID", {"7"}},
          {"s.Count", {"-3"}},
          {"s.Total", {"4"}},
          {"s.Active", {"on"}},
          {"s.Name", {"n"}},
          {"s.CreatedAt", {"2024-07-08 13:05"}},
          {"s.UpdatedAt", {"2024-07-08"}},
          {"s.DeletedAt", {"2024-07-08"}},
          {"s.Child.Code", {"2"}},
          {"s.Child.Label", {"l"}},
          {"s.Items[1].Label", {"b"}}},
         [](Sample& s) {
             s.ID = 7;
             s.Count = -3;
             s.Total = 4;
             s.Active = true;
             s.Name = "n";
             s.CreatedAt = Instant::FromCivil(2024, 7, 8, 13, 5, 0);
             s.UpdatedAt = Instant::FromCivil(2024, 7, 8, 0, 0, 0);
             s.Child = {2, "l"};
             // "s.Items[1].Label" alone creates two elements, the first left at zero.
             s.Items = {{}, {0, "b"}};
         }},
        {"no names", {}, [](Sample&) {}},
        {"field names keep their case", {{"s.name", {"n"}}, {"s.NAME", {"n"}}, {"s.child.Code", {"2"}}}, [](Sample&) {}},
        {"the argument name keeps its case", {{"S.Name", {"n"}}}, [](Sample&) {}},
        {"names of other arguments",
         {{"other.Name", {"n"}}, {"sName", {"n"}}, {"s", {"n"}}, {"ss.Name", {"n"}}, {"Name", {"n"}}},
         [](Sample&) {}},
        {"unknown fields are ignored, the others bound",
         {{"s.Nope", {"1"}}, {"s.Nam", {"x"}}, {"s.Child.Nope", {"1"}}, {"s.Name", {"n"}}},
         [](Sample& s) { s.Name = "n"; }},
        {"a longer name selects the field, bound under its own name", {{"s.Name.Extra", {"x"}}}, [](Sample&) {}},
        {"unusable values bind zero, the others are still bound",
         {{"s.Count", {"7.0"}}, {"s.Total", {"-1"}}, {"s.Active", {"off"}}, {"s.Name", {"n"}}},
         [](Sample& s) { s.Name = "n"; }},
        {"first text of a field", {{"s.Name", {"a", "b"}}}, [](Sample& s) { s.Name = "a"; }},
    };
    // Both sides start from Sample{}, so a row whose lambda does nothing asserts that no field
    // changed at all.
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Sample expected{};
        row.expected(expected);
        EXPECT_EQ(Dump(Bound<Sample>(row.values, "s")), Dump(expected));
    }
}

TEST(BindRecord, IdMeansTheRecordsOwnId) {
    const auto sample = Bound<Sample>({{"s.ID", {"7"}}}, "s");
    EXPECT_EQ(sample.ID, 7u);
    EXPECT_EQ(sample.RecordHeader::ID, 0u);
}

// With max_index 3, indexes 0 to 3 are kept and a higher one is dropped without affecting the
// others; gaps become zero elements, and "x[]" appends one element per text after the highest
// index, so "x[1]"="b" plus "x[]"="p","q" gives "", "b", "p", "q".
TEST(BindList, IndexedAndAppendedElements) {
    struct Row {
        std::string_view name;
        ValueMap values;
        std::vector<std::string> expected;
    };
    const Row rows[] = {
        {"no names", {}, {}},
        {"in order", {{"x[0]", {"a"}}, {"x[1]", {"b"}}}, {"a", "b"}},
        {"a high index alone leaves zero elements before it", {{"x[2]", {"c"}}}, {"", "", "c"}},
        {"first text of an element", {{"x[0]", {"a", "z"}}}, {"a"}},
        {"appended, one element per text", {{"x[]", {"p", "q"}}}, {"p", "q"}},
        {"appended after the indexed", {{"x[1]", {"b"}}, {"x[]", {"p", "q"}}}, {"", "b", "p", "q"}},
        {"the highest allowed index", {{"x[3]", {"d"}}}, {"", "", "", "d"}},
        {"an index above the limit is ignored", {{"x[4]", {"e"}}, {"x[1]", {"b"}}}, {"", "b"}},
        {"only above the limit", {{"x[99999]", {"e"}}}, {}},
        {"unclosed bracket", {{"x[1", {"b"}}}, {}},
        {"other names", {{"xy[0]", {"a"}}, {"x", {"a"}}, {"x.0", {"a"}}, {"X[0]", {"a"}}}, {}},
    };
    BindOptions options;
    options.max_index = 3;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        EXPECT_EQ(Bound<std::vector<std::string>>(row.values, "x", options), row.expected);
    }
}

// An index that is not plain decimal digits counts as 0, so "x[a]", "x[-1]" and "x[ 1]" each make
// one element and collide with "x[0]"; leading zeros are read as decimal, so "x[01]" is index 1
// and gives two elements.
TEST(BindList, IndexIsReadAsADecimalNumberAndANonNumericOneCountsAsZero) {
    struct Row {
        ValueMap values;
        std::size_t size;
    };
    const Row rows[] = {
        {{{"x[a]", {"v"}}}, 1},
        {{{"x[-1]", {"v"}}}, 1},
        {{{"x[ 1]", {"v"}}}, 1},
        {{{"x[a]", {"v"}}, {"x[0]", {"w"}}}, 1},
        {{{"x[01]", {"v"}}}, 2},
        {{{"x[b]", {"v"}}, {"x[2]", {"w"}}}, 3},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.values.begin()->first);
        EXPECT_EQ(Bound<std::vector<std::string>>(row.values, "x").size(), row.size);
    }
}

TEST(BindList, DefaultLimitIs4096) {
    // The default limit is inclusive: index 4096 gives 4097 elements, while 4097 gives none.
    EXPECT_EQ(Bound<std::vector<std::int64_t>>({{"x[4096]", {"1"}}}, "x").size(), 4097u);
    EXPECT_TRUE(Bound<std::vector<std::int64_t>>({{"x[4097]", {"1"}}}, "x").empty());
}

TEST(BindList, NumericIndexTooLargeForSixtyFourBitsIsIgnored) {
    // An index beyond uint64 range is dropped like one above the limit instead of wrapping to a
    // small number.
    EXPECT_TRUE(Bound<std::vector<std::string>>({{"x[18446744073709551616]", {"v"}}}, "x").empty());
}

// Record elements are filled from "s.Items[i].Field"; the rows show that a wrongly cased field
// name or a non-numeric index still creates element 0 but leaves its fields at zero.
TEST(BindList, RecordElementsTakeTheirFieldsFromIndexedNames) {
    struct Row {
        std::string_view name;
        ValueMap values;
        std::vector<Part> expected;
    };
    const Row rows[] = {
        {"one element, two fields", {{"s.Items[0].Code", {"1"}}, {"s.Items[0].Label", {"a"}}}, {{1, "a"}}},
        {"the third alone", {{"s.Items[2].Code", {"9"}}}, {{}, {}, {9, ""}}},
        {"field names keep their case", {{"s.Items[0].code", {"1"}}}, {{}}},
        {"a non-numeric index selects a zero first element", {{"s.Items[x].Code", {"1"}}}, {{}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const auto items = Bound<Sample>(row.values, "s").Items;
        // ASSERT ends the row before the loop could index past the shorter vector.
        ASSERT_EQ(items.size(), row.expected.size());
        for (std::size_t i = 0; i < items.size(); ++i) {
            EXPECT_EQ(items[i].Code, row.expected[i].Code) << "element " << i;
            EXPECT_EQ(items[i].Label, row.expected[i].Label) << "element " << i;
        }
    }
}

}  // namespace
}  // namespace mvc
