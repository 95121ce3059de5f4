// TLS as the server offers it, probed with the openssl command-line client: protocol versions,
// TLS 1.2 suites and whose order wins, ALPN, Strict-Transport-Security, and plain HTTP sent to
// the TLS port.
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/http_client.hpp"
#include "tests/support/process.hpp"

namespace {

using namespace std::chrono_literals;
using testing_support::RunningServer;
using testing_support::RunToEnd;
using testing_support::TempDeployment;

// Fixed tool paths. The suite setup checks only the openssl one.
constexpr const char* kOpenssl = "/usr/bin/openssl";
constexpr const char* kCurl = "/usr/bin/curl";

// A deployment serving TLS with a fresh self-signed RSA certificate; `extra` adds keys.
std::unique_ptr<TempDeployment> TlsDeployment(const std::string& extra = "") {
    auto deployment = std::make_unique<TempDeployment>();
    // Base() is created first so that openssl can write the key and certificate there.
    const auto dir = deployment->Base();
    std::filesystem::create_directories(dir);
    // A one-day self-signed certificate for CN=localhost with an unencrypted key (-nodes), so the
    // server can load it without a passphrase.
    const auto made = RunToEnd({kOpenssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj",
                                "/CN=localhost", "-keyout", (dir / "key.pem").string(), "-out",
                                (dir / "cert.pem").string()},
                               60s);
    // EXPECT keeps the deployment returned even if generation fails; the server start then reports
    // the missing files.
    EXPECT_EQ(made.status, 0) << made.err;
    deployment->Write("framework/conf/app.conf", "log.crit.output = stderr\nlog.error.output = stderr\n");
    deployment->Write("quiz/conf/app.conf", "http.addr = 127.0.0.1\nhttp.port = 0\nhttp.ssl = true\n"
                                            "http.sslcert = " + (dir / "cert.pem").string() + "\n" +
                                                "http.sslkey = " + (dir / "key.pem").string() + "\n" + extra);
    return deployment;
}

struct Handshake {
    bool ok = false;
    std::string out;  // the client's report
};

// One handshake by `openssl s_client` with the given options; nothing is sent after it.
Handshake Connect(int port, std::vector<std::string> options) {
    std::vector<std::string> args{kOpenssl, "s_client", "-connect", "127.0.0.1:" + std::to_string(port)};
    args.insert(args.end(), options.begin(), options.end());
    const auto done = RunToEnd(args, 20s);
    // The handshake counts as done only when s_client exits with 0 and does not report "Cipher is
    // (NONE)", which marks a connection where no cipher was agreed. Both output streams are kept
    // for failure messages.
    return {done.status == 0 && done.out.find("Cipher is (NONE)") == std::string::npos, done.out + done.err};
}

// The cipher the handshake agreed on, from the client's report ("Cipher is X").
std::string AgreedCipher(const Handshake& handshake) {
    // Example: "New, TLSv1.2, Cipher is ECDHE-RSA-AES256-GCM-SHA384\n" gives
    // "ECDHE-RSA-AES256-GCM-SHA384". The +10 skips "Cipher is ", and with no newline after it,
    // substr takes the rest of the report.
    const auto at = handshake.out.find("Cipher is ");
    if (at == std::string::npos) return "";
    const auto start = at + 10;
    return handshake.out.substr(start, handshake.out.find('\n', start) - start);
}

class TlsTest : public ::testing::Test {
protected:
    // One server for every TlsTest case. If openssl is missing the assertion leaves server_ null,
    // and SetUp then fails each test.
    static void SetUpTestSuite() {
        ASSERT_TRUE(std::filesystem::exists(kOpenssl)) << "the openssl command is missing (scripts/setup.sh)";
        // release() hands ownership to the static pointer; TearDownTestSuite deletes the server
        // first, then the deployment it was started from.
        deployment_ = TlsDeployment().release();
        server_ = new RunningServer(*deployment_);
    }
    static void TearDownTestSuite() {
        delete server_;
        delete deployment_;
    }
    void SetUp() override { ASSERT_TRUE(server_ && server_->Started()) << server_->process().Stderr(); }
    static int Port() { return server_->Port(); }

