// iVelmoW_uni_313uni against the 3.13 wide-text engine stub: the frame's sweep with plain names and
// no companion, and what the class does without an engine call.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Wide313Policies.h"
#include "slot_cases.h"

namespace {

using namespace velmo_test;

std::unique_ptr<Engine> make313uni(const char* path) { return std::unique_ptr<Engine>(make_iVelmoW_uni_313uni(path)); }

class Wide313uni : public ::testing::Test {
protected:
    void SetUp() override {
        velmo_stub::reset();
        takeLookups();
    }
    void TearDown() override { velmo_stub::reset(); }

    // A companion lies beside this engine: the class must not load it.
    const std::string enginePath = stubLibrary("engine313uni", "libvelmo.so");
};

TEST_F(Wide313uni, EverySlotReachesItsPlainNamedEngineFunctionAndNeverTheCompanion) {
    sweepEverySlot(make313uni, {enginePath, "", ""});
    for (const auto& event : state().events) EXPECT_EQ(event.find("libSignalHub"), std::string::npos) << event;
}

TEST_F(Wide313uni, EngineThatDidNotLoadFailsEverySlotWithItsPlainName) {
    everySlotFailsWithoutEngine(make313uni, "/nonexistent/engine.so", "");
    everySlotFailsWithoutEngine(make313uni, stubLibrary("engine314-broken"), "");
}

TEST_F(Wide313uni, AnyPathIsAcceptedAndTheCopiesAreTheWideOnes) {
    for (const char* path : {"/nonexistent/engine.so", "", static_cast<const char*>(nullptr)}) {
        auto engine = make313uni(path);
        EXPECT_EQ(engine->UnderlyingVelmoIsUnicode(), 1);
        EXPECT_EQ(notFoundMessage([&] { engine->DLLGetSignalHub(); }), "DLLGetSignalHub not found.");
        wchar_t destination[4] = {L'#', L'#', L'#', L'#'};
        EXPECT_EQ(engine->ConvertToVelmo(destination, 4, L"abcdef"), destination);
        EXPECT_EQ(std::wstring(destination, 4), std::wstring(L"abc\0", 4));
        EXPECT_EQ(engine->ConvertFromVelmo(destination, 3, L"xy"), destination);
        EXPECT_EQ(std::wstring(destination, 4), std::wstring(L"xy\0\0", 4));
        EXPECT_THROW(engine->ConvertToVelmo(static_cast<char*>(nullptr), 0, L""), std::runtime_error);
        EXPECT_THROW(engine->ConvertFromVelmo(destination, 4, "x"), std::runtime_error);
    }
    // The engine library goes with the object.
    velmo_stub::reset();
    make313uni(enginePath.c_str()).reset();
    EXPECT_EQ(state().events, (std::vector<std::string>{"load " + enginePath, "unload " + enginePath}));
}

}  // namespace
