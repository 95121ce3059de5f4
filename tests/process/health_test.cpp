#include <map>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/server_with_db.hpp"

namespace {

using testing_support::ScratchDb;
using testing_support::ServerWithDb;
using testing_support::Settings;

// Nothing listens on port 1 of the loopback: connecting is refused at once.
constexpr const char* kClosedPortDsn = "quiz:x@tcp(127.0.0.1:1)/quiz?timeout=2s";

class HealthTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!ScratchDb::Available()) GTEST_SKIP() << "no test database (run through scripts/test.sh)";
        db_ = std::make_unique<ScratchDb>();
    }
    std::unique_ptr<ScratchDb> db_;
};

TEST_F(HealthTest, AnswersByPathAndDatabaseState) {
    // The sample turns the checks on at /healthz and /readyz; "closed port" moves them, "off"
    // empties them, "no row" asks a readiness query that the database answers without a row.
    std::map<std::string, std::unique_ptr<ServerWithDb>> servers;
    servers["sample"] = std::make_unique<ServerWithDb>(db_->Dsn());
    servers["closed port"] = std::make_unique<ServerWithDb>(
        kClosedPortDsn, Settings{{"health.live.path", "/ops/live"}, {"health.ready.path", "/ops/ready"}});
    servers["no row"] = std::make_unique<ServerWithDb>(
        db_->Dsn(), Settings{{"health.ready.query", "SELECT 1 FROM DUAL WHERE 1 = 0"}});
    servers["off"] = std::make_unique<ServerWithDb>(
        db_->Dsn(), Settings{{"health.live.path", ""}, {"health.ready.path", ""}});
    for (const auto& [name, server] : servers) ASSERT_TRUE(server->Started()) << name << server->Stderr();

    struct Row {
        const char* server;
        const char* method;
        const char* target;
        int status;
        std::string body_start;  // "" for the not-found page, which is not checked
    };
    const Row rows[] = {
        {"sample", "GET", "/healthz", 200, "ok\n"},
        {"sample", "GET", "/readyz", 200, "ready\n"},
        {"sample", "HEAD", "/readyz", 200, ""},
        {"sample", "GET", "/readyz?verbose=1", 200, "ready\n"},
        {"sample", "POST", "/readyz", 404, ""},
        {"closed port", "GET", "/ops/live", 200, "ok\n"},
        {"closed port", "GET", "/ops/ready", 503, "not ready: database: cannot connect to the database: "},
        {"closed port", "GET", "/healthz", 404, ""},
        {"no row", "GET", "/readyz", 503, "not ready: database: the readiness query gave no row\n"},
        {"off", "GET", "/healthz", 404, ""},
        {"off", "GET", "/readyz", 404, ""},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.server) + " " + row.method + " " + row.target);
        const auto reply = servers.at(row.server)->Send(row.method, row.target);
        EXPECT_EQ(reply.status, row.status) << reply.body;
        EXPECT_FALSE(reply.Has("Set-Cookie"));
        EXPECT_EQ(reply.body.rfind(row.body_start, 0), 0u) << reply.body;
        if (row.status != 404) {
            EXPECT_EQ(reply.Header("Cache-Control"), "no-store");
            EXPECT_EQ(reply.Header("Content-Type"), "text/plain; charset=utf-8");
        }
    }
    // A failing readiness check names the reason in one short line.
    const auto reply = servers.at("closed port")->Get("/ops/ready");
    EXPECT_EQ(reply.body.find('\n'), reply.body.size() - 1) << reply.body;
}

TEST_F(HealthTest, RequestLogLinesOnlyWithHealthLog) {
    for (const bool logged : {false, true}) {
        SCOPED_TRACE(logged ? "health.log = true" : "health.log = false");
        ServerWithDb server(db_->Dsn(), Settings{{"log.request.output", "stdout"},
                                                 {"health.log", logged ? "true" : "false"}});
        ASSERT_TRUE(server.Started()) << server.Stderr();
        EXPECT_EQ(server.Get("/healthz").status, 200);
        EXPECT_EQ(server.Get("/readyz").status, 200);
        // An ordinary request after them: once its line is out, theirs would be too.
        server.Get("/no/such/page");
        ASSERT_TRUE(server.WaitForOutput("path=/no/such/page", std::chrono::seconds(5))) << server.Stdout();
        EXPECT_EQ(server.Stdout().find("path=/healthz ") != std::string::npos, logged) << server.Stdout();
        EXPECT_EQ(server.Stdout().find("path=/readyz ") != std::string::npos, logged) << server.Stdout();
    }
}

}  // namespace
