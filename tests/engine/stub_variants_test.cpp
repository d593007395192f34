// The stub variants export what the engines they stand for export, and take text in their unit
// type: the interface classes of every generation are tested against them.

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DynamicLib.h"
#include "stub_fixture.h"

namespace {

using velmoifc_Common::DynamicLib;
using velmo_stub::state;
using velmo_test::stubLibrary;

struct Function {
    bool text;
    std::string name;  // the plain name, or the mangled symbol
};
#define STUB_TEXT(slot, name, result, params, args) {true, #name},
#define STUB_SECOND(...)
#define STUB_PLAIN(slot, name, result, params, args) {false, #name},
#define STUB_HUB STUB_PLAIN
#define STUB_CPP(slot, name, symbol, result, params, args) {false, symbol},
const std::vector<Function> kFunctions = {
#include "stubs/engine_functions.def"
};
#undef STUB_TEXT
#undef STUB_SECOND
#undef STUB_PLAIN
#undef STUB_HUB
#undef STUB_CPP

TEST(StubVariants, ExportTheirGenerationsNames) {
    // The names a text function is exported under: W and A for the current generation (or one of
    // them), the plain name for the 3.13 generation, none for an empty library.
    struct Variant {
        std::string library;
        std::vector<std::string> textSuffixes;
        bool plain;  // exports the functions without text forms
        std::set<std::string> lacking;
    };
    const std::vector<std::string> both = {"W", "A"};
    const std::vector<Variant> variants = {
        {stubLibrary("engine314"), both, true, {}},
        {stubLibrary("engine314-lonely"), both, true, {}},
        {stubLibrary("engine314-lacking"), both, true,
         {"VelmoAttributeType", "VelmoValueSearchW", "VelmoProcedureRunW", "VelmoAPILastErrorW",
          "_Z32velmo_install_DataChangeListenerP23VelmoDataChangeListener"}},
        {stubLibrary("engine314-without-w"), {"A"}, true, {}},
        {stubLibrary("engine314-without-a"), {"W"}, true, {}},
        {stubLibrary("engine-empty"), {}, false, {}},
        {stubLibrary("engine313asc", "libvelmo.so"), {""}, true, {}},
        {stubLibrary("engine313uni", "libvelmo.so"), {""}, true, {}},
    };
    for (const Variant& v : variants) {
        DynamicLib library(v.library.c_str());
        ASSERT_TRUE(library.isLoaded()) << v.library;
        std::size_t exported = 0, expected = 0;
        for (const Function& f : kFunctions) {
            std::set<std::string> names;
            if (f.text)
                for (const std::string& suffix : v.textSuffixes) names.insert(f.name + suffix);
            else if (v.plain)
                names.insert(f.name);
            // Every name a variant could export it under, each checked for presence or absence.
            for (const char* suffix : {"", "W", "A"}) {
                if (!f.text && *suffix) continue;
                const std::string name = f.name + suffix;
                const bool found = library.getSymbol(name.c_str()) != nullptr;
                EXPECT_EQ(found, names.contains(name) && !v.lacking.contains(name)) << v.library << ": " << name;
                exported += found;
            }
            expected += names.size();
        }
        EXPECT_EQ(exported, expected - v.lacking.size()) << v.library;
    }
    EXPECT_EQ(kFunctions.size(), 146u);
    DynamicLib companion(stubLibrary("engine314", "libSignalHub.so").c_str());
    EXPECT_NE(companion.getSymbol("DLLGetSignalHub"), nullptr);
    EXPECT_EQ(companion.getSymbol("VelmoGetSignalHub"), nullptr);
}

template <class C>
std::u32string textReceived(const std::string& library, const char* symbol, const C* text) {
    DynamicLib engine(library.c_str());
    auto* rename = reinterpret_cast<int (*)(int, const C*)>(engine.getSymbol(symbol));
    if (!rename) return U"(not exported)";
    velmo_stub::reset();
    rename(7, text);
    return state().calls.at(0).args.at(1).text.value_or(U"(no text)");
}

TEST(StubVariants, TakeTextInTheirUnitType) {
    EXPECT_EQ(textReceived(stubLibrary("engine314"), "VelmoMeNodeRenameW", L"w\u00e9\U0001F600"), U"w\u00e9\U0001F600");
    EXPECT_EQ(textReceived(stubLibrary("engine314"), "VelmoMeNodeRenameA", "a\xc3\xa9"), U"a\u00c3\u00a9");
    EXPECT_EQ(textReceived(stubLibrary("engine313uni", "libvelmo.so"), "VelmoMeNodeRename", L"u\u00e9"), U"u\u00e9");
    EXPECT_EQ(textReceived(stubLibrary("engine313asc", "libvelmo.so"), "VelmoMeNodeRename", "n\xe9"), U"n\u00e9");
}

}  // namespace
