/*
 * Checks AddressList::Parse and Contains. A list holds IPv4 or IPv6 networks in CIDR form, bare
 * host addresses, or the word unix, separated by commas or blanks, and Contains tests one peer
 * address string against it. An IPv4-mapped IPv6 peer is matched against IPv4 networks; otherwise
 * the two families are kept apart. Parse throws AddressListError on any malformed entry, and a
 * list of only separators parses to an empty list.
 */
#include "mvc/metrics/address_list.hpp"

#include <gtest/gtest.h>

namespace {

using mvc::metrics::AddressList;
using mvc::metrics::AddressListError;

TEST(AddressListTest, MatchesAddressesAgainstNetworks) {
    struct Row {
        const char* list;
        const char* address;
        bool allowed;
    };
    const Row rows[] = {
        // The default: loopback only.
        {"127.0.0.0/8, ::1", "127.0.0.1", true},
        {"127.0.0.0/8, ::1", "127.255.3.4", true},
        {"127.0.0.0/8, ::1", "::1", true},
        {"127.0.0.0/8, ::1", "::ffff:127.0.0.1", true},  // IPv4 client of a dual-stack listener
        {"127.0.0.0/8, ::1", "128.0.0.1", false},
        {"127.0.0.0/8, ::1", "10.0.0.1", false},
        {"127.0.0.0/8, ::1", "::2", false},
        {"127.0.0.0/8, ::1", "::ffff:10.0.0.1", false},
        {"127.0.0.0/8, ::1", "::127.0.0.1", false},  // not the mapped form: an IPv6 address
        {"127.0.0.0/8, ::1", "@", false},            // Unix-domain socket client
        {"127.0.0.0/8, ::1", "", false},
        {"127.0.0.0/8, ::1", "localhost", false},
        {"127.0.0.0/8, ::1", "127.0.0.1:9000", false},
        // Masks off byte boundaries, hosts without a mask, several separators.
        {"10.1.2.0/23", "10.1.3.255", true},
        {"10.1.2.0/23", "10.1.4.0", false},
        {"10.1.2.3", "10.1.2.3", true},
        {"10.1.2.3", "10.1.2.4", false},
        {"0.0.0.0/0", "203.0.113.7", true},
        {"0.0.0.0/0", "2001:db8::1", false},  // an IPv4 network holds no IPv6 address
        {"fd00::/8 2001:db8::/33", "fdab:1::5", true},
        {"fd00::/8 2001:db8::/33", "2001:db8:7fff::1", true},
        {"fd00::/8 2001:db8::/33", "2001:db8:8000::1", false},
        {"fe80::/10", "febf::1", true},
        {"fe80::/10", "fec0::1", false},
        {"::/0", "2001:db8::1", true},
        {"unix", "@", true},
        {"unix", "127.0.0.1", false},
        {"", "127.0.0.1", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.list) + " / " + row.address);
        EXPECT_EQ(AddressList::Parse(row.list).Contains(row.address), row.allowed);
    }
}

TEST(AddressListTest, RefusesMalformedEntries) {
    for (const char* list : {"127.0.0.0/33", "::1/129", "10.0.0.0/", "10.0.0.0/8x", "10.0.0.0/-1", "10.0.0",
                             "localhost", "127.0.0.1:80", "*", "1.2.3.4, nonsense"}) {
        SCOPED_TRACE(list);
        EXPECT_THROW(AddressList::Parse(list), AddressListError);
    }
    // A list made only of separators parses without error to an empty list.
    EXPECT_TRUE(AddressList::Parse(" , ").Empty());
}

}  // namespace
