// The companion path, interface construction on awkward paths and folder probing. Everything here
// names its folders; what depends on the loader's default search path runs in probe_scenarios.cpp.

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <typeindex>
#include <vector>

#include "InterfaceFactory.h"
#include "NarrowPolicies.h"
#include "Wide313Policies.h"
#include "iVelmoW_uni_314.h"
#include "stub_fixture.h"

namespace {

using namespace velmoifc_2_21;
using velmo_stub::state;
using velmo_test::stubFolder;
using velmo_test::stubLibrary;
using velmo_test::Seen;
using velmo_test::seen;

// Only the part of the file name from libvelmo to its end becomes libSignalHub.so. A directory
// holding libvelmo, as in /opt/libvelmo-3, stays as it is, and so does a prefix such as my-, which
// gives my-libSignalHub.so.
TEST(SignalHubLibraryPath, ReplacesTheEngineFileNameFromItsLibvelmo) {
    struct Case {
        std::string engine, companion;
    };
    const std::vector<Case> cases = {
        {"/opt/libvelmo-3/lib/libvelmo3.so", "/opt/libvelmo-3/lib/libSignalHub.so"},
        {"/opt/velmo/lib/libvelmo.so", "/opt/velmo/lib/libSignalHub.so"},
        {"libvelmo3.so", "libSignalHub.so"},
        {"libvelmo.so", "libSignalHub.so"},
        {"lib//libvelmo3.so", "lib//libSignalHub.so"},
        {"/opt/x/my-libvelmo3.so", "/opt/x/my-libSignalHub.so"},
        {"libvelmo", "libSignalHub.so"},
    };
    for (const Case& c : cases) EXPECT_EQ(signalHubLibraryPath(c.engine), c.companion) << c.engine;
}

// Each path lacks libvelmo in its file name. "/opt/libvelmo/" has an empty file name,
// "/opt/libvelm/o3.so" splits the word over a slash, and LIBVELMO3.so shows that the match is
// case-sensitive.
TEST(SignalHubLibraryPath, FileNameWithoutLibvelmoThrows) {
    for (const std::string engine : {"", "/", "engine.so", "/opt/libvelmo-3/lib/engine.so", "/opt/libvelmo/",
                                     "/opt/libvelm/o3.so", "LIBVELMO3.so"}) {
        try {
            signalHubLibraryPath(engine);
            ADD_FAILURE() << engine << ": no exception";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), "libvelmo not found") << engine;
        }
    }
}

