#pragma once
// Where the engine stubs lie, and readable failure output for their log.

#include <ostream>
#include <string>

#include "stub_state.h"

namespace velmo_test {

// A stub variant's folder in the build tree, and a library in it.
inline std::string stubFolder(const std::string& variant) { return std::string(VELMO_STUB_ROOT) + "/" + variant; }
inline std::string stubLibrary(const std::string& variant, const std::string& file = "libvelmo3.so") {
    return stubFolder(variant) + "/" + file;
}

}  // namespace velmo_test

namespace velmo_stub {

inline void PrintTo(const Arg& arg, std::ostream* os) {
    *os << "0x" << std::hex << arg.raw << std::dec;
    if (arg.text) {
        *os << " \"";
        for (char32_t unit : *arg.text) *os << (unit < 128 ? static_cast<char>(unit) : '?');
        *os << '"';
    }
    if (arg.recordLength) *os << " length " << *arg.recordLength;
}

inline void PrintTo(const Call& call, std::ostream* os) {
    *os << call.library << ": " << call.symbol << "(";
    for (std::size_t i = 0; i < call.args.size(); ++i) {
        if (i) *os << ", ";
        PrintTo(call.args[i], os);
    }
    *os << ")";
}

}  // namespace velmo_stub
