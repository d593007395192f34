// Probing the loader's default search path. The loader reads LD_LIBRARY_PATH once at start, so
// each scenario runs as its own ctest process with the path CMakeLists.txt gives it (first word of
// each test's name there).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "InterfaceFactory.h"
#include "lookup_counter.h"
#include "stub_fixture.h"

namespace {

using namespace velmoifc_2_21;
using velmo_stub::state;
using velmo_test::stubFolder;
using velmo_test::stubLibrary;
using Events = std::vector<std::string>;

// The library a call of slot 3 (engine) or slot 117 (companion) reaches.
std::string engineReached(iVelmoT<wchar_t>& engine) {
    // The stub record is reset first, so calls.at(0) is this attribute-type query and its library
    // shows where slot 3 resolved. at(0) throws std::out_of_range if no stub was reached.
    velmo_stub::reset();
    int type = 0;
    engine.VelmoAttributeType(1, &type);
    return state().calls.at(0).library;
}
// Works the same way for the companion slot, which takes no arguments.
std::string companionReached(iVelmoT<wchar_t>& engine) {
    velmo_stub::reset();
    engine.DLLGetSignalHub();
    return state().calls.at(0).library;
}

// The folder is matched with a trailing "/", so a sibling folder whose name only starts the same
// (engine314 against engine314-lonely) does not count as probed.
bool mentions(const Events& events, const std::string& folder) {
    return std::any_of(events.begin(), events.end(),
                       [&](const std::string& e) { return e.find(folder + "/") != std::string::npos; });
}

struct Probe {
    EngineLibraryKind kind;
    std::string path;
};
// probeEngineLibrary fills `path` as an out-parameter; it is bundled with the returned kind so one
// expectation can check both.
Probe probe(bool searchDefaultPathFirst, const char* folder) {
    std::string path;
    const EngineLibraryKind kind = InterfaceFactory::instance().probeEngineLibrary(searchDefaultPathFirst, folder, path);
    return {kind, path};
}
// EXPECT rather than ASSERT, so a wrong kind and a wrong path are both reported.
void expectProbe(const Probe& got, EngineLibraryKind kind, const std::string& path) {
    EXPECT_EQ(got.kind, kind);
    EXPECT_EQ(got.path, path);
}

// LD_LIBRARY_PATH: engine314
TEST(Probe, DefaultSearchPathWinsOverTheFolder) {
    const std::string lonely = stubFolder("engine314-lonely");
    // With engine314 on LD_LIBRARY_PATH the bare name libvelmo3.so loads first, so the reported
    // path is the bare name and not a file in the folder.
    expectProbe(probe(true, lonely.c_str()), Engine314, "libvelmo3.so");
    auto engine = createSharedWideInterface(true, lonely.c_str());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engineReached(*engine), stubLibrary("engine314"));
    EXPECT_EQ(companionReached(*engine), stubLibrary("engine314", "libSignalHub.so"));
    EXPECT_FALSE(mentions(state().events, lonely)) << "the folder is never probed";
}

// LD_LIBRARY_PATH: engine314
TEST(Probe, WithoutDefaultFirstOnlyTheFolderIsProbed) {
    const std::string lonely = stubFolder("engine314-lonely");
    // The reset empties the event list, so the comparison below sees only what this probe did.
    velmo_stub::reset();
    expectProbe(probe(false, lonely.c_str()), Engine314, lonely + "/libvelmo3.so");
    // Probing loads the candidate and unloads it again; with the default path not searched first,
    // only the folder's file is touched.
    EXPECT_EQ(state().events, (Events{"load " + lonely + "/libvelmo3.so", "unload " + lonely + "/libvelmo3.so"}));
    auto engine = createSharedWideInterface(false, lonely.c_str());
    ASSERT_NE(engine, nullptr);
    // The folder's library answers, not the engine314 library that is on the default path.
    EXPECT_EQ(engineReached(*engine), stubLibrary("engine314-lonely"));
    // A null folder means the bare names, so the default search path.
    expectProbe(probe(false, nullptr), Engine314, "libvelmo3.so");
}

// LD_LIBRARY_PATH: none
TEST(Probe, FolderIsTheFallback) {
    const std::string folder = stubFolder("engine314");
    // Without LD_LIBRARY_PATH the bare name fails, so the probe falls back to the folder and
    // reports the full file path.
    expectProbe(probe(true, folder.c_str()), Engine314, folder + "/libvelmo3.so");
    auto engine = createSharedWideInterface(true, folder.c_str());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engineReached(*engine), stubLibrary("engine314"));
    EXPECT_EQ(companionReached(*engine), stubLibrary("engine314", "libSignalHub.so"));
}

