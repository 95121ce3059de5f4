/*
 * Tests DecodeRecord and DecodeJson, which fill a record from JSON by walking its Fields() tuple
 * of member pointers and names. Sample joins RecordHeader's instants with every field kind, a
 * nested Part and a list of Parts. Decoded and expected records are both written back with
 * WriteJson and compared as text, so a failure shows every field. The rules checked are exact
 * names first, then case-insensitive names, with the later duplicate winning. A mismatched or null
 * member resets only its field, and a body that is not exactly one well-formed object gives the
 * all-zero record.
 */
#include "mvc/record/json_decode.hpp"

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

struct Part {
    std::uint64_t Code{};
    std::string Label;

    // Decoding and WriteJson both go through this tuple, so a member left out here is neither read
    // nor compared.
    static constexpr auto Fields() { return std::tuple{F<&Part::Code>("Code"), F<&Part::Label>("Label")}; }
};

// Every kind of field a record can hold: the header's instants, signed and unsigned integers, a
// flag, a text, a nested record and a list of records.
struct Sample : RecordHeader {
    // This member shadows RecordHeader::ID; IdMeansTheRecordsOwnId checks that "ID" lands here and
    // the header's ID stays 0.
    std::uint64_t ID{};  // hides the header's ID
    std::int64_t Count{};
    std::uint64_t Total{};
    bool Active{};
    std::string Name;
    Part Child;
    std::vector<Part> Items;

    static constexpr auto Fields() {
        // The header's fields are concatenated ahead of Sample's own entries.
        return std::tuple_cat(HeaderFields<Sample>(),
                              std::tuple{F<&Sample::ID>("ID"), F<&Sample::Count>("Count"), F<&Sample::Total>("Total"),
                                         F<&Sample::Active>("Active"), F<&Sample::Name>("Name"),
                                         F<&Sample::Child>("Child"), F<&Sample::Items>("Items")});
    }
};

// Records are compared through their JSON form, which shows every field and reads well in a
// failure message.
std::string Dump(const Sample& sample) {
    std::string out;
    json::Writer w(out);
    WriteJson(w, sample);
    return out;
}

using Change = std::function<void(Sample&)>;

// Starts from a value-initialized Sample, so each Change lists only the fields that differ from
// zero.
Sample Expected(const Change& change) {
    Sample sample{};
    change(sample);
    return sample;
}

// The expectation for every row whose body should decode to nothing at all.
const Change kAllZero = [](Sample&) {};

Instant At(std::int64_t seconds, std::int32_t nanos = 0, std::int32_t offset_seconds = 0) {
    Instant instant;
    instant.seconds = seconds;
    instant.nanos = nanos;
    instant.offset_seconds = offset_seconds;
    return instant;
}

struct Row {
    std::string body;
    Change expected;
};

// Takes the array by reference so each test passes its rows without stating a count.
template <std::size_t N>
void ExpectDecodes(const Row (&rows)[N]) {
    for (const Row& row : rows) {
        SCOPED_TRACE(row.body);
        EXPECT_EQ(Dump(DecodeRecord<Sample>(row.body)), Dump(Expected(row.expected)));
    }
}

TEST(JsonDecodeRecord, FillsEveryKindOfFieldByExactName) {
    const Row rows[] = {
        {R"({"ID":7,"Count":-3,"Total":18446744073709551615,"Active":true,"Name":"n",)"
         R"("Child":{"Code":2,"Label":"l"},"Items":[{"Code":1},{"Label":"b"}],)"
         R"("CreatedAt":"2024-07-08T13:05:00Z","UpdatedAt":"2024-07-08T20:05:00.5+07:00",)"
         R"("DeletedAt":"2024-07-08T13:05:00Z"})",
         [](Sample& s) {
             s.ID = 7;
             s.Count = -3;
             // 2^64-1 must survive exactly, which a path through double could not give.
             s.Total = std::numeric_limits<std::uint64_t>::max();
             s.Active = true;
             s.Name = "n";
             s.Child = {2, "l"};
             // List elements with missing members keep zero in those fields.
             s.Items = {{1, ""}, {0, "b"}};
             s.CreatedAt = At(1720443900);
             // "20:05:00.5+07:00" keeps its offset: seconds 1720443900 in UTC, 500000000 nanos,
             // offset 25200.
             s.UpdatedAt = At(1720443900, 500000000, 7 * 3600);
             s.DeletedAt = At(1720443900);
         }},
        {R"({"Count":-9223372036854775808})", [](Sample& s) { s.Count = std::numeric_limits<std::int64_t>::min(); }},
        {R"({"Count":9223372036854775807})", [](Sample& s) { s.Count = std::numeric_limits<std::int64_t>::max(); }},
        {R"({"Name":"\u00e9\n<"})", [](Sample& s) { s.Name = "\xc3\xa9\n<"; }},
        {R"({"Items":[]})", kAllZero},
        {"{}", kAllZero},
        {" \n{ \"Name\" : \"n\" }\t", [](Sample& s) { s.Name = "n"; }},
    };
    ExpectDecodes(rows);
}

