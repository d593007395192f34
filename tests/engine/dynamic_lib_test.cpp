// DynamicLib: load, look up and release, observed through the stubs' load and unload records.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DynamicLib.h"
#include "lookup_counter.h"
#include "stub_fixture.h"

namespace {

using velmoifc_Common::DynamicLib;
using velmo_stub::state;
using velmo_test::stubLibrary;
using Events = std::vector<std::string>;

// Each test starts with an empty stub event log and an empty lookup record, so the expectations
// below see only the loads, unloads and symbol lookups that the test itself caused.
class DynamicLibTest : public ::testing::Test {
protected:
    void SetUp() override {
        velmo_stub::reset();
        velmo_test::takeLookups();
    }
    // narrow is the engine313asc stub under the file name libvelmo.so, and the last test finds its
    // plain VelmoAttributeName.
    const std::string lonely = stubLibrary("engine314-lonely");
    const std::string narrow = stubLibrary("engine313asc", "libvelmo.so");
};

TEST_F(DynamicLibTest, LibraryThatDoesNotLoadLeavesAnEmptyHandle) {
    // A null path and a missing file both leave the handle unloaded, and getSymbol on such a
    // handle answers null.
    for (const char* path : {static_cast<const char*>(nullptr), "/nonexistent/libvelmo3.so"}) {
        DynamicLib library(path);
        EXPECT_FALSE(library.isLoaded());
        EXPECT_EQ(library.getSymbol("VelmoAttributeType"), nullptr);
    }
    DynamicLib broken(stubLibrary("engine314-broken").c_str());
    EXPECT_FALSE(broken.isLoaded());
    // open on a handle that never loaded returns false for a missing file and for null alike.
    EXPECT_FALSE(broken.open("/nonexistent/libvelmo3.so"));
    EXPECT_FALSE(broken.open(nullptr));
    // Neither the failed loads nor the failed opens leave any load or unload record.
    EXPECT_TRUE(state().events.empty());
}

// The loader reads a null handle, and an empty path, as the whole program: every global library.
TEST_F(DynamicLibTest, EmptyHandleFindsNothingEvenWhenAnotherLibraryHasIt) {
    DynamicLib engine(lonely.c_str());
    ASSERT_NE(engine.getSymbol("VelmoAttributeType"), nullptr);
    // lonely stays loaded, so its symbol is in the process. Clearing the lookup record here means
    // the final check sees only what the empty handles did.
    velmo_test::takeLookups();
    for (const char* path : {static_cast<const char*>(nullptr), ""}) {
        DynamicLib empty(path);
        EXPECT_FALSE(empty.isLoaded());
        EXPECT_EQ(empty.getSymbol("VelmoAttributeType"), nullptr);
        EXPECT_FALSE(empty.open(path));
        EXPECT_EQ(empty.getSymbol("VelmoAttributeType"), nullptr);
    }
    EXPECT_TRUE(velmo_test::takeLookups().empty());
}

TEST_F(DynamicLibTest, LooksUpOnlyWhatTheLibraryExports) {
    DynamicLib engine(lonely.c_str());
    EXPECT_NE(engine.getSymbol("VelmoAttributeNameW"), nullptr);
    EXPECT_EQ(engine.getSymbol("VelmoAttributeName"), nullptr);  // text functions only with a suffix
    EXPECT_EQ(engine.getSymbol("VelmoNoSuchFunction"), nullptr);
}

// Destruction and close each release the handle. A second close on a handle already released adds
// no second unload.
TEST_F(DynamicLibTest, ReleasesItsLibraryExactlyOnce) {
    {
        DynamicLib library(lonely.c_str());
        ASSERT_TRUE(library.isLoaded());
    }
    EXPECT_EQ(state().events, (Events{"load " + lonely, "unload " + lonely}));

    velmo_stub::reset();
    {
        DynamicLib library(lonely.c_str());
        library.close();
        EXPECT_FALSE(library.isLoaded());
        library.close();
    }
    EXPECT_EQ(state().events, (Events{"load " + lonely, "unload " + lonely}));
}

// The event order shows lonely unloaded before narrow is loaded. A failed open still releases
// narrow and leaves the handle empty.
TEST_F(DynamicLibTest, OpenOnALoadedHandleReleasesTheOldLibraryFirst) {
    DynamicLib library(lonely.c_str());
    EXPECT_TRUE(library.open(narrow.c_str()));
    EXPECT_TRUE(library.isLoaded());
    EXPECT_NE(library.getSymbol("VelmoAttributeName"), nullptr);  // the 3.13 engine's plain name
    EXPECT_FALSE(library.open("/nonexistent/libvelmo.so"));
    EXPECT_FALSE(library.isLoaded());
    EXPECT_EQ(state().events, (Events{"load " + lonely, "unload " + lonely, "load " + narrow, "unload " + narrow}));
}

}  // namespace
