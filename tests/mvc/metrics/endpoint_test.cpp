/*
 * Checks the metrics side in two parts. ClientAllowed lets a request in only when its peer address
 * and every address named in forwarding headers are in the AddressList. Endpoint records per-route
 * request counts and durations and answers in the Prometheus text format. Routes().For maps a
 * route pointer to its recorder, and Answer renders the registry, so recordings must come before
 * Answer. Exposition parses the body so the tests compare sample values instead of exact text.
 */
#include "mvc/metrics/endpoint.hpp"

#include <gtest/gtest.h>

#include <prometheus/counter.h>
#include <prometheus/registry.h>

#include <vector>

#include "mvc/metrics/metrics.hpp"
#include "mvc/routing/routes.hpp"
#include "tests/mvc/support/exposition.hpp"

namespace {

using mvc::metrics::AddressList;
using testing_support::Exposition;

TEST(MetricsClientTest, ForwardingHeadersOnlyEverKeepClientsOut) {
    struct Row {
        const char* peer;
        std::vector<std::pair<std::string, std::string>> headers;
        bool allowed;
    };
    // Each hop in X-Forwarded-For, the X-Real-Ip value, and each for= parameter of Forwarded must
    // be in the list, across every repeat of a header. An entry that is not an address, such as
    // "unknown" or "_hidden", keeps the client out. Ports and brackets are stripped, and Forwarded
    // parameter names match without regard to case.
    const Row rows[] = {
        {"127.0.0.1", {}, true},
        {"::1", {}, true},
        {"10.0.0.8", {}, false},
        // A public client through a reverse proxy on the same host: the peer is loopback.
        {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9"}}, false},
        {"127.0.0.1", {{"X-Forwarded-For", "127.0.0.1, 203.0.113.9"}}, false},
        {"127.0.0.1", {{"X-Forwarded-For", "203.0.113.9, 127.0.0.1"}}, false},  // a forged first hop
        {"127.0.0.1", {{"X-Forwarded-For", "127.0.0.1"}, {"X-Forwarded-For", "198.51.100.1"}}, false},
        {"127.0.0.1", {{"X-Forwarded-For", "127.0.0.1, ::1"}}, true},
        {"127.0.0.1", {{"X-Forwarded-For", "[::1]:4711"}}, true},
        {"127.0.0.1", {{"X-Forwarded-For", "unknown"}}, false},
        {"127.0.0.1", {{"X-Real-Ip", "203.0.113.9"}}, false},
        {"127.0.0.1", {{"X-Real-Ip", "127.0.0.2"}}, true},
        {"127.0.0.1", {{"Forwarded", "for=203.0.113.9;proto=https"}}, false},
        {"127.0.0.1", {{"Forwarded", "for=127.0.0.1, for=\"[2001:db8::1]:443\""}}, false},
        {"127.0.0.1", {{"Forwarded", "proto=http;For=\"127.0.0.1:5000\""}}, true},
        {"127.0.0.1", {{"Forwarded", "for=_hidden"}}, false},
        // Headers cannot let in a client whose own address is outside.
        {"203.0.113.9", {{"X-Forwarded-For", "127.0.0.1"}}, false},
    };
    const auto allowed = AddressList::Parse("127.0.0.0/8, ::1");
    for (const auto& row : rows) {
        mvc::http::Request request;
        request.remote_address = row.peer;
        std::string trace = row.peer;
        for (const auto& [name, value] : row.headers) {
            request.headers.Add(name, value);
            trace += " " + name + ": " + value;
        }
        SCOPED_TRACE(trace);
        EXPECT_EQ(mvc::metrics::ClientAllowed(request, allowed), row.allowed);
    }
}

// One route has a fixed method and a path parameter; the other accepts any method ("*") and ends
// in a catch-all. Their labels are method, a blank, then path.
std::vector<mvc::routing::Route> SomeRoutes() {
    std::vector<mvc::routing::Route> routes(2);
    routes[0].method = "GET";
    routes[0].path = "/api/soal/:id";
    routes[1].method = "*";
    routes[1].path = "/public/*filepath";
    return routes;
}

TEST(MetricsEndpointTest, CountsRequestsByRouteAndStatusInTheTextFormat) {
    const auto routes = SomeRoutes();
    mvc::metrics::Metrics metrics;
    mvc::metrics::Endpoint endpoint("/metrics", AddressList::Parse("127.0.0.1"), metrics, routes);
    // An application's own family beside the framework's.
    prometheus::BuildCounter().Name("app_things_total").Help("Things").Register(metrics.Registry()).Add({}).Increment(3);

    const mvc::routing::Route stranger;  // not one of the table's routes
    // A table route is labeled "METHOD path". nullptr and a Route outside the table both count as
    // "unmatched", and a status outside the tracked set, like 42, is labeled "other".
    endpoint.Routes().For(&routes[0]).Record(200, std::chrono::microseconds(300));
    endpoint.Routes().For(&routes[0]).Record(200, std::chrono::milliseconds(20));
    endpoint.Routes().For(&routes[0]).Record(500, std::chrono::seconds(20));
    endpoint.Routes().For(nullptr).Record(404, std::chrono::microseconds(100));
    endpoint.Routes().For(&stranger).Record(0, std::chrono::microseconds(100));  // status 0 goes out as 200
    endpoint.Routes().For(&routes[1]).Record(42, std::chrono::microseconds(100));

    mvc::http::Response response;
    endpoint.Answer(response);
    EXPECT_EQ(response.status, 200);
    EXPECT_EQ(response.headers.Value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const auto text = Exposition::Parse(response.body);
    EXPECT_EQ(text.errors, std::vector<std::string>{});
    EXPECT_EQ(text.type.at("quiz_http_requests_total"), "counter");
    EXPECT_EQ(text.type.at("quiz_http_request_duration_seconds"), "histogram");
    EXPECT_FALSE(text.help.at("quiz_http_requests_total").empty());

    // Buckets are cumulative. 0.0003 s falls under le=0.0005, and 0.02 s first falls under
    // le=0.025, so that bucket holds 2. The 20 s request exceeds the last finite bound of 10 and
    // shows only in +Inf, making the count 3. The application's counter, registered on the same
    // registry, is written beside the framework's families.
    const std::pair<const char*, double> expected[] = {
        {R"(quiz_http_requests_total{route="GET /api/soal/:id",status="200"})", 2},
        {R"(quiz_http_requests_total{route="GET /api/soal/:id",status="500"})", 1},
        {R"(quiz_http_requests_total{route="unmatched",status="404"})", 1},
        {R"(quiz_http_requests_total{route="unmatched",status="200"})", 1},
        {R"(quiz_http_requests_total{route="* /public/*filepath",status="other"})", 1},
        {R"(quiz_http_request_duration_seconds_count{route="GET /api/soal/:id"})", 3},
        {R"(quiz_http_request_duration_seconds_bucket{route="GET /api/soal/:id",le="0.0005"})", 1},
        {R"(quiz_http_request_duration_seconds_bucket{route="GET /api/soal/:id",le="0.025"})", 2},
        {R"(quiz_http_request_duration_seconds_bucket{route="GET /api/soal/:id",le="10"})", 2},
        {R"(quiz_http_request_duration_seconds_bucket{route="GET /api/soal/:id",le="+Inf"})", 3},
        {R"(app_things_total)", 3},
    };
    for (const auto& [sample, value] : expected) {
        SCOPED_TRACE(sample);
        EXPECT_EQ(text.Value(sample), value);
    }
}

TEST(MetricsEndpointTest, ServesOnlyGetAndHeadOfItsPathToAllowedClients) {
    const auto routes = SomeRoutes();
    mvc::metrics::Metrics metrics;
    const mvc::metrics::Endpoint endpoint("/metrics", AddressList::Parse("127.0.0.1"), metrics, routes);
    struct Row {
        const char* method;
        const char* path;
        const char* peer;
        bool served;
    };
    const Row rows[] = {
        {"GET", "/metrics", "127.0.0.1", true},   {"HEAD", "/metrics", "127.0.0.1", true},
        {"POST", "/metrics", "127.0.0.1", false}, {"GET", "/metrics/", "127.0.0.1", false},
        {"GET", "/Metrics", "127.0.0.1", false},  {"GET", "/metrics", "127.0.0.2", false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.method) + " " + row.path + " from " + row.peer);
        mvc::http::Request request;
        request.method = row.method;
        request.path = row.path;
        request.remote_address = row.peer;
        EXPECT_EQ(endpoint.Serves(request), row.served);
    }
}

}  // namespace
