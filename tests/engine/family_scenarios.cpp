// The factory's family entries. Each family keeps its object until the process exits, so every
// scenario runs as its own ctest process with the LD_LIBRARY_PATH CMakeLists.txt gives it (the last
// word of each test's name there).

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "InterfaceFactory.h"
#include "NarrowPolicies.h"
#include "Wide313Policies.h"
#include "iVelmoW_uni_314.h"
#include "stub_fixture.h"

namespace {

using namespace velmoifc_2_21;
using velmo_stub::state;
using velmo_test::Seen;
using velmo_test::seen;
using velmo_test::stubFolder;
using velmo_test::stubLibrary;
using Events = std::vector<std::string>;

// Runs `check(family, entry)` for each family entry, in the order code page, UTF-8, wide.
template <class Check>
void forEachFamily(Check check) {
    check("code page", &createCcpInterface);
    check("UTF-8", &createUtf8Interface);
    check("wide", &createWideInterface);
}

// One row per family: the class it makes and the name its slot 2 looks up, for one engine kind.
struct FamilyClass {
    std::string family;
    std::type_index type;
    std::string slot2;
};

// Every family entry, given `folder`, makes the class its row names over the library it found.
void expectClasses(bool searchDefaultPathFirst, const std::string& folder, const std::string& library,
                   const std::vector<FamilyClass>& rows) {
    std::size_t row = 0;
    forEachFamily([&](const std::string& family, auto entry) {
        SCOPED_TRACE(family);
        ASSERT_LT(row, rows.size());
        const FamilyClass& expected = rows[row++];
        ASSERT_EQ(expected.family, family);
        auto* engine = entry(searchDefaultPathFirst, folder.c_str());
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(seen(*engine), (Seen{expected.type, library, expected.slot2}));
    });
    EXPECT_EQ(row, rows.size());
}

// LD_LIBRARY_PATH: none (found in the folder), and engine314 (found under its bare name first)
TEST(Family, EachFamilyGetsItsClassForACurrentEngine) {
    expectClasses(true, stubFolder("engine314"), stubLibrary("engine314"),
                  {
                      {"code page", typeid(iVelmoA_CCP_314), "VelmoAttributeNameA"},
                      {"UTF-8", typeid(iVelmoA_UTF8_314), "VelmoAttributeNameW"},
                      {"wide", typeid(iVelmoW_uni_314), "VelmoAttributeNameW"},
                  });
}

// LD_LIBRARY_PATH: none (found in the folder), and engine313asc (found under its bare name first)
TEST(Family, EachFamilyGetsItsClassForA313Engine) {
    expectClasses(true, stubFolder("engine313asc"), stubLibrary("engine313asc", "libvelmo.so"),
                  {
                      {"code page", typeid(iVelmoA_CCP_313asc), "VelmoAttributeName"},
                      {"UTF-8", typeid(iVelmoA_UTF8_313asc), "VelmoAttributeName"},
                      {"wide", typeid(iVelmoW_uni_313asc), "VelmoAttributeName"},
                  });
}

// LD_LIBRARY_PATH: none
TEST(Family, LaterCallsHandOutTheKeptObject) {
    const std::string current = stubFolder("engine314"), older = stubFolder("engine313asc");
    forEachFamily([&](const std::string& family, auto entry) {
        SCOPED_TRACE(family);
        auto* first = entry(false, current.c_str());
        ASSERT_NE(first, nullptr);
        velmo_stub::reset();
        // Another folder, another flag, no folder, a folder without an engine: no probe at all.
        EXPECT_EQ(entry(false, current.c_str()), first);
        EXPECT_EQ(entry(true, older.c_str()), first);
        EXPECT_EQ(entry(false, nullptr), first);
        EXPECT_EQ(entry(true, "/nonexistent"), first);
        EXPECT_TRUE(state().events.empty());
        EXPECT_EQ(seen(*first).library, stubLibrary("engine314"));
    });
}

// LD_LIBRARY_PATH: none
TEST(Family, NothingFoundKeepsNothingUntilAnEngineIsFound) {
    const std::string current = stubFolder("engine314");
    forEachFamily([&](const std::string& family, auto entry) {
        SCOPED_TRACE(family);
        EXPECT_EQ(entry(true, nullptr), nullptr);
        EXPECT_EQ(entry(true, "/nonexistent"), nullptr);
        EXPECT_EQ(entry(false, stubFolder("engine314-broken").c_str()), nullptr);
        // Nothing was kept, so this call probes again and finds one.
        auto* found = entry(true, current.c_str());
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(seen(*found).library, stubLibrary("engine314"));
        EXPECT_EQ(entry(true, "/nonexistent"), found);
    });
}

// LD_LIBRARY_PATH: none
TEST(Family, WideFamilyIsNotTheSharedInterface) {
    const std::string current = stubFolder("engine314");
    auto shared = createSharedWideInterface(true, current.c_str());
    iVelmoT<wchar_t>* kept = createWideInterface(true, current.c_str());
    ASSERT_NE(shared, nullptr);
    ASSERT_NE(kept, nullptr);
    EXPECT_NE(shared.get(), kept);
    EXPECT_EQ(typeid(*shared), typeid(iVelmoW_uni_314));
    EXPECT_EQ(typeid(*kept), typeid(iVelmoW_uni_314));
    // Neither road reads the other's objects: the shared entry still makes a new one, and dropping
    // it leaves the kept one working.
    auto another = createSharedWideInterface(true, current.c_str());
    EXPECT_NE(another, shared);
    shared.reset();
    another.reset();
    EXPECT_EQ(createWideInterface(false, nullptr), kept);
    EXPECT_EQ(seen(*kept).library, stubLibrary("engine314"));
}

// Armed by the exit scenario. Registered before main, so it runs after the destructor of the
// factory (made later, in the test) has released the kept objects; the log is made first, so it
// outlives the check.
std::optional<Events> expectedAtExit;
const bool exitCheckRegistered = [] {
    state();
    return std::atexit(+[] {
        if (!expectedAtExit || state().events == *expectedAtExit) return;
        std::fprintf(stderr, "Libraries unloaded at exit:\n");
        for (const std::string& event : state().events) std::fprintf(stderr, "  %s\n", event.c_str());
        std::fprintf(stderr, "expected:\n");
        for (const std::string& event : *expectedAtExit) std::fprintf(stderr, "  %s\n", event.c_str());
        std::_Exit(1);
    }) == 0;
}();

// LD_LIBRARY_PATH: none
TEST(Family, ExitReleasesCodePageThenUtf8ThenWideOnce) {
    ASSERT_TRUE(exitCheckRegistered);
    // Each family on a library of its own, so the log tells whose libraries went.
    ASSERT_NE(createWideInterface(false, stubFolder("engine314").c_str()), nullptr);
    ASSERT_NE(createUtf8Interface(false, stubFolder("engine314-lonely").c_str()), nullptr);
    ASSERT_NE(createCcpInterface(false, stubFolder("engine313asc").c_str()), nullptr);
    // Made and dropped by the shared entry: gone before exit, and not again at exit.
    auto shared = createSharedWideInterface(false, stubFolder("engine314-lacking").c_str());
    ASSERT_NE(shared, nullptr);
    shared.reset();
    velmo_stub::reset();
    expectedAtExit = Events{
        "unload " + stubLibrary("engine313asc", "libvelmo.so"),
        "unload " + stubLibrary("engine314-lonely"),
        "unload " + stubLibrary("engine314", "libSignalHub.so"),
        "unload " + stubLibrary("engine314"),
    };
}

}  // namespace
