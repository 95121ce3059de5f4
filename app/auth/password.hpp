#pragma once

#include <optional>
#include <string>
#include <string_view>

/// The administrator's password: stored only as an argon2id hash in libsodium's string
/// encoding ($argon2id$v=19$m=…,t=…,p=…$salt$hash), with a fresh random salt each time.
///
/// Hashing is costly on purpose (19 MiB and two passes, the OWASP minimum), so at most two
/// hashes are computed at once; further callers wait for their turn.
namespace app::password {

/// The encoding of `password` with a fresh salt. Waits for a free turn.
std::string Hash(std::string_view password);

/// Whether `stored` is a hash encoding; anything else is a password stored in the clear.
bool IsHash(std::string_view stored);

/// Whether `password` matches `stored`: a hash encoding is verified, a plain stored value is
/// compared in constant time. nullopt when the check did not run because too many checks are
/// already waiting for a turn (a flood of logins must not hold every worker).
std::optional<bool> Matches(std::string_view stored, std::string_view password);

}  // namespace app::password
