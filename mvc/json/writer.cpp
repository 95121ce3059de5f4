#include "mvc/json/writer.hpp"

#include <charconv>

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
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, code = lead & 0x1F, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, code = lead & 0x0F, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, code = lead & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        code = (code << 6) | (byte(i + k) & 0x3F);
    }
    if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

}  // namespace

void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    std::size_t plain_from = 0;
    auto flush = [&](std::size_t to) { out.append(text.data() + plain_from, to - plain_from); };
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c < 0x80) {
            const char* escape = nullptr;
            switch (c) {
                case '"': escape = "\\\""; break;
                case '\\': escape = "\\\\"; break;
                case '\n': escape = "\\n"; break;
                case '\r': escape = "\\r"; break;
                case '\t': escape = "\\t"; break;
                default: break;
            }
            if (escape) {
                flush(i);
                out += escape;
                plain_from = ++i;
            } else if (c < 0x20 || c == '<' || c == '>' || c == '&') {
                flush(i);
                AppendUnicodeEscape(out, c);
                plain_from = ++i;
            } else {
                ++i;
            }
            continue;
        }
        unsigned code = 0;
        const auto length = ValidSequence(text, i, code);
        if (length == 0) {
            flush(i);
            out += "\xEF\xBF\xBD";
            plain_from = ++i;
        } else if (code == 0x2028 || code == 0x2029) {
            flush(i);
            AppendUnicodeEscape(out, code);
            plain_from = i += length;
        } else {
            i += length;
        }
    }
    flush(text.size());
    out += '"';
}

void Writer::NewLine() {
    out_ += '\n';
    out_.append(levels_.size() * 2, ' ');
}

void Writer::BeforeValue() {
    if (after_key_) {
        after_key_ = false;
        return;
    }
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
    if (pretty_ && !empty) NewLine();
    out_ += bracket;
}

void Writer::EndObject() { Close('}'); }
void Writer::EndArray() { Close(']'); }

void Writer::Key(std::string_view key) {
    BeforeValue();
    AppendQuoted(out_, key);
    out_ += pretty_ ? ": " : ":";
    after_key_ = true;
}

void Writer::String(std::string_view text) {
    BeforeValue();
    AppendQuoted(out_, text);
}

void Writer::Int(std::int64_t number) {
    BeforeValue();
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
