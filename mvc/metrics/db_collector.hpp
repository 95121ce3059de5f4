#pragma once

#include <vector>

#include <prometheus/collectable.h>
#include <prometheus/metric_family.h>

namespace mvc::db {
class Pool;
}

namespace mvc::metrics {

/// The database layer's figures, read when scraped: quiz_db_connections_opened_total and, when
/// the pool is on, quiz_db_pool_idle_connections and quiz_db_pool_takes_total{outcome}.
class DbCollector final : public prometheus::Collectable {
public:
    /// `pool` may be null (no pool); otherwise it must outlive this collector.
    explicit DbCollector(const db::Pool* pool) : pool_(pool) {}

    std::vector<prometheus::MetricFamily> Collect() const override;

private:
    const db::Pool* pool_;
};

}  // namespace mvc::metrics