// LD_LIBRARY_PATH: none
TEST(Probe, NothingFoundGivesNoInterface) {
    // Even when nothing is found, the path names a candidate: the bare libvelmo.so, or that name
    // under the given folder.
    expectProbe(probe(true, nullptr), EngineNotFound, "libvelmo.so");
    expectProbe(probe(false, nullptr), EngineNotFound, "libvelmo.so");
    expectProbe(probe(true, "/nonexistent"), EngineNotFound, "/nonexistent/libvelmo.so");
    EXPECT_EQ(createSharedWideInterface(true, nullptr), nullptr);
    EXPECT_EQ(createSharedWideInterface(true, "/nonexistent"), nullptr);
    // An empty result means the loader found no file for the name.
    EXPECT_EQ(loadedLibraryFile("libvelmo.so"), "");
}

// LD_LIBRARY_PATH: none
TEST(Probe, OnlyA313EngineInTheFolderGivesNoInterface) {
    const std::string folder = stubFolder("engine313asc");
    // A folder holding only libvelmo.so is identified as Engine313asc, but the wide interface is
    // not built for that kind.
    expectProbe(probe(true, folder.c_str()), Engine313asc, folder + "/libvelmo.so");
    EXPECT_EQ(createSharedWideInterface(true, folder.c_str()), nullptr);
    EXPECT_EQ(loadedLibraryFile(folder + "/libvelmo.so"), folder + "/libvelmo.so");
}

// LD_LIBRARY_PATH: engine313asc
TEST(Probe, OnlyA313EngineOnTheDefaultPathGivesNoInterface) {
    // The default path wins here as well: the 3.13 engine found by the bare name decides the kind,
    // and no interface is made although the folder holds a 3.14 engine.
    expectProbe(probe(true, stubFolder("engine314").c_str()), Engine313asc, "libvelmo.so");
    EXPECT_EQ(createSharedWideInterface(true, stubFolder("engine314").c_str()), nullptr);
    // Messages name the file the loader found for the bare name.
    EXPECT_EQ(loadedLibraryFile("libvelmo.so"), stubLibrary("engine313asc", "libvelmo.so"));
}

// LD_LIBRARY_PATH: engine314-broken
TEST(Probe, BrokenBuildFallsThrough) {
    const std::string folder = stubFolder("engine314");
    // The broken build on LD_LIBRARY_PATH is passed over, and the probe reports the folder's file.
    expectProbe(probe(true, folder.c_str()), Engine314, folder + "/libvelmo3.so");
    auto engine = createSharedWideInterface(true, folder.c_str());
    ASSERT_NE(engine, nullptr);
    EXPECT_EQ(engineReached(*engine), stubLibrary("engine314"));
    const std::string broken = stubFolder("engine314-broken");
    // Given only the broken folder, nothing usable remains, so there is no interface.
    EXPECT_EQ(createSharedWideInterface(true, broken.c_str()), nullptr);
}

// LD_LIBRARY_PATH: engine314
TEST(Probe, EveryCallMakesANewInterfaceThatResolvesAgain) {
    auto first = createSharedWideInterface(true, nullptr);
    auto second = createSharedWideInterface(true, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(first, second);
    // Draining the lookup counter here means the comparison below sees only the lookups of the two
    // slot calls.
    velmo_test::takeLookups();
    engineReached(*first);
    engineReached(*second);
    // One lookup per object: the second interface does not reuse a function the first one
    // resolved.
    EXPECT_EQ(velmo_test::takeLookups(), (Events{"VelmoAttributeType", "VelmoAttributeType"}));
}

// LD_LIBRARY_PATH: engine314 (the engine found under its bare name), and none (found in the folder)
TEST(Probe, DestructionClosesTheCompanionBeforeTheEngine) {
    auto engine = createSharedWideInterface(true, stubFolder("engine314").c_str());
    ASSERT_NE(engine, nullptr);
    // The reset clears the load events from construction, leaving only the unloads caused by
    // destruction.
    velmo_stub::reset();
    engine.reset();
    EXPECT_EQ(state().events, (Events{"unload " + stubLibrary("engine314", "libSignalHub.so"),
                                      "unload " + stubLibrary("engine314")}));
}

}  // namespace
