/*
 * Builds the database layer's figures anew on each scrape: the process-wide count of opened
 * connections and, when a pool was given, the pool's idle count and its hit and miss tallies.
 * Nothing is cached between calls to Collect.
 */
#include "mvc/metrics/db_collector.hpp"

#include "mvc/db/handle.hpp"
#include "mvc/db/pool.hpp"

namespace mvc::metrics {
namespace {

// Wraps a running total as one counter sample with optional labels, so that both counter families
// build their samples the same way.
prometheus::ClientMetric Counted(double value, std::vector<prometheus::ClientMetric::Label> labels = {}) {
    prometheus::ClientMetric metric;
    metric.label = std::move(labels);
    metric.counter.value = value;
    return metric;
}

}  // namespace

std::vector<prometheus::MetricFamily> DbCollector::Collect() const {
    std::vector<prometheus::MetricFamily> families;
    families.push_back({"quiz_db_connections_opened_total",
                        "Connections opened to the database server (not those taken from the pool)",
                        prometheus::MetricType::Counter,
                        {Counted(static_cast<double>(db::ConnectionsOpened()))}});
    // With no pool, only the opened-connections family is exposed, and the two pool families are
    // left out entirely.
    if (!pool_) return families;

    prometheus::ClientMetric idle;
    idle.gauge.value = static_cast<double>(pool_->IdleCount());
    families.push_back({"quiz_db_pool_idle_connections", "Idle database connections kept in the pool now",
                        prometheus::MetricType::Gauge, {idle}});
    families.push_back({"quiz_db_pool_takes_total",
                        "Connections asked of the pool: \"hit\" found an idle one, \"miss\" had to connect",
                        prometheus::MetricType::Counter,
                        {Counted(static_cast<double>(pool_->Hits()), {{"outcome", "hit"}}),
                         Counted(static_cast<double>(pool_->Misses()), {{"outcome", "miss"}})}});
    return families;
}

}  // namespace mvc::metrics
