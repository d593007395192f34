#pragma once
// The six narrow interface classes as the tests see them: how each is made and what it looks up,
// and the stub engines it can meet.

#include <cstdlib>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "NarrowPolicies.h"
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

inline const NarrowClass& narrowClass(const std::string& name) {
    for (const NarrowClass& c : narrowClasses())
        if (name == c.name) return c;
    throw std::invalid_argument("no narrow class " + name);
}

// Sets "LANG" while it lives. The tests run in the C locale, whose name carries no charset, so the
// converters of an object made meanwhile take LANG's.
class Lang {
public:
    explicit Lang(const char* value) {
        if (const char* old = std::getenv("LANG")) saved = old;
        setenv("LANG", value, 1);
    }
    ~Lang() {
        if (saved) setenv("LANG", saved->c_str(), 1);
        else unsetenv("LANG");
    }
    Lang(const Lang&) = delete;
    Lang& operator=(const Lang&) = delete;

private:
    std::optional<std::string> saved;
};
inline constexpr const char* kLatin1 = "de_DE.ISO-8859-1";
inline constexpr const char* kUtf8 = "de_DE.UTF-8";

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
