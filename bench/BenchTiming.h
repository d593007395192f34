#pragma once
// What every benchmark here times with: the fastest (or the median) of a number of rounds, each
// round's setup left out of the time, and a check that stops the run when a round did not do its
// work.

#include <algorithm>
#include <chrono>
#include <ctime>
#include <functional>
#include <stdexcept>
#include <vector>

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

// The fastest and the median of a number of rounds, in the thread's CPU time.
struct RoundTimes {
    double best = 0;
    double median = 0;
};

// `body` timed `rounds` times in the thread's CPU time, each round after an untimed `setup`. The
// median is what a same-run comparison uses: one round slowed by the machine's other work or
// helped by a lucky cache moves the best but not the median.
template <class Setup, class Body>
RoundTimes threadTimes(int rounds, Setup&& setup, Body&& body) {
    std::vector<double> times;
    for (int round = 0; round < rounds; ++round) {
        setup();
        const double start = threadSeconds();
        body();
        times.push_back(threadSeconds() - start);
    }
    std::sort(times.begin(), times.end());
    const std::size_t middle = times.size() / 2;
    const double median = times.size() % 2 ? times[middle] : (times[middle - 1] + times[middle]) / 2;
    return {times.front(), median};
}

template <class Body>
RoundTimes threadTimes(int rounds, Body&& body) {
    return threadTimes(rounds, [] {}, body);
}

// One body of a same-run comparison, with its untimed setup.
struct Timed {
    std::function<void()> setup;
    std::function<void()> body;
};

// The median round of each body, in the thread's CPU time. Each round runs every body once, in
// turn, so that a machine that grows busier or quieter during the run moves all of them alike,
// not only those timed last. A first round is not timed: the first touch of memory and code is no
// round's figure.
inline std::vector<double> interleavedMedians(int rounds, const std::vector<Timed>& bodies) {
    std::vector<std::vector<double>> times(bodies.size());
    for (int round = -1; round < rounds; ++round)
        for (std::size_t k = 0; k < bodies.size(); ++k) {
            if (bodies[k].setup) bodies[k].setup();
            const double start = threadSeconds();
            bodies[k].body();
            if (round >= 0) times[k].push_back(threadSeconds() - start);
        }
    std::vector<double> medians;
    for (std::vector<double>& t : times) {
        std::sort(t.begin(), t.end());
        const std::size_t middle = t.size() / 2;
        medians.push_back(t.size() % 2 ? t[middle] : (t[middle - 1] + t[middle]) / 2);
    }
    return medians;
}

inline void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(what);
}

}  // namespace bench_timing
