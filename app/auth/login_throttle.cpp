/*
 * Records, per user name and per client address, the times of recent failed login checks in two
 * maps under one mutex. Failed adds the time under both keys, Allows refuses when either key still
 * holds kMaxFailures times younger than kWindow, and Succeeded forgets both keys. Full and Prune
 * run only with the mutex held.
 */
#include "app/auth/login_throttle.hpp"

namespace app {
namespace {

// Past this many keys, those whose failures have all left the window are dropped.
constexpr std::size_t kPruneAbove = 4096;

}  // namespace

// An unknown key is never full. Expired times leave from the front, where the oldest is; e.g.
// failures at minutes 0–4 checked at minute 15 drop the first, leaving four, so the check is
// allowed again.
bool LoginThrottle::Full(Failures& failures, std::string_view key, Clock::time_point now) {
    const auto found = failures.find(key);
    if (found == failures.end()) return false;
    auto& times = found->second;
    while (!times.empty() && now - times.front() >= kWindow) times.pop_front();
    return static_cast<int>(times.size()) >= kMaxFailures;
}

void LoginThrottle::Prune(Failures& failures, Clock::time_point now) {
    if (failures.size() <= kPruneAbove) return;
    std::erase_if(failures, [&](const auto& entry) { return now - entry.second.back() >= kWindow; });
}

bool LoginThrottle::Allows(std::string_view name, std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    return !Full(by_name_, name, now) && !Full(by_address_, address, now);
}

void LoginThrottle::Failed(std::string_view name, std::string_view address, Clock::time_point now) {
    std::lock_guard lock(mutex_);
    for (auto* failures : {&by_name_, &by_address_}) {
        auto& times = (*failures)[std::string(failures == &by_name_ ? name : address)];
        times.push_back(now);
        while (static_cast<int>(times.size()) > kMaxFailures) times.pop_front();
        Prune(*failures, now);
    }
}

void LoginThrottle::Succeeded(std::string_view name, std::string_view address) {
    std::lock_guard lock(mutex_);
    if (const auto found = by_name_.find(name); found != by_name_.end()) by_name_.erase(found);
    if (const auto found = by_address_.find(address); found != by_address_.end()) by_address_.erase(found);
}

}  // namespace app
