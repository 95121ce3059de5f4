// Fuzzes JSON parsing, the decoding of request bodies into records (a question with nested
// records and a list, and a leaderboard row with a nested student), and the writing of the
// decoded records: the written text must parse again and be safe inside HTML. Also quotes the
// raw input and every parsed text with the writer's escaping and reads them back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/common.hpp"
#include "models/leaderboard.hpp"
#include "models/soal.hpp"
#include "mvc/json/value.hpp"
#include "mvc/json/writer.hpp"
#include "mvc/record/json_decode.hpp"
#include "mvc/record/json_form.hpp"

namespace {

// No byte that could end a script element or start markup, and no raw U+2028/U+2029.
void CheckHtmlSafe(std::string_view text) {
    FUZZ_CHECK(text.find_first_of("<>&") == std::string_view::npos, text);
    FUZZ_CHECK(text.find("\xE2\x80\xA8") == std::string_view::npos, text);
    FUZZ_CHECK(text.find("\xE2\x80\xA9") == std::string_view::npos, text);
}

template <class R>
void WriteAndReparse(const R& record) {
    for (bool pretty : {false, true}) {
        std::string out;
        mvc::json::Writer writer(out, pretty);
        mvc::WriteJson(writer, record);
        CheckHtmlSafe(out);
        auto again = mvc::json::Parse(out);
        FUZZ_CHECK(again.has_value(), out);
        FUZZ_CHECK(again->AsObject() != nullptr, out);
    }
}

// Quotes `text`, reads it back, and returns the text read.
std::string QuoteAndRead(std::string_view text) {
    std::string quoted;
    mvc::json::AppendQuoted(quoted, text);
    CheckHtmlSafe(quoted);
    auto parsed = mvc::json::Parse(quoted);
    FUZZ_CHECK(parsed.has_value(), quoted);
    const auto* read = parsed->AsString();
    FUZZ_CHECK(read != nullptr, quoted);
    return *read;
}

// Every text in a parsed document is valid UTF-8, so quoting it loses nothing.
void CheckTexts(const mvc::json::Value& value, int depth = 0) {
    if (const auto* text = value.AsString()) {
        FUZZ_CHECK(QuoteAndRead(*text) == *text, *text);
    } else if (const auto* array = value.AsArray()) {
        for (const auto& element : *array) CheckTexts(element, depth + 1);
    } else if (const auto* object = value.AsObject()) {
        for (const auto& [key, member] : *object) {
            FUZZ_CHECK(QuoteAndRead(key) == key, key);
            CheckTexts(member, depth + 1);
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);

    // Any bytes at all can be quoted and read back (invalid UTF-8 becoming U+FFFD).
    const auto read = QuoteAndRead(text);
    FUZZ_CHECK(read.size() <= 3 * text.size());

    const auto parsed = mvc::json::Parse(text);
    if (parsed) CheckTexts(*parsed);

    const auto soal = mvc::DecodeRecord<models::Soal>(text);
    WriteAndReparse(soal);
    const auto leaderboard = mvc::DecodeRecord<models::Leaderboard>(text);
    WriteAndReparse(leaderboard);

    // Without an object at the top, decoding gives the zero record.
    if (!parsed || !parsed->AsObject()) {
        FUZZ_CHECK(mvc::IsZero(soal));
        FUZZ_CHECK(mvc::IsZero(leaderboard));
    }
    return 0;
}
