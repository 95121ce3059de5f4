#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace prometheus {
class Collectable;
class Registry;
}  // namespace prometheus

namespace mvc::metrics {

/// The metrics a process exposes: one registry in which the framework and the application build
/// their counters, gauges and histograms, plus collectables added beside it (values read at
/// scrape time, another registry). Thread-safe.
class Metrics {
public:
    Metrics();
    ~Metrics();
    Metrics(const Metrics&) = delete;
    Metrics& operator=(const Metrics&) = delete;

    /// The registry to build families in. Lives as long as this object.
    prometheus::Registry& Registry() const { return *registry_; }

    /// Adds `collectable` to the exposition after the registry's own families; kept alive here.
    void Add(std::shared_ptr<const prometheus::Collectable> collectable);

    /// Every metric in the Prometheus text exposition format (version 0.0.4).
    std::string Text() const;

private:
    std::shared_ptr<prometheus::Registry> registry_;
    mutable std::mutex mutex_;
    std::vector<std::shared_ptr<const prometheus::Collectable>> collectables_;
};

/// The content type of Metrics::Text.
inline constexpr const char* kTextContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace mvc::metrics