// Construction never crashes: it throws what it documents, or makes an object whose slots throw.
TEST(WideInterfaceConstruction, AwkwardPaths) {
    struct Case {
        const char* what;
        const char* path;
        std::string thrown;  // "" when an object results
    };
    const std::string broken = stubLibrary("engine314-broken");
    // A file that loads but whose name lacks libvelmo still throws, because no companion path can
    // be derived from it.
    const std::string companionAsEngine = stubLibrary("engine314", "libSignalHub.so");
    // Only bad names throw. A missing folder or a library that fails to load still yields an
    // object.
    const std::vector<Case> cases = {
        {"null path", nullptr, "engine library path is null"},
        {"empty path", "", "libvelmo not found"},
        {"loadable library whose name lacks libvelmo", companionAsEngine.c_str(), "libvelmo not found"},
        {"folder that does not exist", "/nonexistent/libvelmo3.so", ""},
        {"library that fails to load", broken.c_str(), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velmo_stub::reset();
        std::shared_ptr<iVelmoT<wchar_t>> engine;
        std::string thrown;
        try {
            engine = make_shared_iVelmoW_uni_314(c.path);
        } catch (const std::exception& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, c.thrown);
        int storage = 0;
        if (engine) {
            // An object whose engine never loaded throws MethodNotSupportedException from a slot
            // rather than crashing.
            EXPECT_THROW(engine->VelmoAttributeStorage(1, &storage), MethodNotSupportedException);
        }
        // Dropping the object first lets its destructor release what it loaded before the loads
        // and unloads are counted.
        engine.reset();
        // Whatever was opened is closed again.
        EXPECT_EQ(std::count_if(state().events.begin(), state().events.end(),
                                [](const std::string& e) { return e.starts_with("load "); }),
                  std::count_if(state().events.begin(), state().events.end(),
                                [](const std::string& e) { return e.starts_with("unload "); }));
    }
}

TEST(WideInterfaceConstruction, PlainlyAllocatedObjectGoesThroughDestroy) {
    velmo_stub::reset();
    const std::string engine = stubLibrary("engine314");
    // make_iVelmoW_uni_314 returns a bare iFactoryManage pointer. Destroy is what releases it, and
    // the engine library's unload is the last event it logs.
    iFactoryManage* made = make_iVelmoW_uni_314(engine.c_str());  // as the factory keeps it
    ASSERT_NE(made, nullptr);
    made->Destroy();
    EXPECT_EQ(state().events.back(), "unload " + engine);
}

// probeFolder writes the path it tried over whatever path held. It joins folder and file name with
// a slash even when the folder already ends in one, so current + "/" gives "//" and "" gives
// "/libvelmo.so".
TEST(ProbeFolder, FindsTheGenerationAndKeepsThePathItTried) {
    struct Case {
        std::string folder;
        EngineLibraryKind kind;
        std::string path;
    };
    const std::string current = stubFolder("engine314"), narrow = stubFolder("engine313asc"),
                      broken = stubFolder("engine314-broken");
    // A folder with a 3.14 engine yields libvelmo3.so and a 3.13 one yields libvelmo.so. A failed
    // probe reports a path ending in libvelmo.so.
    const std::vector<Case> cases = {
        {current, Engine314, current + "/libvelmo3.so"},
        {current + "/", Engine314, current + "//libvelmo3.so"},
        {narrow, Engine313asc, narrow + "/libvelmo.so"},
        {broken, EngineNotFound, broken + "/libvelmo.so"},
        {"/nonexistent", EngineNotFound, "/nonexistent/libvelmo.so"},
        {"", EngineNotFound, "/libvelmo.so"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        velmo_stub::reset();
        std::string path = "left over";
        EXPECT_EQ(InterfaceFactory::instance().probeFolder(c.folder.c_str(), path), c.kind);
        EXPECT_EQ(path, c.path);
        // A probe leaves nothing loaded.
        if (c.kind != EngineNotFound)
            EXPECT_EQ(state().events, (std::vector<std::string>{"load " + c.path, "unload " + c.path}));
        else
            EXPECT_TRUE(state().events.empty());
    }
}

// Only the two 3.14 stub folders give an interface. The 313asc folder holds a loadable engine, yet
// the shared wide entry still returns null for it.
TEST(CreateSharedWideInterface, OnlyACurrentEngineInTheFolderGivesAnInterface) {
    struct Case {
        std::string folder;
        bool made;
    };
    const std::vector<Case> cases = {
        {stubFolder("engine314"), true},       {stubFolder("engine314-lonely"), true},
        {stubFolder("engine313asc"), false},   {stubFolder("engine314-broken"), false},
        {"/nonexistent", false},               {"", false},
    };
    for (const Case& c : cases) {
        auto engine = createSharedWideInterface(false, c.folder.c_str());
        EXPECT_EQ(engine != nullptr, c.made) << c.folder;
        if (engine) {
            // The wide class reports 1 whichever 3.14 stub it sits on.
            EXPECT_EQ(engine->UnderlyingVelmoIsUnicode(), 1);
        }
    }
}

// One row of the table of makers: what each engine kind makes, on which library.
struct KindCase {
    EngineLibraryKind kind;
    std::string library;
    std::type_index type;
    std::string slot2;  // the name its slot 2 looks up
};
// For each row, the helper makes the object and compares its class, library and slot 2 name. It
// then releases the object through Destroy and checks that EngineNotFound with the same library
// makes nothing.
template <class CharT>
void expectRow(iVelmoT<CharT>* (*make)(EngineLibraryKind, const char*), const std::vector<KindCase>& cases) {
    for (const KindCase& c : cases) {
        SCOPED_TRACE(c.kind);
        iVelmoT<CharT>* engine = make(c.kind, c.library.c_str());
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(seen(*engine), (Seen{c.type, c.library, c.slot2}));
        // Made with plain new for the factory, which releases it through its second base.
        velmo_stub::reset();
        dynamic_cast<iFactoryManage&>(*engine).Destroy();
        EXPECT_EQ(state().events.back(), "unload " + c.library);
        // EngineNotFound gives null even though the library path loads.
        EXPECT_EQ(make(EngineNotFound, c.library.c_str()), nullptr);
    }
}

// Family x engine kind, the kind no probe yields included.
TEST(FamilyMakers, EachFamilyAndKindMakesItsClass) {
    // Both 3.13 stubs are named libvelmo.so, while the 3.14 stub is named by its folder alone.
    const std::string current = stubLibrary("engine314"), narrow313 = stubLibrary("engine313asc", "libvelmo.so"),
                      wide313 = stubLibrary("engine313uni", "libvelmo.so");
    {
        SCOPED_TRACE("wide");
        // On 3.14, the wide and UTF-8 classes look up VelmoAttributeNameW and the code page class
        // looks up VelmoAttributeNameA. Every 3.13 class looks up the plain VelmoAttributeName.
        expectRow(makeWideInterface, {
                                         {Engine314, current, typeid(iVelmoW_uni_314), "VelmoAttributeNameW"},
                                         {Engine313asc, narrow313, typeid(iVelmoW_uni_313asc), "VelmoAttributeName"},
                                         {Engine313uni, wide313, typeid(iVelmoW_uni_313uni), "VelmoAttributeName"},
                                     });
    }
    {
        SCOPED_TRACE("UTF-8");
        expectRow(makeUtf8Interface, {
                                         {Engine314, current, typeid(iVelmoA_UTF8_314), "VelmoAttributeNameW"},
                                         {Engine313asc, narrow313, typeid(iVelmoA_UTF8_313asc), "VelmoAttributeName"},
                                         {Engine313uni, wide313, typeid(iVelmoA_UTF8_313uni), "VelmoAttributeName"},
                                     });
    }
    {
        SCOPED_TRACE("code page");
        expectRow(makeCcpInterface, {
                                        {Engine314, current, typeid(iVelmoA_CCP_314), "VelmoAttributeNameA"},
                                        {Engine313asc, narrow313, typeid(iVelmoA_CCP_313asc), "VelmoAttributeName"},
                                        {Engine313uni, wide313, typeid(iVelmoA_CCP_313uni), "VelmoAttributeName"},
                                    });
    }
}

}  // namespace
