/*
 * Tests how ComputeListenAddress builds the network and address from the port option and settings
 * parsed from configuration text. A non-zero port option overrides http.port (8080 beats 7000).
 * With neither set, the address is localhost:9000. With http.port = 0, an address prefixed by a
 * network such as "unix:" or "tcp4:" is split into network and address. An unprefixed one gets
 * ":0" and network "tcp".
 */
#include "mvc/startup/listen_address.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "mvc/config/conf_file.hpp"
#include "mvc/config/settings.hpp"

namespace mvc::startup {
namespace {

// Builds Settings from configuration text alone, as a full configuration read would.
config::Settings ReadText(const std::string& text)
{
    return config::Settings::Read(config::Config(config::ConfFile::Parse(text), ""));
}

// Enables TLS with a certificate and key. The first test shows TLS still works with a TCP address.
constexpr const char* kTls = "http.ssl = true\nhttp.sslcert = cert.pem\nhttp.sslkey = key.pem\n";

TEST(ComputeListenAddress, FromPortOptionAndConfiguration)
{
    struct Row {
        std::int64_t port_option;
        std::string text;
        std::string network;
        std::string address;
    };
    const Row rows[] = {
        {0, "", "tcp", "localhost:9000"},
        {8080, "http.addr = 0.0.0.0", "tcp", "0.0.0.0:8080"},
        {0, "http.port = 7000", "tcp", "localhost:7000"},
        {8080, "http.port = 7000", "tcp", "localhost:8080"},
        {0, "http.addr = 127.0.0.1\nhttp.port = 7000", "tcp", "127.0.0.1:7000"},
        {0, "http.port = 0\nhttp.addr = unix:/tmp/x.sock", "unix", "/tmp/x.sock"},
        {0, "http.port = 0\nhttp.addr = tcp4:127.0.0.1:8081", "tcp4", "127.0.0.1:8081"},
        {0, "http.port = 0\nhttp.addr = 127.0.0.1", "tcp", "127.0.0.1:0"},
        {0, "http.port = 0", "tcp", "localhost:0"},
        {443, kTls, "tcp", "localhost:443"},
        {0, std::string(kTls) + "http.port = 0\nhttp.addr = tcp:0.0.0.0:8443", "tcp", "0.0.0.0:8443"},
        {0, std::string(kTls) + "http.port = 0\nhttp.addr = example.org", "tcp", "example.org:0"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE("port=" + std::to_string(row.port_option) + " conf=[" + row.text + "]");
        const http::ListenAddress address = ComputeListenAddress(row.port_option, ReadText(row.text));
        EXPECT_EQ(address.network, row.network);
        EXPECT_EQ(address.address, row.address);
    }
}

// With TLS on, a unix or unixpacket address throws a critical StartupError instead of returning an
// address.
TEST(ComputeListenAddress, TlsNeedsTcp)
{
    const std::string rows[] = {
        std::string(kTls) + "http.port = 0\nhttp.addr = unix:/tmp/x.sock",
        std::string(kTls) + "http.port = 0\nhttp.addr = unixpacket:/tmp/x.sock",
    };
    for (const std::string& text : rows) {
        SCOPED_TRACE(text);
        try {
            ComputeListenAddress(0, ReadText(text));
            ADD_FAILURE() << "no StartupError";
        } catch (const config::StartupError& error) {
            EXPECT_STREQ(error.what(), "SSL is only supported for TCP sockets. Specify a port to listen on.");
            EXPECT_EQ(error.severity, config::StartupError::Severity::kCritical);
        }
    }
}

}  // namespace
}  // namespace mvc::startup
