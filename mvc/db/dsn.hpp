#pragma once

#include <map>
#include <string>
#include <string_view>

namespace mvc::db {

/// A data source name: "[user[:password]@][protocol[(address)]]/database[?name=value&...]".
/// The last "/" separates the database; an empty text names the local server on port 3306.
struct Dsn {
    std::string user;
    std::string password;
    std::string protocol = "tcp";
    std::string address = "127.0.0.1:3306";  ///< host:port for tcp, a socket path for unix
    std::string database;
    std::map<std::string, std::string, std::less<>> options;  ///< unescaped values

    /// Parses the text. Throws db::Error (kConnect) when it is malformed: a non-empty text
    /// without "/", an address whose "(" is not closed, a protocol other than tcp or unix without
    /// an address, or an option without "=" or whose value does not unescape.
    static Dsn Parse(std::string_view text);

    /// The text again with the password replaced by "****", for logs.
    std::string Masked() const;
};

/// Masks the password inside a data source name text, for logs; a text that does not parse is
/// shown as "(malformed)".
std::string MaskDsn(std::string_view text);

}  // namespace mvc::db
