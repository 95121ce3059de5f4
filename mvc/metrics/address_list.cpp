/*
 * Parses a list of IPv4 and IPv6 networks, plus the word "unix", and tests whether a client
 * address belongs to it. Entries are separated by commas, blanks or tabs. Each entry is an address
 * with an optional prefix length, stored as 16 bytes, a family flag and a prefix. IPv4-mapped IPv6
 * addresses become plain IPv4 both in the list and in the checked address, so one entry covers
 * both spellings. Contains compares only networks of the same family.
 */
#include "mvc/metrics/address_list.hpp"

#include <arpa/inet.h>

#include <charconv>
#include <cstring>
#include <optional>

namespace mvc::metrics {
namespace {

struct Address {
    std::array<std::uint8_t, 16> bytes{};
    bool v6 = false;
};

// inet_pton needs a terminated string; addresses are short.
std::optional<Address> ParseAddress(std::string_view text) {
    char buffer[INET6_ADDRSTRLEN + 1];
    // One byte is kept for the terminator, so any longer text is refused before copying.
    if (text.empty() || text.size() >= sizeof buffer) return std::nullopt;
    std::memcpy(buffer, text.data(), text.size());
    buffer[text.size()] = '\0';
    Address address;
    // IPv4 fills only the first four bytes; the other twelve stay zero, matching the mapped case
    // below.
    if (inet_pton(AF_INET, buffer, address.bytes.data()) == 1) return address;
    if (inet_pton(AF_INET6, buffer, address.bytes.data()) != 1) return std::nullopt;
    static constexpr std::uint8_t kMappedPrefix[12] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xff, 0xff};
    if (std::memcmp(address.bytes.data(), kMappedPrefix, sizeof kMappedPrefix) == 0) {
        // ::ffff:a.b.c.d is the IPv4 client a.b.c.d on a dual-stack listener.
        std::memmove(address.bytes.data(), address.bytes.data() + 12, 4);
        std::memset(address.bytes.data() + 4, 0, 12);
        return address;
    }
    address.v6 = true;
    return address;
}

bool SamePrefix(const std::uint8_t* a, const std::uint8_t* b, unsigned bits) {
    const unsigned whole = bits / 8;
    if (std::memcmp(a, b, whole) != 0) return false;
    const unsigned rest = bits % 8;
    if (rest == 0) return true;
    // For a prefix of 20 bits, two whole bytes are compared, then the top four bits of the third
    // under the mask 0xF0.
    const auto mask = static_cast<std::uint8_t>(0xFF << (8 - rest));
    return (a[whole] & mask) == (b[whole] & mask);
}

}  // namespace

AddressList AddressList::Parse(std::string_view text) {
    AddressList list;
    constexpr std::string_view kSeparators = ", \t";
    std::size_t start = text.find_first_not_of(kSeparators);
    while (start != std::string_view::npos) {
        // The last entry has no separator after it, so it ends at the end of the text.
        const std::size_t end = std::min(text.find_first_of(kSeparators, start), text.size());
        const std::string_view entry = text.substr(start, end - start);
        start = text.find_first_not_of(kSeparators, end);

        if (entry == "unix") {
            list.unix_ = true;
            // "unix" takes no mask and adds no network.
            continue;
        }
        const std::size_t slash = entry.find('/');
        const auto address = ParseAddress(entry.substr(0, slash));
        if (!address) throw AddressListError("not an address: " + std::string(entry));
        const unsigned width = address->v6 ? 128 : 32;
        // Without a mask the entry is a single host: /32 for IPv4, /128 for IPv6.
        unsigned prefix = width;
        if (slash != std::string_view::npos) {
            const std::string_view mask = entry.substr(slash + 1);
            const auto [end_of_mask, error] = std::from_chars(mask.data(), mask.data() + mask.size(), prefix);
            if (mask.empty() || error != std::errc() || end_of_mask != mask.data() + mask.size() || prefix > width) {
                throw AddressListError("not a network mask: " + std::string(entry));
            }
        }
        list.networks_.push_back({address->bytes, address->v6, prefix});
    }
    return list;
}

bool AddressList::Contains(std::string_view address) const {
    // The text "@" is never parsed as an address; it matches only when the list named "unix".
    if (address == "@") return unix_;
    const auto parsed = ParseAddress(address);
    // A client address that cannot be parsed matches nothing.
    if (!parsed) return false;
    for (const auto& network : networks_) {
        if (network.v6 == parsed->v6 && SamePrefix(network.bytes.data(), parsed->bytes.data(), network.prefix)) {
            return true;
        }
    }
    return false;
}

}  // namespace mvc::metrics
