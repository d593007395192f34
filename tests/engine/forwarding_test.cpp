// iVelmoW_uni_314 against the recording engine stubs: every engine-reaching slot, the lookup on
// first use, missing functions and the slots with behaviour of their own. The frame all interface
// classes share is proven here on the current generation.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "iVelmoW_uni_314.h"
#include "slot_cases.h"

namespace {

using namespace velmo_test;

// Stub state is cleared before and after each test, and the lookup record before it, so the call
// and lookup records start empty and nothing carries into the next test.
class Forwarding : public ::testing::Test {
protected:
    void SetUp() override {
        velmo_stub::reset();
        takeLookups();
    }
    void TearDown() override { velmo_stub::reset(); }

    const std::string enginePath = stubLibrary("engine314");
    // The companion is libSignalHub.so in the same stub folder as the engine.
    const std::string companionPath = stubLibrary("engine314", "libSignalHub.so");
};

TEST_F(Forwarding, EverySlotReachesItsEngineFunctionWithItsArgumentsInOrder) {
    // The sweep is given the engine path, the companion path and "W", the suffix this class's text
    // functions carry, as the VelmoValueSearchW and VelmoAPILastErrorW lookups below show.
    sweepEverySlot(make_shared_iVelmoW_uni_314, {enginePath, companionPath, "W"});
}

// operations.def is expanded once with every entry kind reduced to {slot, name}, so the list holds
// each operation whichever way it reaches the engine.
TEST_F(Forwarding, EveryOperationOfTheListHasACase) {
    struct Listed {
        int slot;
        const char* operation;
    };
    const std::vector<Listed> listed = {
#define VELMO_FWD(slot, name, text, result, params, args) {slot, #name},
#define VELMO_FWD_SHARED VELMO_FWD
#define VELMO_SPECIAL VELMO_FWD
#define VELMO_COMPANION(slot, name, result, params, args) {slot, #name},
#define VELMO_MANGLED(slot, name, symbol, result, params, args) {slot, #name},
#include "operations.def"
#undef VELMO_FWD
#undef VELMO_FWD_SHARED
#undef VELMO_SPECIAL
#undef VELMO_COMPANION
#undef VELMO_MANGLED
    };
    for (const Listed& op : listed) {
        const auto c = std::find_if(kSlotCases.begin(), kSlotCases.end(),
                                    [&](const SlotCase& c) { return c.slot == op.slot; });
        // Each listed slot needs a case, and that case must carry the same operation name.
        ASSERT_NE(c, kSlotCases.end()) << "no case for slot " << op.slot << " " << op.operation;
        EXPECT_STREQ(c->operation, op.operation) << "slot " << op.slot;
    }
    // Equal sizes keep kSlotCases from outgrowing the list, and 153 pins the list's own length.
    EXPECT_EQ(listed.size(), kSlotCases.size());
    EXPECT_EQ(listed.size(), 153u);
}

// Both a missing file and the broken stub must leave every slot failing with the name it would
// have looked up.
TEST_F(Forwarding, EngineThatDidNotLoadFailsEverySlotWithItsLookedUpName) {
    for (const std::string& path : {std::string("/nonexistent/libvelmo3.so"), stubLibrary("engine314-broken")})
        everySlotFailsWithoutEngine(make_shared_iVelmoW_uni_314, path, "W");
}

// The lacking stub exports none of these names. Each is called twice and each call records one
// fresh lookup, so a failed lookup is not remembered. Text functions use W names, both message
// lengths of VelmoAPILastError look up the same name, and the listener is found by its mangled C++
// symbol.
TEST_F(Forwarding, MissingFunctionIsLookedUpAgainAtEveryCall) {
    struct Case {
        const char* symbol;
        std::function<void(Engine&)> call;
    };
    int tuple[4] = {}, types[2] = {1, 2}, code = 0;
    Val value{};
    Rec text{0, nullptr};
    wchar_t message[256];
    const std::vector<Case> cases = {
        {"VelmoAttributeType", [&](Engine& e) { e.VelmoAttributeType(1, tuple); }},
        {"VelmoValueSearchW", [&](Engine& e) { e.VelmoValueSearch(1, tuple, &value); }},
        {"VelmoValueSearchW", [&](Engine& e) { e.VelmoValueSearch(1, tuple, &text); }},
        {"VelmoProcedureRunW", [&](Engine& e) { e.VelmoProcedureRun(1, 2, types, &value, tuple); }},
        {"VelmoAPILastErrorW", [&](Engine& e) { e.VelmoAPILastError(&code, message, -1); }},
        {"VelmoAPILastErrorW", [&](Engine& e) { e.VelmoAPILastError(&code, message, 256); }},
        {"_Z32velmo_install_DataChangeListenerP23VelmoDataChangeListener",
         [&](Engine& e) { e.velmo_install_DataChangeListener(nullptr); }},
    };
    auto engine = make_shared_iVelmoW_uni_314(stubLibrary("engine314-lacking").c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.symbol);
        for (int call = 0; call < 2; ++call) {
            EXPECT_EQ(notFoundMessage([&] { c.call(*engine); }), std::string(c.symbol) + " not found.");
            EXPECT_EQ(takeLookups(), std::vector<std::string>{c.symbol});
        }
    }
    // No failing call entered any engine function.
    EXPECT_TRUE(state().calls.empty());
    // The functions the build has still work beside the missing ones.
    EXPECT_EQ(engine->VelmoAttributeStorage(1, tuple), 1);
}

