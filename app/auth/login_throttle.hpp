#pragma once

#include <chrono>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <string_view>

namespace app {

/// Counts failed login checks per user name and per client address: after kMaxFailures within
/// kWindow, further checks for that name or from that address are refused until the oldest
/// failure leaves the window. Shared by every request; thread-safe.
class LoginThrottle {
public:
    using Clock = std::chrono::steady_clock;
    static constexpr int kMaxFailures = 5;
    static constexpr std::chrono::minutes kWindow{15};

    /// Whether a check for `name` from `address` may run at `now`.
    bool Allows(std::string_view name, std::string_view address, Clock::time_point now);
    /// Records a refused check.
    void Failed(std::string_view name, std::string_view address, Clock::time_point now);
    /// Forgets the failures of `name` and of `address` after an accepted check.
    void Succeeded(std::string_view name, std::string_view address);

private:
    using Failures = std::map<std::string, std::deque<Clock::time_point>, std::less<>>;
    static bool Full(Failures& failures, std::string_view key, Clock::time_point now);
    static void Prune(Failures& failures, Clock::time_point now);

    std::mutex mutex_;
    Failures by_name_;
    Failures by_address_;
};

}  // namespace app
