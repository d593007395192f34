#pragma once
// The six narrow interface classes as the tests see them: how each is made and what it looks up,
// and the stub engines it can meet.

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "iVelmoA_CCP_313asc.h"
#include "stub_fixture.h"

namespace velmo_test {

using Narrow = velmoifc_2_21::iVelmoT<char>;

struct NarrowClass {
    const char* name;
    Narrow* (*make)(const char*);
    std::string matchingEngine;  // the stub engine it is meant for
    std::string textSuffix;      // appended to the name of every engine function with text forms
    bool companion;
    bool converts;  // text of the forwarding slots is converted
    int unicodeEngine;

    std::unique_ptr<Narrow> operator()(const std::string& enginePath) const {
        return std::unique_ptr<Narrow>(make(enginePath.c_str()));
    }
};

inline const std::vector<NarrowClass>& narrowClasses() {
    static const std::vector<NarrowClass> classes = {
        {"iVelmoA_CCP_313asc", &velmoifc_2_21::make_iVelmoA_CCP_313asc, stubLibrary("engine313asc", "libvelmo.so"), "",
         false, false, 0},
    };
    return classes;
}

// A stub engine: the names it exports text functions under, whether it exports the others, and
// whether the companion lies beside it.
struct StubEngine {
    std::string path;
    bool loads;
    std::set<std::string> textSuffixes;
    bool plain;
    bool companion;

    bool exports(bool text, const std::string& suffix) const {
        return text ? textSuffixes.contains(suffix) : plain;
    }
};

// The engines every class is tried against: its own, the current engine without one text form,
// a library that exports nothing, and a path where no library is.
inline std::vector<StubEngine> stubEnginesFor(const NarrowClass& c) {
    const std::set<std::string> both = {"W", "A"}, plainNames = {""};
    const StubEngine matching = c.matchingEngine == stubLibrary("engine314")
                                    ? StubEngine{c.matchingEngine, true, both, true, true}
                                    : StubEngine{c.matchingEngine, true, plainNames, true, false};
    return {
        matching,
        {stubLibrary("engine314-without-w"), true, {"A"}, true, false},
        {stubLibrary("engine314-without-a"), true, {"W"}, true, false},
        {stubLibrary("engine-empty"), true, {}, false, false},
        {"/nonexistent/libvelmo3.so", false, {}, false, false},
    };
}

}  // namespace velmo_test
