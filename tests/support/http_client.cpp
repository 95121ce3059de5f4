/*
 * Plain-socket HTTP/1.1 client for the tests. Exchange writes a raw request to a loopback port and
 * gathers whatever arrives until the server closes, the timeout passes or a read fails.
 * ParseReplies splits that byte stream into HttpReply values, and Request builds a Connection:
 * close request and returns the first reply. Header lookups compare names without regard to letter
 * case.
 */
#include "tests/support/http_client.hpp"

#include <algorithm>
#include <stdexcept>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace testing_support {
namespace {

// ASCII case folding. Each char is cast to unsigned char because std::tolower is undefined for
// negative values other than EOF.
bool SameName(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

// Returns the first matching value and "" when none matches, so a missing header and an empty one
// look the same.
std::string HttpReply::Header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) return value;
    }
    return "";
}

// Every value for the name in arrival order, for headers that can appear more than once.
std::vector<std::string> HttpReply::Headers(const std::string& name) const {
    std::vector<std::string> values;
    for (const auto& [key, value] : headers) {
        if (SameName(key, name)) values.push_back(value);
    }
    return values;
}

bool HttpReply::Has(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(), [&](const auto& field) { return SameName(field.first, name); });
}

std::string Exchange(int port, const std::string& request, std::chrono::milliseconds timeout) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    // A refused connection throws rather than returning "", so a test cannot mistake a server that
    // is down for one that sent nothing.
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        throw std::runtime_error("cannot connect to port " + std::to_string(port));
    }
    // send may write only part of the request, so this loops until all of it is sent or a send
    // fails.
    for (std::size_t sent = 0; sent < request.size();) {
        auto n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<std::size_t>(n);
    }
    std::string received;
    // One deadline for the whole read, not one per recv: each poll waits only for the time that is
    // left.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    char buffer[16384];
    while (true) {
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) break;
        pollfd waiting{fd, POLLIN, 0};
        // A poll timeout or error ends the read with whatever has arrived so far.
        if (poll(&waiting, 1, static_cast<int>(left.count())) <= 0) break;
        auto n = recv(fd, buffer, sizeof buffer, 0);
        if (n <= 0) break;
        received.append(buffer, static_cast<std::size_t>(n));
    }
    close(fd);
    return received;
}

// A reply's head ends at the first CRLFCRLF. The status is the three characters after the first
// space, so "HTTP/1.1 404 Not Found" gives 404. The body is Content-Length bytes, or else the rest
// of the stream unless head is set or the status is 204 or 304.
std::vector<HttpReply> ParseReplies(const std::string& raw, bool head) {
    std::vector<HttpReply> replies;
    std::size_t at = 0;
    while (at < raw.size()) {
        auto end = raw.find("\r\n\r\n", at);
        // A head without its closing blank line is dropped, so a cut-off reply is not counted.
        if (end == std::string::npos) break;
        HttpReply reply;
        std::size_t line_end = raw.find("\r\n", at);
        const auto status_line = raw.substr(at, line_end - at);
        auto space = status_line.find(' ');
        reply.status = space == std::string::npos ? 0 : std::stoi(status_line.substr(space + 1, 3));
        for (std::size_t line = line_end + 2; line < end;) {
            auto next = raw.find("\r\n", line);
            auto field = raw.substr(line, next - line);
            auto colon = field.find(':');
            auto value = field.substr(colon + 1);
            // Drops the spaces after the colon, so "Content-Length: 12" stores "12".
            value.erase(0, value.find_first_not_of(' '));
            reply.headers.emplace_back(field.substr(0, colon), value);
            line = next + 2;
        }
        at = end + 4;
        auto length = reply.Header("Content-Length");
        if (!head && !length.empty()) {
            auto size = std::stoul(length);
            reply.body = raw.substr(at, size);
            at += size;
        } else if (!head && reply.status != 204 && reply.status != 304) {
            reply.body = raw.substr(at);
            at = raw.size();
        }
        replies.push_back(std::move(reply));
    }
    return replies;
}

HttpReply Request(int port, const std::string& method, const std::string& target,
                  const std::vector<std::pair<std::string, std::string>>& headers, const std::string& body) {
    std::string request = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
    for (const auto& [name, value] : headers) request += name + ": " + value + "\r\n";
    // POST, PUT and PATCH always get a length, even with an empty body ("Content-Length: 0"), so
    // the server does not wait for a body.
    if (!body.empty() || method == "POST" || method == "PUT" || method == "PATCH") {
        request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    }
    request += "\r\n" + body;
    // A HEAD reply has headers but no body, so ParseReplies must not read the bytes after it as
    // one.
    auto replies = ParseReplies(Exchange(port, request), method == "HEAD");
    // With no parsed reply the default HttpReply is returned, so callers check its status, not an
    // exception.
    if (replies.empty()) return {};
    return replies.front();
}

}  // namespace testing_support
