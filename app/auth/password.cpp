#include "app/auth/password.hpp"

#include <atomic>
#include <mutex>
#include <semaphore>
#include <stdexcept>

#include <sodium.h>

#include "app/metrics.hpp"

namespace app::password {
namespace {

constexpr unsigned long long kPasses = 2;
constexpr std::size_t kMemory = 19u * 1024 * 1024;
constexpr std::string_view kPrefixes[] = {"$argon2id$", "$argon2i$"};
// Checks beyond the two that compute and these that wait are refused at once.
constexpr int kMaxWaiting = 6;

void InitSodium() {
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0) throw std::runtime_error("libsodium cannot be initialised");
    });
}

std::counting_semaphore<2> turns(2);
std::atomic<int> queued{0};

// One turn at hashing: two at a time, the others wait.
class Turn {
public:
    Turn() { turns.acquire(); }
    ~Turn() { turns.release(); }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
};

// A place among the checks that compute or wait; false when there is none left.
class Place {
public:
    Place() : held_(queued.fetch_add(1) < 2 + kMaxWaiting) {}
    ~Place() { queued.fetch_sub(1); }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    bool Held() const { return held_; }

private:
    bool held_;
};

bool SameInConstantTime(std::string_view a, std::string_view b) {
    // Digests of equal length, so neither the content nor the length of the stored password
    // shows in how long the comparison takes.
    unsigned char da[crypto_generichash_BYTES];
    unsigned char db[crypto_generichash_BYTES];
    crypto_generichash(da, sizeof da, reinterpret_cast<const unsigned char*>(a.data()), a.size(), nullptr, 0);
    crypto_generichash(db, sizeof db, reinterpret_cast<const unsigned char*>(b.data()), b.size(), nullptr, 0);
    return sodium_memcmp(da, db, sizeof da) == 0;
}

}  // namespace

std::string Hash(std::string_view password) {
    InitSodium();
    char encoded[crypto_pwhash_STRBYTES];
    metrics::HashInFlight in_flight;
    Turn turn;
    if (crypto_pwhash_str_alg(encoded, password.data(), password.size(), kPasses, kMemory,
                              crypto_pwhash_ALG_ARGON2ID13) != 0) {
        throw std::runtime_error("out of memory for hashing a password");
    }
    return encoded;
}

bool IsHash(std::string_view stored) {
    for (const auto prefix : kPrefixes) {
        if (stored.substr(0, prefix.size()) == prefix) return true;
    }
    return false;
}

std::optional<bool> Matches(std::string_view stored, std::string_view password) {
    InitSodium();
    if (!IsHash(stored)) return SameInConstantTime(stored, password);
    Place place;
    if (!place.Held()) return std::nullopt;
    const std::string encoded(stored);
    metrics::HashInFlight in_flight;
    Turn turn;
    return crypto_pwhash_str_verify(encoded.c_str(), password.data(), password.size()) == 0;
}

}  // namespace app::password
