// Making and releasing the narrow classes: paths, the companion beside the engine, and the order in
// which an object lets go of its converters and libraries.

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "narrow_classes.h"

namespace {

using namespace velmoifc_2_21;
using velmo_stub::state;
using velmo_test::kLatin1;
using velmo_test::Lang;
using velmo_test::NarrowClass;
using velmo_test::narrowClass;
using velmo_test::narrowClasses;
using velmo_test::stubLibrary;
using Engine = iVelmoT<char>;
using Events = std::vector<std::string>;

// Tests run on a fixture that clears the recording stub's state before and after each test, so
// every event list a test reads starts empty. The release test builds each narrow class on its
// matching engine and clears the log so that only releasing is recorded. It then destroys the
// object through its factory interface and compares the ordered events: converter closes, the
// companion library's unload for classes that have one, then the engine's unload. The path test
// runs every narrow class against three bad paths. Classes with a companion throw the row's text
// where one is given; the rest build an object that reports its unicode flag and refuses attribute
// storage. Either way, no library load is logged.
class NarrowLifecycle : public ::testing::Test {
protected:
    void SetUp() override { velmo_stub::reset(); }
    void TearDown() override { velmo_stub::reset(); }
};

TEST_F(NarrowLifecycle, ReleasesConvertersThenCompanionThenEngine) {
    struct Case {
        const char* name;
        Events closed;  // converters, engine-to-client first
    };
    const std::string latin1 = "ISO-8859-1";
    const std::vector<Case> cases = {
        {"iVelmoA_CCP_313asc", {}},
        {"iVelmoA_CCP_313uni", {"UTF32LE to " + latin1, latin1 + " to UTF32LE"}},
        {"iVelmoA_CCP_314", {"UTF32LE to " + latin1, latin1 + " to UTF32LE"}},
        {"iVelmoA_UTF8_313asc", {latin1 + " to UTF8", "UTF8 to " + latin1}},
        {"iVelmoA_UTF8_313uni", {"UTF32LE to UTF8", "UTF8 to UTF32LE"}},
        {"iVelmoA_UTF8_314", {"UTF32LE to UTF8", "UTF8 to UTF32LE"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NarrowClass& k = narrowClass(c.name);
        // The client charset is held while the object is made, so the converters it opens pair
        // with Latin-1 as the expected names assume.
        Lang setting(kLatin1);
        Engine* engine = k.make(k.matchingEngine.c_str());
        // Drops the construction's load and open events, so the log afterwards holds only what
        // Destroy releases.
        velmo_stub::reset();
        // Through the factory's side of the object, as the factory releases what it holds.
        dynamic_cast<iFactoryManage*>(engine)->Destroy();

        // For iVelmoA_CCP_313uni this is "iconv_close UTF32LE to ISO-8859-1", "iconv_close
        // ISO-8859-1 to UTF32LE", then "unload " and the engine path; iVelmoA_CCP_313asc closes no
        // converter at all.
        Events expected;
        for (const std::string& converter : c.closed) expected.push_back("iconv_close " + converter);
        if (k.companion) expected.push_back("unload " + stubLibrary("engine314", "libSignalHub.so"));
        expected.push_back("unload " + k.matchingEngine);
        EXPECT_EQ(state().events, expected);
    }
}

TEST_F(NarrowLifecycle, EnginePaths) {
    struct Case {
        const char* what;
        const char* path;
        std::string thrown314;  // what the 3.14 classes throw; the 3.13 classes make an object
    };
    const std::vector<Case> cases = {
        {"null path", nullptr, "engine library path is null"},
        {"file name without libvelmo", "/opt/libvelmo-3/lib/engine.so", "libvelmo not found"},
        {"no library there", "/nonexistent/libvelmo3.so", ""},
    };
    for (const NarrowClass& k : narrowClasses()) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << k.name << ": " << c.what);
            velmo_stub::reset();
            std::string thrown;
            try {
                // Owned here, so an object that is built is deleted at the end of the try block,
                // before the thrown text is compared.
                std::unique_ptr<Engine> engine(k.make(c.path));
                EXPECT_EQ(engine->UnderlyingVelmoIsUnicode(), k.unicodeEngine);
                int storage = 0;
                EXPECT_THROW(engine->VelmoAttributeStorage(1, &storage), MethodNotSupportedException);
            } catch (const std::logic_error& e) {
                thrown = e.what();
            } catch (const std::runtime_error& e) {
                thrown = e.what();
            }
            // Classes without a companion must build an object for every path, so nothing thrown
            // means an empty text.
            EXPECT_EQ(thrown, k.companion ? c.thrown314 : "");
            // No bad path may leave a library load in the log, whether construction threw or not.
            for (const std::string& event : state().events) EXPECT_FALSE(event.starts_with("load ")) << event;
        }
    }
}

}  // namespace
