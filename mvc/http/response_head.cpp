/*
 * Serialises a response's status line and header fields into a byte buffer. Content-Length and
 * Connection always come from the HeadFraming values, never from the response's own fields. Fields
 * that could break the head are dropped and counted, and the count is returned.
 */
#include "mvc/http/response_head.hpp"

#include <charconv>
#include <ostream>

#include <boost/beast/http/status.hpp>

#include "mvc/text/ascii.hpp"

namespace mvc::http {
namespace {

bool SafeInHead(std::string_view text) {
    for (const char c : text) {
        // A CR or LF would end the line and start a new field, and a NUL cannot appear in a field.
        // The first test rules out most bytes cheaply.
        if (static_cast<unsigned char>(c) <= '\r' && (c == '\r' || c == '\n' || c == '\0')) return false;
    }
    return true;
}

// Transfer-Encoding is dropped as well, so every response is framed by Content-Length alone.
bool IsFramingField(std::string_view name) {
    return ascii::EqualsIgnoreCase(name, "Content-Length") || ascii::EqualsIgnoreCase(name, "Transfer-Encoding") ||
           ascii::EqualsIgnoreCase(name, "Connection");
}

void AppendNumber(std::string& out, std::size_t number) {
    // 24 chars hold the 20 digits of the largest 64-bit size_t.
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out.append(digits, end);
}

}  // namespace

std::size_t AppendResponseHead(std::string& out, const HeadFraming& framing, const Headers& fields) {
    namespace bhttp = boost::beast::http;
    out += framing.version == 10 ? "HTTP/1.0 " : "HTTP/1.1 ";
    AppendNumber(out, static_cast<std::size_t>(framing.status));
    out += ' ';
    const auto reason = bhttp::obsolete_reason(bhttp::int_to_status(static_cast<unsigned>(framing.status)));
    out.append(reason.data(), reason.size());
    out += "\r\n";
    std::size_t unsafe = 0;
    for (const auto& [name, value] : fields) {
        if (IsFramingField(name)) continue;
        if (!SafeInHead(name) || !SafeInHead(value)) {
            ++unsafe;
            continue;
        }
        out += name;
        out += ": ";
        out += value;
        out += "\r\n";
    }
    if (!framing.extra_field.empty()) {
        out += framing.extra_field;
        out += "\r\n";
    }
    out += "Content-Length: ";
    AppendNumber(out, framing.content_length);
    out += "\r\n";
    // HTTP/1.0 closes by default and HTTP/1.1 keeps the connection alive by default, so a
    // Connection field is written only when the wish differs.
    if (framing.version == 10 && framing.keep_alive) out += "Connection: keep-alive\r\n";
    if (framing.version != 10 && !framing.keep_alive) out += "Connection: close\r\n";
    out += "\r\n";
    return unsafe;
}

}  // namespace mvc::http
