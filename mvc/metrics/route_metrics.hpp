#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace prometheus {
class Counter;
class Histogram;
template <typename T>
class Family;
class Registry;
}  // namespace prometheus

namespace mvc::routing {
struct Route;
}

namespace mvc::metrics {

/// Requests by route and status, and their latency by route: quiz_http_requests_total and
/// quiz_http_request_duration_seconds. The route label is the route's method and path pattern
/// as the routes file gives them ("GET /api/soal/:id"), so its values are bounded by the routes;
/// requests that match no route share the label "unmatched".
class RouteMetrics {
public:
    /// One route's counters. Each (route, status) counter and each route's histogram is made the
    /// first time it is needed and kept, so recording costs atomic operations and no lookup.
    class Slot {
    public:
        /// Counts one answered request with its status and how long it took.
        void Record(int status, std::chrono::steady_clock::duration elapsed);

    private:
        friend class RouteMetrics;
        Slot(const RouteMetrics& owner, std::string label) : owner_(owner), label_(std::move(label)) {}

        static constexpr int kLowest = 100, kHighest = 599;
        const RouteMetrics& owner_;
        const std::string label_;
        // One per status from 100 to 599, and one for anything else.
        std::array<std::atomic<prometheus::Counter*>, kHighest - kLowest + 2> requests_{};
        std::atomic<prometheus::Histogram*> latency_{nullptr};
    };

    /// Builds the families in `registry` and one slot per route of `routes`, which must stay
    /// where they are while this object lives (the route table of the running server).
    RouteMetrics(prometheus::Registry& registry, std::span<const routing::Route> routes);
    ~RouteMetrics();
    RouteMetrics(const RouteMetrics&) = delete;
    RouteMetrics& operator=(const RouteMetrics&) = delete;

    /// The slot of `route`, one of the routes given at construction; nullptr or any other
    /// pointer: the slot of unmatched requests.
    Slot& For(const routing::Route* route) const;

private:
    prometheus::Family<prometheus::Counter>& requests_;
    prometheus::Family<prometheus::Histogram>& durations_;
    std::span<const routing::Route> routes_;
    std::vector<std::unique_ptr<Slot>> slots_;  // by route index; the last one for unmatched
};

}  // namespace mvc::metrics
