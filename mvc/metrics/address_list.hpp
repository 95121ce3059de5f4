#pragma once

#include <array>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace mvc::metrics {

/// A malformed entry of an address list; `what()` names it.
struct AddressListError : std::invalid_argument {
    using std::invalid_argument::invalid_argument;
};

/// A set of client addresses given as networks: "127.0.0.0/8", "::1", "10.1.2.3", "fd00::/8",
/// and "unix" for clients of a Unix-domain socket listener. An IPv6 client in the IPv4-mapped
/// form (::ffff:127.0.0.1) is matched as the IPv4 address it carries.
class AddressList {
public:
    /// Parses entries separated by commas or blanks. An address without a mask is a single
    /// host. Throws AddressListError for an entry that is not an address, or a mask longer than
    /// the address.
    static AddressList Parse(std::string_view text);

    /// Whether `address` (a peer address as the server reports it, "@" for a Unix-domain socket
    /// client) belongs to one of the networks. Anything that is not an address never does.
    bool Contains(std::string_view address) const;

    bool Empty() const { return networks_.empty() && !unix_; }

private:
    struct Network {
        std::array<std::uint8_t, 16> bytes{};  // IPv4 in the first four
        bool v6 = false;
        unsigned prefix = 0;
    };
    std::vector<Network> networks_;
    bool unix_ = false;
};

}  // namespace mvc::metrics