TEST(JsonDecodeRecord, MatchesNamesWithoutRegardToCaseWhenNoneIsExact) {
    const Row rows[] = {
        {R"({"name":"n","ACTIVE":true,"id":4,"createdat":"2024-07-08T13:05:00Z"})",
         [](Sample& s) {
             s.Name = "n";
             s.Active = true;
             s.ID = 4;
             s.CreatedAt = At(1720443900);
         }},
        {R"({"child":{"code":2,"LABEL":"l"},"items":[{"cOdE":3}]})",
         [](Sample& s) {
             s.Child = {2, "l"};
             s.Items = {{3, ""}};
         }},
        // Both members name the same field: the later one wins, whatever its case.
        {R"({"name":"a","Name":"b"})", [](Sample& s) { s.Name = "b"; }},
        {R"({"Name":"b","name":"a"})", [](Sample& s) { s.Name = "a"; }},
        {R"({"Count":1,"Count":2})", [](Sample& s) { s.Count = 2; }},
        {R"({"Count":1,"Count":"2"})", kAllZero},
        {R"({"Name":"a","Name":null})", kAllZero},
        // Members without a field are ignored, also inside nested objects; "Nam" is not "Name".
        {R"({"Unknown":1,"Nam":"x","Names":"y","Child":{"Nope":[1,2],"Code":3},"Name":"n"})",
         [](Sample& s) {
             s.Child.Code = 3;
             s.Name = "n";
         }},
    };
    ExpectDecodes(rows);
}

TEST(JsonDecodeRecord, LeavesAMismatchedOrNullMemberAtZeroAndDecodesTheOthers) {
    const Row rows[] = {
        {R"({"Name":5,"Count":4})", [](Sample& s) { s.Count = 4; }},
        {R"({"Name":true,"Count":"3","Total":"3","Active":"true","Child":[],"Items":{},"ID":1})",
         [](Sample& s) { s.ID = 1; }},
        {R"({"Active":1,"Name":["n"],"Child":"c","Items":5,"Total":9})", [](Sample& s) { s.Total = 9; }},
        // Unsigned fields refuse negative and fractional numbers; every integer refuses a fraction,
        // an exponent and a value out of range.
        {R"({"Total":-1,"Name":"n"})", [](Sample& s) { s.Name = "n"; }},
        {R"({"Total":2.5})", kAllZero},
        {R"({"Total":7.0})", kAllZero},
        {R"({"Total":1e2})", kAllZero},
        {R"({"Total":18446744073709551616})", kAllZero},
        {R"({"Count":7.0})", kAllZero},
        {R"({"Count":-1.5})", kAllZero},
        {R"({"Count":9223372036854775808})", kAllZero},
        {R"({"Count":-9223372036854775809})", kAllZero},
        // Instants come only from RFC 3339 strings.
        {R"({"CreatedAt":"2024-07-08 13:05","UpdatedAt":1720443900,"DeletedAt":"yesterday","Count":1})",
         [](Sample& s) { s.Count = 1; }},
        {R"({"Name":null,"Count":null,"Total":null,"Active":null,"Child":null,"Items":null,"CreatedAt":null,)"
         R"("DeletedAt":null,"ID":null})",
         kAllZero},
        // Each element of a list is decoded as a record of its own.
        {R"({"Items":[{"Code":1},5,null,{"Code":"x","Label":"l"}]})",
         [](Sample& s) { s.Items = {{1, ""}, {}, {}, {0, "l"}}; }},
    };
    ExpectDecodes(rows);
}

TEST(JsonDecodeRecord, GivesTheZeroRecordForABodyThatIsNotOneObject) {
    // A value nested 1000 arrays deep makes the whole body refused, so even the Name before it
    // stays empty.
    const std::string deep = std::string(1000, '[') + std::string(1000, ']');
    const Row rows[] = {
        {"", kAllZero},
        {"   ", kAllZero},
        {"null", kAllZero},
        {"true", kAllZero},
        {"7", kAllZero},
        {R"("Name")", kAllZero},
        {R"([{"Name":"n"}])", kAllZero},
        {R"({"Name":"n")", kAllZero},
        {R"({"Name":"n"} x)", kAllZero},
        {R"({"Name":"n"}{"Count":1})", kAllZero},
        {R"({'Name':'n'})", kAllZero},
        {R"({"Name":"n",})", kAllZero},
        {R"({"Count":+7})", kAllZero},
        {R"({"Count":07})", kAllZero},
        {"{\"Name\":\"a\nb\"}", kAllZero},
        {R"({"Name":"n","Child":)" + deep + "}", kAllZero},
    };
    ExpectDecodes(rows);
}

TEST(JsonDecodeRecord, IdMeansTheRecordsOwnId) {
    const auto sample = DecodeRecord<Sample>(R"({"ID":7})");
    EXPECT_EQ(sample.ID, 7u);
    EXPECT_EQ(sample.RecordHeader::ID, 0u);
}

// DecodeJson on a filled record replaces named fields outright. Items becomes one Part rather than
// merging, the mismatched Name resets "old" to empty, and the absent Count keeps 5.
TEST(JsonDecodeRecord, ReplacesTheValuesAFieldHeldBefore) {
    Sample sample{};
    sample.Name = "old";
    sample.Count = 5;
    sample.Items = {{1, "a"}, {2, "b"}};
    const auto parsed = json::Parse(R"({"Name":3,"Items":[{"Label":"c"}]})");
    ASSERT_TRUE(parsed.has_value());
    DecodeJson(*parsed, sample);
    EXPECT_EQ(Dump(sample), Dump(Expected([](Sample& s) {
                  s.Count = 5;
                  s.Items = {{0, "c"}};
              })));
}

}  // namespace
}  // namespace mvc
