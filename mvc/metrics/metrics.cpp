/*
 * Keeps one registry plus extra collectables and serialises both into a single text exposition.
 * The mutex guards only the collectable list; the registry is collected before the lock is taken.
 */
#include "mvc/metrics/metrics.hpp"

#include <sstream>

#include <prometheus/registry.h>
#include <prometheus/text_serializer.h>

namespace mvc::metrics {

Metrics::Metrics() : registry_(std::make_shared<prometheus::Registry>()) {}

Metrics::~Metrics() = default;

void Metrics::Add(std::shared_ptr<const prometheus::Collectable> collectable) {
    std::lock_guard lock(mutex_);
    collectables_.push_back(std::move(collectable));
}

std::string Metrics::Text() const {
    // The registry's families come first, then each collectable's in the order it was added.
    auto families = registry_->Collect();
    {
        std::lock_guard lock(mutex_);
        for (const auto& collectable : collectables_) {
            auto more = collectable->Collect();
            families.insert(families.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
        }
    }
    std::ostringstream out;
    prometheus::TextSerializer().Serialize(out, families);
    return std::move(out).str();
}

}  // namespace mvc::metrics
