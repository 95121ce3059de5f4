/*
 * Serializes JSON into a caller-owned string through a sequence of Writer calls, escaping texts so
 * they can be embedded in HTML. Writer keeps one Level per open container. BeforeValue runs at the
 * start of every key and value: it uses the innermost level to put a comma before all but the
 * first entry and, when pretty, a newline indented two blanks per depth. after_key_ suppresses
 * both for the value that follows a key. AppendQuoted handles general text with two compile-time
 * tables and UTF-8 validation, while keys and PlainString take a single-copy path when no byte
 * needs escaping.
 */
#include "mvc/json/writer.hpp"

#include <array>
#include <charconv>
#include <cstdint>
#include <cstring>

namespace mvc::json {
namespace {

constexpr char kHex[] = "0123456789abcdef";

void AppendUnicodeEscape(std::string& out, unsigned code) {
    out += "\\u";
    out += kHex[(code >> 12) & 0xF];
    out += kHex[(code >> 8) & 0xF];
    out += kHex[(code >> 4) & 0xF];
    out += kHex[code & 0xF];
}

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not valid.
std::size_t ValidSequence(std::string_view text, std::size_t i, unsigned& code) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length;
    unsigned min;
    // C0 and C1 are excluded because they could only start overlong two-byte forms. Lead bytes
    // above F4 would exceed U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // Checks that the whole sequence fits before any continuation byte is read.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: E2 80 A8 builds 0x2, then 0x80, then 0x2028.
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    // Rejects overlong forms (E0 80 80 decodes to 0, below 0x800), values past U+10FFFF (F4 90 80
    // 80) and UTF-16 surrogates (ED A0 80 is 0xD800).
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

// How each byte is written inside a string: as it is, escaped, or as the start of a UTF-8
// sequence that must be checked.
enum ByteClass : std::uint8_t { kPlain, kEscape, kMultibyte };

constexpr std::array<std::uint8_t, 256> kClasses = [] {
    // The table is zero-initialised, so every byte not matched below is kPlain, 0x7F included.
    std::array<std::uint8_t, 256> classes{};
    for (int c = 0; c < 256; ++c) {
        if (c < 0x20 || c == '"' || c == '\\' || c == '<' || c == '>' || c == '&') {
            classes[c] = kEscape;
        } else if (c >= 0x80) {
            classes[c] = kMultibyte;
        }
    }
    return classes;
}();

// The escape of each byte of class kEscape, at most six characters.
struct Escape {
    char text[6];
    std::uint8_t length;
};
constexpr std::array<Escape, 128> kEscapes = [] {
    std::array<Escape, 128> escapes{};
    for (int c = 0; c < 128; ++c) {
        escapes[c] = {{'\\', 'u', '0', '0', kHex[(c >> 4) & 0xF], kHex[c & 0xF]}, 6};
    }
    escapes['"'] = {{'\\', '"'}, 2};
    escapes['\\'] = {{'\\', '\\'}, 2};
    escapes['\n'] = {{'\\', 'n'}, 2};
    escapes['\r'] = {{'\\', 'r'}, 2};
    escapes['\t'] = {{'\\', 't'}, 2};
    return escapes;
}();

bool IsPlain(std::string_view text) {
    for (unsigned char c : text) {
        if (kClasses[c] != kPlain) return false;
    }
    return true;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
    // Sized for the case where nothing is escaped; escapes can still make the string grow past
    // this.
    out.reserve(out.size() + text.size() + 2);
    out += '"';
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t size = text.size();
    for (std::size_t i = 0; i < size;) {
        // Plain runs are copied in one piece.
        const std::size_t run = i;
        while (i < size && kClasses[bytes[i]] == kPlain) ++i;
        if (i > run) out.append(text.data() + run, i - run);
        if (i == size) break;
        const unsigned char c = bytes[i];
        if (kClasses[c] == kEscape) {
            out.append(kEscapes[c].text, kEscapes[c].length);
            ++i;
            continue;
        }
        unsigned code = 0;
        const auto length = ValidSequence(text, i, code);
        if (length == 0) {
            // An invalid byte is replaced by the UTF-8 encoding of U+FFFD, and only that one byte
            // is skipped. The following byte is then examined afresh: C3 41 gives U+FFFD then "A".
            out += "\xEF\xBF\xBD";
            ++i;
        } else if (code == 0x2028 || code == 0x2029) {
            AppendUnicodeEscape(out, code);
            i += length;
        } else {
            out.append(text.data() + i, length);
            i += length;
        }
    }
    out += '"';
}

void Writer::NewLine() {
    out_ += '\n';
    // Called after levels_ changes, so the depth is already right: Close pops first, which puts
    // the closing bracket at its parent's indent.
    out_.append(levels_.size() * 2, ' ');
}

void Writer::BeforeValue() {
    // The key already wrote the comma and newline for this member.
    if (after_key_) {
        after_key_ = false;
        return;
    }
    // A top-level value gets neither a comma nor a newline.
    if (levels_.empty()) return;
    if (!levels_.back().empty) out_ += ',';
    levels_.back().empty = false;
    if (pretty_) NewLine();
}

void Writer::BeginObject() {
    BeforeValue();
    out_ += '{';
    levels_.push_back({});
}

void Writer::BeginArray() {
    BeforeValue();
    out_ += '[';
    levels_.push_back({});
}

void Writer::Close(char bracket) {
    const bool empty = levels_.back().empty;
    levels_.pop_back();
    // An empty container closes on the same line, giving "{}" or "[]".
    if (pretty_ && !empty) NewLine();
    out_ += bracket;
}

void Writer::EndObject() { Close('}'); }
void Writer::EndArray() { Close(']'); }

void Writer::Key(std::string_view key) {
    BeforeValue();
    // Keys are field names: almost always plain, so they skip the general quoting.
    if (IsPlain(key)) {
        AppendWrapped('"', key, pretty_ ? std::string_view("\": ") : std::string_view("\":"));
    } else {
        AppendQuoted(out_, key);
        out_ += pretty_ ? ": " : ":";
    }
    // Makes the following value call skip the separator that BeforeValue would write.
    after_key_ = true;
}

void Writer::PlainString(std::string_view text) {
    BeforeValue();
    // No escaping is done, so the caller must keep to the character limits stated for PlainString.
    AppendWrapped('"', text, "\"");
}

void Writer::AppendWrapped(char open, std::string_view text, std::string_view close) {
    // One resize and direct copies: this runs for every key and instant.
    const auto at = out_.size();
    // Grows the string once for the opener, text and closer. For example, compact Key("ab") adds
    // five characters: "ab": with its quotes and colon.
    out_.resize(at + 1 + text.size() + close.size());
    char* to = out_.data() + at;
    *to++ = open;
    std::memcpy(to, text.data(), text.size());
    std::memcpy(to + text.size(), close.data(), close.size());
}

void Writer::String(std::string_view text) {
    BeforeValue();
    AppendQuoted(out_, text);
}

void Writer::Int(std::int64_t number) {
    BeforeValue();
    // 24 bytes hold the longest output, "-9223372036854775808" at 20 characters; the largest
    // uint64 also has 20 digits.
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out_.append(buffer, end);
}

void Writer::Uint(std::uint64_t number) {
    BeforeValue();
    char buffer[24];
    auto end = std::to_chars(buffer, buffer + sizeof buffer, number).ptr;
    out_.append(buffer, end);
}

void Writer::Bool(bool flag) {
    BeforeValue();
    out_ += flag ? "true" : "false";
}

void Writer::Null() {
    BeforeValue();
    out_ += "null";
}

}  // namespace mvc::json
