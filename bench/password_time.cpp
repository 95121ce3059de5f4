// The cost of one administrator password hash at the server's settings: app::password::Hash
// (argon2id, 19 MiB, 2 passes, a fresh salt) and Matches (verifying against a stored hash),
// timed one after another, then the throughput of 8 threads sharing the two hashing turns.
//
// Usage: password_time [runs]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "app/auth/password.hpp"

namespace {

using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

template <class Fn>
void Report(const char* what, int runs, Fn fn) {
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto start = Clock::now();
        fn();
        times.push_back(Milliseconds(Clock::now() - start));
    }
    std::sort(times.begin(), times.end());
    std::printf("%-28s median %.1f ms, min %.1f ms, max %.1f ms (%d runs)\n", what, times[times.size() / 2],
                times.front(), times.back(), runs);
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::atoi(argv[1]) : 20;
    const std::string stored = app::password::Hash("ganti-saya-segera");
    Report("Hash", runs, [] { app::password::Hash("ganti-saya-segera"); });
    Report("Matches (wrong password)", runs, [&] { app::password::Matches(stored, "salah"); });

    constexpr int kThreads = 8;
    const auto start = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < runs; ++i) app::password::Hash("ganti-saya-segera");
        });
    }
    for (auto& thread : threads) thread.join();
    const double seconds = Milliseconds(Clock::now() - start) / 1000;
    std::printf("%d threads, two turns:        %.1f hashes/s\n", kThreads, kThreads * runs / seconds);
    return 0;
}
