#pragma once
// Where the engine stubs lie, and readable failure output for their log.

#include <ostream>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "iVelmo.h"
#include "stub_state.h"

namespace velmo_test {

// A stub variant's folder in the build tree, and a library in it.
inline std::string stubFolder(const std::string& variant) { return std::string(VELMO_STUB_ROOT) + "/" + variant; }
inline std::string stubLibrary(const std::string& variant, const std::string& file = "libvelmo3.so") {
    return stubFolder(variant) + "/" + file;
}

// What one interface object is: its class, and the library and export its slot 2 (a text slot,
// so the name form shows) reaches.
struct Seen {
    std::type_index type;
    std::string library;
    std::string symbol;
    bool operator==(const Seen&) const = default;
};
template <class CharT>
Seen seen(velmoifc_2_21::iVelmoT<CharT>& engine) {
    velmo_stub::reset();
    CharT text[16] = {};
    velmoifc_2_21::VelmoStringRecordT<CharT> name{16, text};
    engine.VelmoAttributeName(1, &name);
    const velmo_stub::Call& call = velmo_stub::state().calls.at(0);
    return {typeid(engine), call.library, call.symbol};
}
inline void PrintTo(const Seen& s, std::ostream* os) { *os << s.type.name() << " " << s.library << ": " << s.symbol; }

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
