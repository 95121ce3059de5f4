#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mvc::json {

/// Writes one JSON document into a string, compact or indented by two blanks per level.
/// Texts are escaped so that the output is safe inside HTML: quote, backslash and control
/// characters, "<", ">", "&", U+2028 and U+2029 become escapes, invalid UTF-8 becomes U+FFFD.
/// The caller produces a well-formed sequence of calls (keys only inside objects).
class Writer {
public:
    explicit Writer(std::string& out, bool pretty = false) : out_(out), pretty_(pretty) {}

    void BeginObject();
    void EndObject();
    void BeginArray();
    void EndArray();
    /// The next member's key; the value follows with one of the value calls.
    void Key(std::string_view key);

    void String(std::string_view text);
    /// A string known to need no escaping (printable ASCII other than quote, backslash, "<",
    /// ">" and "&"), written as it is: for generated texts such as instants.
    void PlainString(std::string_view text);
    void Int(std::int64_t number);
    void Uint(std::uint64_t number);
    void Bool(bool flag);
    void Null();

private:
    void BeforeValue();
    void AppendWrapped(char open, std::string_view text, std::string_view close);
    void Close(char bracket);
    void NewLine();

    struct Level {
        bool empty = true;
    };
    std::string& out_;
    bool pretty_;
    bool after_key_ = false;
    std::vector<Level> levels_;
};

/// Appends `text` as a quoted JSON string with the escapes described for Writer.
void AppendQuoted(std::string& out, std::string_view text);

}  // namespace mvc::json