// The lonely stub has no companion library beside it. DLLGetSignalHub fails with no lookup at all,
// while VelmoGetSignalHub still reaches the engine and returns 1.
TEST_F(Forwarding, MissingCompanionFailsOnlyItsOwnSlot) {
    auto engine = make_shared_iVelmoW_uni_314(stubLibrary("engine314-lonely").c_str());
    EXPECT_EQ(notFoundMessage([&] { engine->DLLGetSignalHub(); }), "DLLGetSignalHub not found.");
    EXPECT_TRUE(takeLookups().empty()) << "no companion to look the name up in";
    EXPECT_TRUE(state().calls.empty()) << "the engine's own DLLGetSignalHub is not the companion's";
    EXPECT_EQ(engine->VelmoGetSignalHub(), 1);
}

// An interface class without a companion library, as the 3.13 classes are.
class WithoutCompanion final : public ForwardingInterface<Wide314Policy> {
public:
    // The null companion path is what leaves DLLGetSignalHub with nothing to look up in.
    explicit WithoutCompanion(const char* enginePath) : ForwardingInterface(enginePath, nullptr) {}
    // The conversions return null and are never called here; the test reaches only
    // DLLGetSignalHub.
    int UnderlyingVelmoIsUnicode() override { return 1; }
    wchar_t* ConvertToVelmo(wchar_t*, std::size_t, const wchar_t*) override { return nullptr; }
    char* ConvertToVelmo(char*, std::size_t, const wchar_t*) override { return nullptr; }
    wchar_t* ConvertFromVelmo(wchar_t*, std::size_t, const wchar_t*) override { return nullptr; }
    wchar_t* ConvertFromVelmo(wchar_t*, std::size_t, const char*) override { return nullptr; }
};

TEST_F(Forwarding, WithoutCompanionTheSignalHubIsNotFoundElsewhere) {
    WithoutCompanion engine(enginePath.c_str());  // this engine exports a DLLGetSignalHub of its own
    EXPECT_EQ(notFoundMessage([&] { engine.DLLGetSignalHub(); }), "DLLGetSignalHub not found.");
    EXPECT_TRUE(takeLookups().empty());
    EXPECT_TRUE(state().calls.empty());
}

