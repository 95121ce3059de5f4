/*
 * Parses data source names by splitting at the last "/". The part after it holds the database and
 * options separated by "&". The part before it holds an optional account before its last "@", then
 * a protocol with an optional address in parentheses. tcp addresses get port 3306 when they have
 * none, unix falls back to a fixed socket path, and any other protocol must name an address.
 * Masked rebuilds the text without the password, and MaskDsn shows a failed parse as a
 * placeholder.
 */
#include "mvc/db/dsn.hpp"

#include <algorithm>

#include "mvc/db/error.hpp"
#include "mvc/text/percent.hpp"

namespace mvc::db {
namespace {

[[noreturn]] void Malformed(const std::string& why) {
    throw Error(Error::Kind::kConnect, "invalid data source name: " + why);
}

// Adds the default port to a TCP address that has none; an IPv6 literal is bracketed first.
std::string WithPort(std::string address) {
    // An empty tcp address names the local server.
    if (address.empty()) return "127.0.0.1:3306";
    if (address.front() == '[') {
        auto close = address.find(']');
        // Only a bracketed literal that ends at "]" lacks a port; "[::1]:5000" is returned
        // unchanged.
        if (close != std::string::npos && close + 1 == address.size()) return address + ":3306";
        return address;
    }
    const auto colons = std::count(address.begin(), address.end(), ':');
    if (colons == 0) return address + ":3306";
    // More than one colon means an unbracketed IPv6 literal, so "::1" becomes "[::1]:3306";
    // exactly one colon is taken as host:port.
    if (colons > 1) return "[" + address + "]:3306";  // a bare IPv6 literal
    return address;
}

}  // namespace

Dsn Dsn::Parse(std::string_view text) {
    Dsn dsn;
    if (text.empty()) return dsn;
    // Splitting at the last "/" leaves any "/" in the password or socket path in the head, so
    // "u:p/w@unix(/tmp/s)/db" gives the database "db".
    const auto slash = text.rfind('/');
    if (slash == std::string_view::npos) Malformed("missing the slash before the database name");

    auto tail = text.substr(slash + 1);
    const auto question = tail.find('?');
    dsn.database = std::string(tail.substr(0, question));
    if (question != std::string_view::npos) {
        auto options = tail.substr(question + 1);
        while (!options.empty()) {
            const auto amp = options.find('&');
            auto pair = options.substr(0, amp);
            // Empty pairs from "&&" or a trailing "&" are skipped. A repeated name keeps its last
            // value because the assignment below overwrites it.
            options = amp == std::string_view::npos ? std::string_view{} : options.substr(amp + 1);
            if (pair.empty()) continue;
            const auto eq = pair.find('=');
            if (eq == std::string_view::npos) Malformed("option without a value");
            std::string value;
            if (!text::PercentDecode(pair.substr(eq + 1), value)) Malformed("option value does not unescape");
            dsn.options[std::string(pair.substr(0, eq))] = value;
        }
    }

    auto head = text.substr(0, slash);
    // Using the last "@" lets the password contain "@"; the first ":" splits user from password,
    // so the password may contain ":".
    if (const auto at = head.rfind('@'); at != std::string_view::npos) {
        auto account = head.substr(0, at);
        const auto colon = account.find(':');
        dsn.user = std::string(account.substr(0, colon));
        if (colon != std::string_view::npos) dsn.password = std::string(account.substr(colon + 1));
        head = head.substr(at + 1);
    }
    std::string address;
    bool has_address = false;
    if (const auto open = head.find('('); open != std::string_view::npos) {
        if (head.back() != ')') Malformed("address without a closing parenthesis");
        // Takes the text between "(" and the final ")": "tcp(db:3307)" gives "db:3307", and
        // "tcp()" gives "", which WithPort turns into the default address.
        address = std::string(head.substr(open + 1, head.size() - open - 2));
        has_address = true;
        head = head.substr(0, open);
    }
    if (!head.empty()) dsn.protocol = std::string(head);
    if (dsn.protocol == "tcp") {
        dsn.address = WithPort(address);
    } else if (dsn.protocol == "unix") {
        dsn.address = has_address && !address.empty() ? address : "/tmp/mysql.sock";
    } else {
        if (!has_address || address.empty()) Malformed("protocol " + dsn.protocol + " needs an address");
        dsn.address = address;
    }
    return dsn;
}

std::string Dsn::Masked() const {
    std::string text;
    // Only "****" stands for a present password. Options follow in name order with their decoded
    // values.
    if (!user.empty() || !password.empty()) text = user + (password.empty() ? "" : ":****") + "@";
    text += protocol + "(" + address + ")/" + database;
    char separator = '?';
    for (const auto& [name, value] : options) {
        text += separator + name + "=" + value;
        separator = '&';
    }
    return text;
}

std::string MaskDsn(std::string_view text) {
    try {
        return Dsn::Parse(text).Masked();
    } catch (const Error&) {
        return "(malformed)";
    }
}

}  // namespace mvc::db
