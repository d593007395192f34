#pragma once
// The nine interface classes as the tests see them, wide clients and narrow: how each is made, the
// stub engine it is meant for and what it looks up there.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "NarrowPolicies.h"
#include "Wide313Policies.h"
#include "iVelmoW_uni_314.h"
#include "stub_fixture.h"

namespace velmo_test {

template <class CharT>
struct InterfaceClass {
    using Char = CharT;
    using Engine = velmoifc_2_21::iVelmoT<CharT>;

    const char* name;
    Engine* (*make)(const char*);
    std::string matchingEngine;  // the stub engine it is meant for
    std::string textSuffix;      // appended to the name of every engine function with text forms
    bool companion;
    bool converts;  // text of the forwarding slots is converted
    int unicodeEngine;

    std::unique_ptr<Engine> operator()(const std::string& enginePath) const {
        return std::unique_ptr<Engine>(make(enginePath.c_str()));
    }
};
using WideClass = InterfaceClass<wchar_t>;
using NarrowClass = InterfaceClass<char>;

// A wide class's maker seen through the contract.
template <auto make>
velmoifc_2_21::iVelmoT<wchar_t>* makeWide(const char* enginePath) {
    return make(enginePath);
}

inline const std::vector<WideClass>& wideClasses() {
    using namespace velmoifc_2_21;
    static const std::vector<WideClass> classes = {
        {"iVelmoW_uni_314", &makeWide<make_iVelmoW_uni_314>, stubLibrary("engine314"), "W", true, false, 1},
        {"iVelmoW_uni_313uni", &makeWide<make_iVelmoW_uni_313uni>, stubLibrary("engine313uni", "libvelmo.so"), "",
         false, false, 1},
        {"iVelmoW_uni_313asc", &makeWide<make_iVelmoW_uni_313asc>, stubLibrary("engine313asc", "libvelmo.so"), "",
         false, true, 0},
    };
    return classes;
}

inline const std::vector<NarrowClass>& narrowClasses() {
    using namespace velmoifc_2_21;
    const std::string narrow313 = stubLibrary("engine313asc", "libvelmo.so"),
                      wide313 = stubLibrary("engine313uni", "libvelmo.so"), current = stubLibrary("engine314");
    static const std::vector<NarrowClass> classes = {
        {"iVelmoA_CCP_313asc", &make_iVelmoA_CCP_313asc, narrow313, "", false, false, 0},
        {"iVelmoA_CCP_313uni", &make_iVelmoA_CCP_313uni, wide313, "", false, true, 1},
        {"iVelmoA_CCP_314", &make_iVelmoA_CCP_314, current, "A", true, false, 1},
        {"iVelmoA_UTF8_313asc", &make_iVelmoA_UTF8_313asc, narrow313, "", false, true, 0},
        {"iVelmoA_UTF8_313uni", &make_iVelmoA_UTF8_313uni, wide313, "", false, true, 1},
        {"iVelmoA_UTF8_314", &make_iVelmoA_UTF8_314, current, "W", true, true, 1},
    };
    return classes;
}

// Calls `visit` with the class of that name, wide or narrow.
template <class Visit>
void withInterfaceClass(const std::string& name, Visit&& visit) {
    for (const WideClass& c : wideClasses())
        if (name == c.name) return visit(c);
    for (const NarrowClass& c : narrowClasses())
        if (name == c.name) return visit(c);
    throw std::invalid_argument("no interface class " + name);
}

}  // namespace velmo_test