    static TempDeployment* deployment_;
    static RunningServer* server_;
};

TempDeployment* TlsTest::deployment_ = nullptr;
RunningServer* TlsTest::server_ = nullptr;

TEST_F(TlsTest, OnlyTls12And13AreOffered) {
    // The client is told to accept the old versions, so that a refusal is the server's.
    EXPECT_FALSE(Connect(Port(), {"-tls1", "-cipher", "DEFAULT:@SECLEVEL=0"}).ok);
    EXPECT_FALSE(Connect(Port(), {"-tls1_1", "-cipher", "DEFAULT:@SECLEVEL=0"}).ok);
    auto tls12 = Connect(Port(), {"-tls1_2"});
    EXPECT_TRUE(tls12.ok) << tls12.out;
    auto tls13 = Connect(Port(), {"-tls1_3"});
    EXPECT_TRUE(tls13.ok) << tls13.out;
    EXPECT_NE(tls13.out.find("TLSv1.3"), std::string::npos) << tls13.out;
}

// Each row limits the client to one suite, so ok shows whether the server accepts that suite. Only
// ECDHE key exchange with GCM or ChaCha20-Poly1305 may succeed, and the agreed cipher must be the
// one asked for.
TEST_F(TlsTest, Tls12SuitesHaveForwardSecrecyAndAuthenticatedEncryption) {
    struct Row {
        const char* cipher;
        bool offered;
    } rows[] = {
        {"ECDHE-RSA-AES256-GCM-SHA384", true},
        {"ECDHE-RSA-AES128-GCM-SHA256", true},
        {"ECDHE-RSA-CHACHA20-POLY1305", true},
        // Static RSA key exchange: no forward secrecy.
        {"AES128-GCM-SHA256", false},
        {"AES256-GCM-SHA384", false},
        {"AES128-SHA", false},
        {"AES256-SHA256", false},
        // CBC, with and without ECDHE.
        {"ECDHE-RSA-AES128-SHA", false},
        {"ECDHE-RSA-AES256-SHA", false},
        {"ECDHE-RSA-AES128-SHA256", false},
        {"ECDHE-RSA-AES256-SHA384", false},
        // Finite-field Diffie-Hellman.
        {"DHE-RSA-AES128-GCM-SHA256", false},
        {"DHE-RSA-CHACHA20-POLY1305", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.cipher);
        auto handshake = Connect(Port(), {"-tls1_2", "-cipher", std::string(row.cipher) + ":@SECLEVEL=0"});
        EXPECT_EQ(handshake.ok, row.offered) << handshake.out;
        if (row.offered) {
            EXPECT_EQ(AgreedCipher(handshake), row.cipher);
        }
    }
}

TEST_F(TlsTest, TheServersOrderWins) {
    // The client lists AES128 first, yet AES256 must be chosen, so the server's own preference
    // order decides.
    auto handshake = Connect(Port(), {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256:ECDHE-RSA-AES256-GCM-SHA384"});
    ASSERT_TRUE(handshake.ok) << handshake.out;
    EXPECT_EQ(AgreedCipher(handshake), "ECDHE-RSA-AES256-GCM-SHA384");
}

TEST_F(TlsTest, AlpnNamesHttp11Only) {
    // With h2 and http/1.1 offered, http/1.1 is chosen. With h2 alone the handshake still succeeds
    // but no protocol is agreed.
    auto both = Connect(Port(), {"-alpn", "h2,http/1.1"});
    ASSERT_TRUE(both.ok) << both.out;
    EXPECT_NE(both.out.find("ALPN protocol: http/1.1"), std::string::npos) << both.out;
    auto h2 = Connect(Port(), {"-alpn", "h2"});
    ASSERT_TRUE(h2.ok) << h2.out;
    EXPECT_NE(h2.out.find("No ALPN negotiated"), std::string::npos) << h2.out;
}

TEST_F(TlsTest, AnswersCarryStrictTransportSecurity) {
    // curl -k accepts the self-signed certificate and -D - writes the reply headers to standard
    // output. Even a 404 must carry HSTS with max-age 31536000 s, which is 365 days.
    const auto done = RunToEnd({kCurl, "-sk", "-o", "/dev/null", "-D", "-", "https://127.0.0.1:" + std::to_string(Port()) + "/none"}, 20s);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_NE(done.out.find("HTTP/1.1 404"), std::string::npos) << done.out;
    EXPECT_NE(done.out.find("Strict-Transport-Security: max-age=31536000\r\n"), std::string::npos) << done.out;
}

TEST_F(TlsTest, PlainHttpOnTheTlsPortIsToldToUseHttps) {
    auto replies = testing_support::ParseReplies(
        testing_support::Exchange(Port(), "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n", 5s));
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].status, 400);
    EXPECT_NE(replies[0].body.find("https://"), std::string::npos) << replies[0].body;
    EXPECT_FALSE(replies[0].Has("Strict-Transport-Security")) << "not over TLS";
    // The server still speaks TLS afterwards.
    EXPECT_TRUE(Connect(Port(), {}).ok);
}

TEST(TlsSettings, ConfiguredSuitesAndNoHstsAtZero) {
    // One configured TLS 1.2 suite replaces the default list, and a zero HSTS max-age removes the
    // header entirely.
    auto deployment = TlsDeployment("http.sslciphers = ECDHE-RSA-AES128-GCM-SHA256\nhttp.hsts.maxage = 0\n");
    RunningServer server(*deployment);
    ASSERT_TRUE(server.Started()) << server.process().Stderr();
    EXPECT_TRUE(Connect(server.Port(), {"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}).ok);
    EXPECT_FALSE(Connect(server.Port(), {"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}).ok);
    const auto done = RunToEnd(
        {kCurl, "-sk", "-o", "/dev/null", "-D", "-", "https://127.0.0.1:" + std::to_string(server.Port()) + "/none"}, 20s);
    ASSERT_EQ(done.status, 0) << done.err;
    EXPECT_EQ(done.out.find("Strict-Transport-Security"), std::string::npos) << done.out;
}

// A cipher list that matches no suite must stop the start with status 1 and name the setting in
// the output.
TEST(TlsSettings, ACipherListWithNoUsableSuiteStopsTheStart) {
    auto deployment = TlsDeployment("http.sslciphers = NO-SUCH-CIPHER\n");
    const auto args = [&] {
        std::vector<std::string> all{testing_support::ServerBinary()};
        for (const auto& option : deployment->Options()) all.push_back(option);
        return all;
    }();
    const auto done = RunToEnd(args, 30s);
    EXPECT_EQ(done.status, 1);
    EXPECT_NE((done.out + done.err).find("http.sslciphers"), std::string::npos) << done.out << done.err;
}

}  // namespace