// The caller's buffer starts as 5000 '#'. A row's copied characters come first, then nulsAfter
// terminators, then '#' beyond. With length 256 and 300 characters, 255 are copied plus one
// terminator. Ten characters give 10 plus 246 terminators, filling all 256. An unterminated
// 4096-character text in 5000 gives 4095 plus 905. Length 0, or any length below -1, leaves the
// buffer whole.
TEST_F(Forwarding, LastErrorCopiesABoundedTerminatedMessage) {
    struct Case {
        const char* what;
        int messageLength;
        std::u32string engineText;
        bool engineTerminates;
        std::size_t copied;     // characters of the engine text the caller gets
        std::size_t nulsAfter;  // terminators that follow them; the rest of the buffer is untouched
    };
    const std::u32string longText(300, U'x'), shortText(10, U'y'), fullText(4096, U'z');
    const std::vector<Case> cases = {
        {"-1: the engine writes into the caller's buffer", -1, U"direct", true, 6, 1},
        {"text longer than the buffer", 256, longText, true, 255, 1},
        {"short text: terminators up to the end", 256, shortText, true, 10, 246},
        {"engine writes no terminator", 256, shortText, false, 10, 246},
        {"engine fills its whole buffer, no terminator", 5000, fullText, false, 4095, 905},
        {"length 1: only the terminator", 1, shortText, true, 0, 1},
        {"length 0 copies nothing", 0, shortText, true, 0, 0},
        {"length below -1 copies nothing", -2, shortText, true, 0, 0},
    };
    auto engine = make_shared_iVelmoW_uni_314(enginePath.c_str());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [buffer, direct] = lastErrorInto(*engine, c.messageLength, c.engineText, c.engineTerminates);
        // Only length -1 lets the engine write into the caller's buffer directly.
        EXPECT_EQ(direct, c.messageLength == -1);

        std::vector<wchar_t> expected(5000, L'#');
        std::copy_n(c.engineText.begin(), c.copied, expected.begin());
        std::fill_n(expected.begin() + c.copied, c.nulsAfter, L'\0');
        EXPECT_EQ(buffer, expected);
    }
}

TEST_F(Forwarding, EngineFormAndTextCopies) {
    // A missing engine file suffices, because neither the engine form nor the copies call into the
    // engine.
    auto engine = make_shared_iVelmoW_uni_314("/nonexistent/libvelmo3.so");  // no engine call involved
    EXPECT_EQ(engine->UnderlyingVelmoIsUnicode(), 1);

    // The result is the destination only when the destination, the source and a nonzero capacity
    // are all present. Then at most capacity - 1 characters are copied and terminators fill up to
    // the capacity, so "abcdef" in 3 gives "ab\0" and "abc" in 6 gives "abc\0\0\0".
    struct Case {
        const char* what;
        bool destination;
        std::size_t capacity;
        const wchar_t* source;
        std::wstring stored;  // from the start of the destination; the rest stays untouched
    };
    const std::vector<Case> cases = {
        {"null destination", false, 8, L"abc", L""},
        {"null source", true, 8, nullptr, L""},
        {"capacity 0", true, 0, L"abc", L""},
        {"capacity 1 stores only the terminator", true, 1, L"abc", std::wstring(1, L'\0')},
        {"short source: terminators up to the capacity", true, 6, L"abc", std::wstring(L"abc\0\0\0", 6)},
        {"source of capacity - 1 characters", true, 4, L"abc", std::wstring(L"abc\0", 4)},
        {"long source is cut and terminated", true, 3, L"abcdef", std::wstring(L"ab\0", 3)},
    };
    using Copy = wchar_t* (Engine::*)(wchar_t*, std::size_t, const wchar_t*);
    // Both directions of the wide copy must behave alike on every row.
    for (const Copy copy : {static_cast<Copy>(&Engine::ConvertToVelmo), static_cast<Copy>(&Engine::ConvertFromVelmo)}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // Ten '#' show that nothing past the capacity is written.
            std::wstring buffer(10, L'#');
            wchar_t* destination = c.destination ? buffer.data() : nullptr;
            wchar_t* const result = ((*engine).*copy)(destination, c.capacity, c.source);
            const bool stores = c.destination && c.source && c.capacity > 0;
            EXPECT_EQ(result, stores ? buffer.data() : nullptr);
            EXPECT_EQ(buffer, c.stored + std::wstring(10 - c.stored.size(), L'#'));
        }
    }

    // The narrow copies do not match a wide engine, whatever the arguments.
    EXPECT_EQ(runtimeErrorOf([&] { engine->ConvertToVelmo(static_cast<char*>(nullptr), 0, nullptr); }),
              kMismatchedCopy);
    EXPECT_EQ(runtimeErrorOf([&] { engine->ConvertFromVelmo(nullptr, 0, static_cast<const char*>(nullptr)); }),
              kMismatchedCopy);
}

}  // namespace
