/*
 * Records request counts and latencies per route in two families built once in the registry. The
 * constructor makes one Slot per route plus a final one for unmatched requests. For maps a Route
 * pointer to its slot by its offset in the route span. Slot::Record creates each labelled counter
 * or histogram the first time it is needed and caches its pointer in an atomic.
 */
#include "mvc/metrics/route_metrics.hpp"

#include <prometheus/counter.h>
#include <prometheus/histogram.h>
#include <prometheus/registry.h>

#include "mvc/routing/routes.hpp"

namespace mvc::metrics {
namespace {

// From half a millisecond (a page from memory) to ten seconds (a question set on a slow database).
const prometheus::Histogram::BucketBoundaries kLatencyBuckets = {
    0.0005, 0.001, 0.0025, 0.005, 0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1, 2.5, 5, 10};

template <class T>
T* Made(std::atomic<T*>& slot, const auto& make) {
    // This acquire load pairs with the release store below, so a thread that sees the pointer also
    // sees the metric it points to.
    T* made = slot.load(std::memory_order_acquire);
    if (!made) {
        // Two threads may both get here: the family hands both the same metric.
        made = &make();
        slot.store(made, std::memory_order_release);
    }
    return made;
}

}  // namespace

RouteMetrics::RouteMetrics(prometheus::Registry& registry, std::span<const routing::Route> routes)
    : requests_(prometheus::BuildCounter()
                    .Name("quiz_http_requests_total")
                    .Help("HTTP requests answered, by route (method and path pattern of the routes file, "
                          "\"unmatched\" for none) and status")
                    .Register(registry)),
      durations_(prometheus::BuildHistogram()
                     .Name("quiz_http_request_duration_seconds")
                     .Help("Time from reading a request to its answer being ready, by route, in seconds")
                     .Register(registry)),
      routes_(routes) {
    // One extra slot for unmatched requests, so that each route's index is also its slot's
    // position.
    slots_.reserve(routes.size() + 1);
    for (const auto& route : routes) {
        slots_.push_back(std::unique_ptr<Slot>(new Slot(*this, route.method + " " + route.path)));
    }
    slots_.push_back(std::unique_ptr<Slot>(new Slot(*this, "unmatched")));
}

RouteMetrics::~RouteMetrics() = default;

RouteMetrics::Slot& RouteMetrics::For(const routing::Route* route) const {
    // Only pointers into the span count. The index is route minus data, so the third route gets
    // slot 2.
    if (route && route >= routes_.data() && route < routes_.data() + routes_.size()) {
        return *slots_[static_cast<std::size_t>(route - routes_.data())];
    }
    return *slots_.back();
}

void RouteMetrics::Slot::Record(int status, std::chrono::steady_clock::duration elapsed) {
    if (status == 0) status = 200;  // as the server writes it
    const bool known = status >= kLowest && status <= kHighest;
    // Status 404 uses entry 304. A status such as 700 or -1 uses the last entry, labelled "other".
    auto& requests = requests_[known ? static_cast<std::size_t>(status - kLowest) : requests_.size() - 1];
    Made(requests, [&]() -> prometheus::Counter& {
        return owner_.requests_.Add({{"route", label_}, {"status", known ? std::to_string(status) : "other"}});
    })->Increment();
    // The elapsed time is converted to seconds as a double, the unit of the bucket boundaries.
    Made(latency_, [&]() -> prometheus::Histogram& {
        return owner_.durations_.Add({{"route", label_}}, kLatencyBuckets);
    })->Observe(std::chrono::duration<double>(elapsed).count());
}

}  // namespace mvc::metrics
