#pragma once
// The six narrow interface classes by name (their rows are in interface_classes.h), and the stub
// engines they can meet.

#include <cstdlib>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "interface_classes.h"

namespace velmo_test {

using Narrow = velmoifc_2_21::iVelmoT<char>;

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
