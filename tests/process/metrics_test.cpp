// The metrics endpoint of the running binary, against the test database.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tests/mvc/support/exposition.hpp"
#include "tests/support/server_with_db.hpp"

namespace {

using testing_support::Exposition;
using testing_support::Headers;
using testing_support::kJsonType;
using testing_support::ScratchDb;
using testing_support::ServerWithDb;
using testing_support::Settings;

// Each test runs servers against a fresh scratch database. SetUp skips the test when no test
// database is reachable, so db_ is non-null in every test body.
class MetricsTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        db_ = std::make_unique<ScratchDb>();
    }

    // A server on the scratch database with metrics at /metrics and `settings` on top.
    std::unique_ptr<ServerWithDb> Start(Settings settings = {}, const std::string& dsn = "") const {
        // emplace never overwrites, so a metrics.path passed in settings wins over /metrics.
        settings.emplace("metrics.path", "/metrics");
        // An empty dsn means the scratch database. A test passes its own dsn to point at a closed
        // port.
        auto server = std::make_unique<ServerWithDb>(dsn.empty() ? db_->Dsn() : dsn, settings);
        // Not ASSERT, because a fatal assertion cannot be used in a function that returns a value.
        EXPECT_TRUE(server->Started()) << server->Stderr();
        return server;
    }

    // The exposition a server answers now; a malformed line fails the test.
    static Exposition Scrape(const ServerWithDb& server) {
        const auto reply = server.Get("/metrics");
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.Header("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
        EXPECT_FALSE(reply.Has("Set-Cookie"));  // no session or flash for a scrape
        auto text = Exposition::Parse(reply.body);
        // Comparing against an empty vector prints every parse error when there are any.
        EXPECT_EQ(text.errors, std::vector<std::string>{});
        return text;
    }

    std::unique_ptr<ScratchDb> db_;
};

TEST_F(MetricsTest, AreOffUnlessAPathIsConfigured) {
    const ServerWithDb server(db_->Dsn());
    ASSERT_TRUE(server.Started());
    // With no metrics.path, the path is not served and falls to routing's 404.
    EXPECT_EQ(server.Get("/metrics").status, 404);
}

TEST_F(MetricsTest, CountRequestsByRoutePatternAndStatus) {
    const auto server = Start({{"metrics.path", "/ops/metrics"}});
    // Once the path has moved, /metrics is an ordinary unknown path, and it is counted below as
    // unmatched.
    EXPECT_EQ(server->Get("/metrics").status, 404);
    EXPECT_EQ(server->Get("/api/matkul/IF101").body, "[]");
    EXPECT_EQ(server->Get("/api/matkul/IF102").body, "[]");
    EXPECT_EQ(server->Get("/no/such/page").status, 404);

    const auto reply = server->Get("/ops/metrics");
    ASSERT_EQ(reply.status, 200);
    const auto text = Exposition::Parse(reply.body);
    EXPECT_EQ(text.errors, std::vector<std::string>{});
    // The route's pattern, never the path asked for; the scrapes themselves are not counted.
    EXPECT_EQ(text.Value(R"(quiz_http_requests_total{route="GET /api/matkul/:kode",status="200"})"), 2);
    EXPECT_EQ(text.Value(R"(quiz_http_request_duration_seconds_count{route="GET /api/matkul/:kode"})"), 2);
    // Two unmatched 404s: /metrics and /no/such/page.
    EXPECT_EQ(text.Value(R"(quiz_http_requests_total{route="unmatched",status="404"})"), 2);
    EXPECT_EQ(reply.body.find("IF101"), std::string::npos);
    // value_or(0) makes a missing series fail the comparison.
    EXPECT_GE(text.Value("quiz_db_connections_opened_total").value_or(0), 1);
    // The application's own families, shown before anything happened to them.
    EXPECT_EQ(text.Value(R"(quiz_login_checks_total{outcome="refused"})"), 0);
    EXPECT_EQ(text.Value("quiz_password_hashes_in_flight"), 0);
}

TEST_F(MetricsTest, AreNotFoundForClientsOutsideTheAllowList) {
    struct Row {
        const char* why;
        Settings settings;
        Headers headers;
    };
    // Each row refuses from a different side: an allow list that leaves out the loopback peer, a
    // public forwarded client behind a declared proxy, and a public forwarded client with no proxy
    // declared.
    const Row rows[] = {
        {"the peer is outside", {{"metrics.allow", "10.0.0.0/8, fd00::/8"}}, {}},
        {"a proxy forwarded a public client", {{"app.behind.proxy", "true"}}, {{"X-Forwarded-For", "203.0.113.9"}}},
        {"a proxy not declared forwarded a public client", {}, {{"X-Forwarded-For", "203.0.113.9"}}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.why);
        const auto server = Start(row.settings);
        const auto refused = server->Get("/metrics", row.headers);
        EXPECT_EQ(refused.status, 404);
        // The routes' answer, as for any unknown path.
        EXPECT_NE(refused.body.find("No matching route found: /metrics"), std::string::npos) << refused.body;
    }
    const auto server = Start({{"app.behind.proxy", "true"}});
    // Behind a proxy, a forwarded loopback client is let through.
    EXPECT_EQ(server->Get("/metrics", {{"X-Forwarded-For", "127.0.0.1"}}).status, 200);
}

