/*
 * Keeps the application's Prometheus counters and gauge in one registry, built on first use. Small
 * functions count login outcomes, database failures and password hashes in flight. Collectable
 * shares the registry so the framework's exposition can read it.
 */
#include "app/metrics.hpp"

#include <array>

#include <prometheus/counter.h>
#include <prometheus/gauge.h>
#include <prometheus/registry.h>

#include "mvc/db/error.hpp"

namespace app::metrics {
namespace {

struct AppMetrics {
    std::shared_ptr<prometheus::Registry> registry = std::make_shared<prometheus::Registry>();
    prometheus::Family<prometheus::Counter>& logins = prometheus::BuildCounter()
        .Name("quiz_login_checks_total")
        .Help("Administrator login checks by outcome: accepted, refused (wrong name or password), "
              "throttled (too many recent failures), busy (too many checks waiting)")
        .Register(*registry);
    // The order must match LoginOutcome's enumerators, since CountLogin indexes this array by the
    // enum's value.
    std::array<prometheus::Counter*, 4> by_outcome{
        &logins.Add({{"outcome", "accepted"}}), &logins.Add({{"outcome", "refused"}}),
        &logins.Add({{"outcome", "throttled"}}), &logins.Add({{"outcome", "busy"}})};
    prometheus::Family<prometheus::Counter>& db_failures = prometheus::BuildCounter()
        .Name("quiz_db_failures_total")
        .Help("Database failures of actions by kind (connect, query, read, exec, duplicate) and the answer sent")
        .Register(*registry);
    prometheus::Gauge& hashes = prometheus::BuildGauge()
        .Name("quiz_password_hashes_in_flight")
        .Help("Password hashes being computed or waiting for a turn")
        .Register(*registry)
        .Add({});
};

AppMetrics& Get() {
    // A function-local static: built once on first call, with thread-safe initialisation and no
    // dependence on the order of other globals.
    static AppMetrics metrics;
    return metrics;
}

std::string_view KindOf(const mvc::db::Error& error) {
    using Kind = mvc::db::Error::Kind;
    // A failure raised while connecting counts as connect whatever its kind.
    if (error.kind == Kind::kConnect || error.connecting) return "connect";
    switch (error.kind) {
        case Kind::kQuery: return "query";
        case Kind::kRead: return "read";
        // Only an exec failure with the duplicate-key server error counts as duplicate.
        case Kind::kExec: return error.server_errno == mvc::db::kDuplicateKey ? "duplicate" : "exec";
        case Kind::kConnect: break;
    }
    // Reached for kConnect, and for any value outside the listed kinds.
    return "connect";
}

}  // namespace

void CountLogin(LoginOutcome outcome) { Get().by_outcome[static_cast<std::size_t>(outcome)]->Increment(); }

void CountDbFailure(const mvc::db::Error& error, std::string_view answer) {
    // A failure is rare next to a request: the label lookup costs nothing that matters here.
    Get().db_failures.Add({{"kind", std::string(KindOf(error))}, {"answer", std::string(answer)}}).Increment();
}

// The constructor and destructor pair the increment and decrement, so the gauge drops back when
// the object leaves scope, even through an exception.
HashInFlight::HashInFlight() { Get().hashes.Increment(); }
HashInFlight::~HashInFlight() { Get().hashes.Decrement(); }

std::shared_ptr<const prometheus::Collectable> Collectable() { return Get().registry; }

}  // namespace app::metrics
