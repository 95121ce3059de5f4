#pragma once

#include <memory>
#include <string_view>

namespace mvc::db {
struct Error;
}

namespace prometheus {
class Collectable;
}

/// The application's own metrics. They are process-wide, like the login throttle and the
/// hashing turns they count; Register adds them to the framework's exposition.
namespace app::metrics {

/// How a login check ended.
enum class LoginOutcome {
    kAccepted,   ///< the session was opened
    kRefused,    ///< wrong name or password
    kThrottled,  ///< too many recent failures for the name or the address: not checked
    kBusy,       ///< too many checks already waiting for a hashing turn: not checked
};

/// Counts one login check (quiz_login_checks_total{outcome}).
void CountLogin(LoginOutcome outcome);

/// Counts one database failure of an action by its kind (connect, query, read, exec, duplicate)
/// and the answer text sent for it (quiz_db_failures_total{kind, answer}). `answer` is one of
/// the texts of messages.hpp, so the label's values stay a small fixed set.
void CountDbFailure(const mvc::db::Error& error, std::string_view answer);

/// Counts a password hash (computed, or waiting for its turn) as in flight while it lives
/// (quiz_password_hashes_in_flight).
class HashInFlight {
public:
    HashInFlight();
    ~HashInFlight();
    HashInFlight(const HashInFlight&) = delete;
    HashInFlight& operator=(const HashInFlight&) = delete;
};

/// The families above, for Metrics::Add.
std::shared_ptr<const prometheus::Collectable> Collectable();

}  // namespace app::metrics
