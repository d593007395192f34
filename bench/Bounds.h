#pragma once
// The bounds a benchmark holds its figures to. Only a run at the benchmark's default size judges
// them: a run at a size of its own (the smoke runs in the test suite) shows that the benchmark
// works, not how fast a machine runs it, and prints no bound. A judged figure above its bound is
// marked MISSED on its line, and the run then exits non-zero.

#include <cstdio>
#include <string>

namespace bench_bounds {

class Bounds {
public:
    explicit Bounds(bool judged) : judged_(judged) {}

    bool judged() const { return judged_; }

    // ", must be <= 1.15x", with " MISSED" when `figure` is above `bound`; empty when not judged.
    // Judged as printed, to two decimals.
    std::string verdict(double figure, double bound, const char* unit = "x") {
        if (!judged_) return {};
        const bool missed = hundredths(figure) > hundredths(bound);
        missed_ = missed_ || missed;
        char text[64];
        std::snprintf(text, sizeof text, ", must be <= %.2f%s%s", bound, unit, missed ? " MISSED" : "");
        return text;
    }

    // The run's exit status: 1 when a judged figure missed its bound.
    int exitCode() const { return missed_ ? 1 : 0; }

    // The header's note on what a run at a size of its own leaves out.
    const char* note() const { return judged_ ? "" : " (a size was given: no bound is judged)"; }

private:
    static long long hundredths(double value) { return static_cast<long long>(value * 100 + 0.5); }

    bool judged_;
    bool missed_ = false;
};

}  // namespace bench_bounds
