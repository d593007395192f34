#pragma once
// The process's resident memory as the kernel counts it, for benchmarks that show what a call
// holds at its peak: the peak is reset before the call and read after it.

#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <string>

namespace resident_memory {

// Kilobytes of the process's resident set ("VmRSS") or of its peak since the last reset ("VmHWM").
inline long statusKilobytes(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const std::string key = std::string(field) + ":";
    while (std::getline(status, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + key.size());
    throw std::runtime_error(std::string("no ") + field + " in /proc/self/status");
}

// The peak resident size starts again from the current one.
inline void resetPeak() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

}  // namespace resident_memory