TEST_F(MetricsTest, StopStartUpForAMalformedAllowList) {
    // A prefix length of 40 cannot fit an IPv4 address, so start-up stops and the error names the
    // key.
    const ServerWithDb server(db_->Dsn(), {{"metrics.path", "/metrics"}, {"metrics.allow", "127.0.0.0/40"}});
    EXPECT_FALSE(server.Started());
    EXPECT_NE(server.Stderr().find("metrics.allow"), std::string::npos) << server.Stderr();
}

TEST_F(MetricsTest, CountDatabaseFailuresByKindAndAnswer) {
    const auto server = Start();
    const std::string course = R"({"Kode":"IF101","Nama":"Algoritma","SKS":3,"Deskripsi":""})";
    EXPECT_EQ(server->Send("POST", "/api/matkul", kJsonType, course).body, "Data mata kuliah berhasil ditambahkan");
    // The second insert hits the duplicate key. The failure is counted once, labelled with the
    // answer the client received.
    EXPECT_EQ(server->Send("POST", "/api/matkul", kJsonType, course).body, "Kode MK sudah ada");
    EXPECT_EQ(Scrape(*server).Value(R"(quiz_db_failures_total{answer="Kode MK sudah ada",kind="duplicate"})"), 1);

    // Nothing listens on port 1: the connection fails, and the action answers its query failure.
    const auto closed = Start({}, "quiz:x@tcp(127.0.0.1:1)/quiz?timeout=2s");
    EXPECT_EQ(closed->Get("/api/matkul").body, "Query gagal");
    EXPECT_EQ(closed->Get("/api/matkul").body, "Query gagal");
    const auto text = Scrape(*closed);
    // Each of the two requests fails to connect and is counted, and no connection is ever opened.
    EXPECT_EQ(text.Value(R"(quiz_db_failures_total{answer="Query gagal",kind="connect"})"), 2);
    EXPECT_EQ(text.Value("quiz_db_connections_opened_total"), 0);
}

TEST_F(MetricsTest, ShowThePoolWhenItIsOn) {
    const auto pooled = Start({{"db.pool.size", "4"}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(pooled->Get("/api/matkul").body, "[]");
    const auto text = Scrape(*pooled);
    // One after the other: the first connects, the next two take its connection back.
    EXPECT_EQ(text.Value(R"(quiz_db_pool_takes_total{outcome="miss"})"), 1);
    EXPECT_EQ(text.Value(R"(quiz_db_pool_takes_total{outcome="hit"})"), 2);
    // After three requests the single connection rests idle in the pool, and it is still the only
    // connection opened.
    EXPECT_EQ(text.Value("quiz_db_pool_idle_connections"), 1);
    EXPECT_EQ(text.Value("quiz_db_connections_opened_total"), 1);

    const auto unpooled = Start({{"db.pool.size", "0"}});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(unpooled->Get("/api/matkul").body, "[]");
    const auto without = Scrape(*unpooled);
    // With the pool off, its series are not exported at all, and each of the three requests opens
    // its own connection.
    EXPECT_FALSE(without.type.count("quiz_db_pool_takes_total"));
    EXPECT_EQ(without.Value("quiz_db_connections_opened_total"), 3);
}

TEST_F(MetricsTest, CountLoginChecksRefusedAndThrottled) {
    // The admin account that the login attempts below are checked against.
    db_->Run("INSERT INTO admin VALUES ('kepala', 'rahasia')");
    const auto server = Start();
    const auto log_in = [&](const std::string& password) {
        return server->Send("POST", "/login", testing_support::kFormType, "username=kepala&password=" + password);
    };
    // The first five wrong passwords are answered 200 and counted as refused. The sixth is
    // throttled with 429, so the refused count stays at five and the hash gauge is back at zero.
    for (int i = 0; i < 5; ++i) EXPECT_EQ(log_in("salah").status, 200);
    EXPECT_EQ(log_in("salah").status, 429);
    const auto text = Scrape(*server);
    EXPECT_EQ(text.Value(R"(quiz_login_checks_total{outcome="refused"})"), 5);
    EXPECT_EQ(text.Value(R"(quiz_login_checks_total{outcome="throttled"})"), 1);
    EXPECT_EQ(text.Value(R"(quiz_login_checks_total{outcome="accepted"})"), 0);
    EXPECT_EQ(text.Value("quiz_password_hashes_in_flight"), 0);
}

}  // namespace
