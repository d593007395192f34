#pragma once
// What every benchmark here times with: the fastest of a number of rounds, each round's setup left
// out of the time, and a check that stops the run when a round did not do its work.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <stdexcept>

namespace bench_timing {

inline double seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

// The fastest of `rounds` runs of `body`, each after an untimed `setup`.
template <class Setup, class Body>
double best(int rounds, Setup&& setup, Body&& body) {
    double fastest = 1e300;
    for (int round = 0; round < rounds; ++round) {
        setup();
        const auto start = std::chrono::steady_clock::now();
        body();
        fastest = std::min(fastest, seconds(std::chrono::steady_clock::now() - start));
    }
    return fastest;
}

template <class Body>
double best(int rounds, Body&& body) {
    return best(rounds, [] {}, body);
}

// CPU time of the calling thread, user and system (page faults included): unlike wall-clock time
// it does not grow with the machine's other work.
inline double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// As best, in the thread's CPU time.
template <class Body>
double bestThreadTime(int rounds, Body&& body) {
    double fastest = 1e300;
    for (int round = 0; round < rounds; ++round) {
        const double start = threadSeconds();
        body();
        fastest = std::min(fastest, threadSeconds() - start);
    }
    return fastest;
}

inline void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace bench_timing
