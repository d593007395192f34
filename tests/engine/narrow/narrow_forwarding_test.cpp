// The six narrow interface classes against the recording engine stubs: every engine-reaching slot
// of every class on every kind of engine library, with the names each one looks up.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "lookup_counter.h"
#include "narrow_classes.h"
#include "slot_call.h"

namespace {

using namespace velmoifc_2_21;
using velmo_stub::Arg;
using velmo_stub::describe;
using velmo_stub::state;
using velmo_test::NarrowClass;
using velmo_test::StubEngine;
using velmo_test::takeLookups;
using C = char;
using Rec = VelmoStringRecordA;
using Val = VelmoValueRecordA;

constexpr int kPositions = 8;
constexpr int kRecordCapacity = 40;
constexpr const char* kRecordText = "rec";  // what a record carries in: 43 and 44 read it

// Arguments for one call: a distinct value per position, real buffers behind every pointer the
// engine or the interface may read. Ints are small: they are also the batch sizes of 41 and 44,
// and an int* is read as a count (2) and as type words (2, no text).
struct Samples {
    int ints[kPositions][4];
    double doubles[kPositions] = {};
    C buffers[kPositions][64] = {};
    C recordTexts[kPositions][kPositions][64] = {};
    Rec records[kPositions][kPositions];
    Val values[kPositions][kPositions] = {};
    const C* texts[kPositions] = {"text0", "text1", "text2", "text3", "text4", "text5", "text6", "text7"};

    Samples() {
        for (int i = 0; i < kPositions; ++i) {
            std::fill(std::begin(ints[i]), std::end(ints[i]), 2);
            for (int r = 0; r < kPositions; ++r) {
                std::strcpy(recordTexts[i][r], kRecordText);
                records[i][r] = {kRecordCapacity + i, recordTexts[i][r]};
            }
        }
    }

    template <class T>
    T at(int i) {
        if constexpr (std::is_same_v<T, int>) return 1 + i;
        else if constexpr (std::is_same_v<T, int*>) return ints[i];
        else if constexpr (std::is_same_v<T, double*>) return &doubles[i];
        else if constexpr (std::is_same_v<T, const C*>) return texts[i];
        else if constexpr (std::is_same_v<T, C*>) return buffers[i];
        else if constexpr (std::is_same_v<T, Rec*>) return records[i];
        else if constexpr (std::is_same_v<T, Val*>) return values[i];
        else return velmo_test::plainSample<T>(i);
    }
};

using SlotCase = velmo_test::SlotCaseOf<char, Samples>;
const std::vector<SlotCase> kSlotCases = velmo_test::slotCasesOf<char, Samples>();

// What the engine must have received for what the caller passed. A class that converts hands the
// engine texts and records of its own: texts must carry the same characters, a record passed in
// (slots 43, 44) carries its converted terminator in its length, a record out the caller's
// capacity; its message buffer (slot 77) is its own.
std::vector<Arg> engineArguments(const NarrowClass& c, const SlotCase& s, std::vector<Arg> passed) {
    if (!c.converts || !s.text) return passed;
    for (std::size_t i = 0; i < passed.size(); ++i) {
        Arg& arg = passed[i];
        if (s.slot == 77 && i == 1) arg = {};
        if (!arg.text && !arg.recordLength) continue;
        arg.raw = 0;
        if ((s.slot == 43 || s.slot == 44) && arg.recordLength)
            arg.recordLength = static_cast<int>(std::strlen(kRecordText)) + 2;
    }
    return passed;
}

class NarrowForwarding : public ::testing::Test {
protected:
    void SetUp() override {
        velmo_stub::reset();
        takeLookups();
    }
    void TearDown() override { velmo_stub::reset(); }
};

TEST_F(NarrowForwarding, EveryClassReachesEveryEngineFunctionByItsNameOnEveryKindOfLibrary) {
    for (const NarrowClass& c : velmo_test::narrowClasses()) {
        for (const StubEngine& stub : velmo_test::stubEnginesFor(c)) {
            // Forward and backward on fresh objects: an entry shared by mistake shows in either order.
            for (const bool backward : {false, true}) {
                auto engine = c(stub.path);
                const std::string companionPath = stub.path.substr(0, stub.path.rfind('/')) + "/libSignalHub.so";
                std::vector<const SlotCase*> order;
                for (const SlotCase& s : kSlotCases) order.push_back(&s);
                if (backward) std::reverse(order.begin(), order.end());

                std::set<std::string> resolved;
                for (const SlotCase* s : order) {
                    const std::string symbol = s->symbol(c.textSuffix);
                    const bool libraryThere = s->companion ? c.companion && stub.companion : stub.loads;
                    const bool found = s->companion ? libraryThere : stub.exports(s->text, c.textSuffix);
                    for (int call = 0; call < 2; ++call) {
                        SCOPED_TRACE(::testing::Message() << c.name << " on " << stub.path << ", slot " << s->slot
                                                          << (backward ? " backward" : "") << ", call " << call);
                        velmo_stub::reset();
                        state().result = velmo_test::kResult;
                        Samples samples;
                        if (!found) {
                            EXPECT_EQ(velmo_test::notFoundMessage([&] { s->run(*engine, samples); }), symbol + " not found.");
                            EXPECT_TRUE(state().calls.empty());
                            // A missing function is looked up again at every call, where there is a library.
                            EXPECT_EQ(takeLookups(),
                                      libraryThere ? std::vector<std::string>{symbol} : std::vector<std::string>{});
                            continue;
                        }
                        const velmo_test::Outcome outcome = s->run(*engine, samples);
                        ASSERT_EQ(state().calls.size(), 1u);
                        const auto& received = state().calls[0];
                        EXPECT_EQ(received.library, s->companion ? companionPath : stub.path);
                        EXPECT_EQ(received.symbol, symbol);
                        EXPECT_EQ(engineArguments(c, *s, received.args), engineArguments(c, *s, outcome.passed));
                        EXPECT_TRUE(outcome.resultArrived);
                        // Looked up once per object, by whichever slot reaches the function first.
                        const bool first = resolved.insert(symbol).second;
                        EXPECT_EQ(takeLookups(), first ? std::vector<std::string>{symbol} : std::vector<std::string>{});
                    }
                }
            }
        }
    }
}

TEST_F(NarrowForwarding, EngineFormIsTheClassConstantWithOrWithoutAnEngine) {
    for (const NarrowClass& c : velmo_test::narrowClasses()) {
        for (const std::string& path : {c.matchingEngine, std::string("/nonexistent/libvelmo3.so")}) {
            EXPECT_EQ(c(path)->UnderlyingVelmoIsUnicode(), c.unicodeEngine) << c.name << " on " << path;
        }
    }
}

}  // namespace
