#pragma once
// The slot cases of the wide contract (slot_call.h) with their sample arguments, and the sweeps
// every wide interface class goes through.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "iVelmo.h"
#include "lookup_counter.h"
#include "slot_call.h"
#include "stub_fixture.h"

namespace velmo_test {

using namespace velmoifc_2_21;
using velmo_stub::Arg;
using velmo_stub::Call;
using velmo_stub::describe;
using velmo_stub::state;
using Engine = iVelmoT<wchar_t>;

// The types the stubs' function list names, as the wide client sees them.
using C = wchar_t;
using Rec = VelmoStringRecord;
using Val = VelmoValueRecord;
using Listener = VelmoDataChangeListener;

// Arguments for one call: a distinct value per position, real buffers behind every pointer the
// engine or the interface may read.
struct Samples {
    static constexpr int kPositions = 8;
    int ints[kPositions][4];
    double doubles[kPositions] = {};
    C buffers[kPositions][64] = {};
    C recordTexts[kPositions][64] = {};
    Rec records[kPositions];
    Val values[kPositions] = {};
    std::wstring wideTexts[kPositions];
    const C* wide[kPositions];
    const char* narrow[kPositions] = {"name0", "name1", "name2", "name3", "name4", "name5", "name6", "name7"};

    // Text arguments are the stem followed by their position.
    explicit Samples(const std::wstring& stem = L"text") {
        for (int i = 0; i < kPositions; ++i) {
            wideTexts[i] = stem + std::to_wstring(i);
            wide[i] = wideTexts[i].c_str();
            std::fill(std::begin(ints[i]), std::end(ints[i]), 0x11);  // no string type word
            records[i] = {40 + i, recordTexts[i]};
        }
    }

    template <class T>
    T at(int i) {
        if constexpr (std::is_same_v<T, int*>) return ints[i];
        else if constexpr (std::is_same_v<T, double*>) return &doubles[i];
        else if constexpr (std::is_same_v<T, const C*>) return wide[i];
        else if constexpr (std::is_same_v<T, const char*>) return narrow[i];
        else if constexpr (std::is_same_v<T, C*>) return buffers[i];
        else if constexpr (std::is_same_v<T, Rec*>) return &records[i];
        else if constexpr (std::is_same_v<T, Val*>) return &values[i];
        else return plainSample<T>(i);
    }
};

using SlotCase = SlotCaseOf<wchar_t, Samples>;
inline const std::vector<SlotCase> kSlotCases = slotCasesOf<wchar_t, Samples>();

// One call of the last-error slot into a buffer of 5000 '#', the engine answering status 7, code
// 124 and `text`. Returns the buffer and whether the engine wrote into it directly.
inline std::pair<std::vector<wchar_t>, bool> lastErrorInto(Engine& engine, int messageLength,
                                                           const std::u32string& text, bool terminated) {
    velmo_stub::reset();
    state().result = 7;
    state().outInt = 124;
    state().reply = text;
    state().terminateReply = terminated;
    std::vector<wchar_t> buffer(5000, L'#');
    int code = 0;
    EXPECT_EQ(engine.VelmoAPILastError(&code, buffer.data(), messageLength), 7);
    EXPECT_EQ(code, 124);
    EXPECT_EQ(state().calls.size(), 1u);
    EXPECT_EQ(state().calls.at(0).args.at(0), describe(&code));
    return {buffer, state().calls.at(0).args.at(1) == describe(buffer.data())};
}

// What a sweep of every slot expects of one interface class.
struct SweepTarget {
    std::string enginePath;
    std::string companionPath;  // empty: no companion, so its slot is never found
    std::string suffix;         // of the text functions: "W", or "" for the 3.13 generation
    std::vector<int> skipped = {};  // slots that have cases of their own (a converting class's arrays)
    std::wstring textStem = L"text";
    // A converting class replaces texts and string records by its own: what the engine receives
    // for a text (in the engine's units) and what the caller's records hold afterwards, those the
    // call passed (the outcome's `record`) and the others.
    std::function<std::u32string(const std::u32string&)> engineText = {};
    std::function<void(const Samples&, const Outcome&)> checkRecords = {};
};

// Every slot, called twice, forward and backward on fresh objects (an entry shared by mistake
// shows in either order): reaches its export once with its arguments in order, returns the
// engine's result, and looks its function up once per object.
template <class Make>
void sweepEverySlot(Make make, const SweepTarget& target) {
    for (const bool backward : {false, true}) {
        auto engine = make(target.enginePath.c_str());
        std::vector<const SlotCase*> order;
        for (const SlotCase& c : kSlotCases)
            if (std::find(target.skipped.begin(), target.skipped.end(), c.slot) == target.skipped.end())
                order.push_back(&c);
        if (backward) std::reverse(order.begin(), order.end());

        std::set<std::string> resolved;
        for (const SlotCase* c : order) {
            const std::string symbol = c->symbol(target.suffix);
            for (int call = 0; call < 2; ++call) {
                SCOPED_TRACE(::testing::Message() << "slot " << c->slot << (backward ? " backward" : "")
                                                  << ", call " << call);
                const bool recordTexts = state().recordTexts;
                const auto recordReply = state().recordReply;
                velmo_stub::reset();
                state().result = kResult;
                state().recordTexts = recordTexts;
                state().recordReply = recordReply;
                Samples samples(target.textStem);
                if (c->companion && target.companionPath.empty()) {
                    EXPECT_EQ(notFoundMessage([&] { c->run(*engine, samples); }), symbol + " not found.");
                    EXPECT_TRUE(state().calls.empty());
                    EXPECT_TRUE(takeLookups().empty());
                    continue;
                }
                const Outcome outcome = c->run(*engine, samples);
                ASSERT_EQ(state().calls.size(), 1u);
                const Call& received = state().calls[0];
                EXPECT_EQ(received.library, c->companion ? target.companionPath : target.enginePath);
                EXPECT_EQ(received.symbol, symbol);
                ASSERT_EQ(received.args.size(), outcome.passed.size());
                for (std::size_t i = 0; i < outcome.passed.size(); ++i) {
                    Arg expected = outcome.passed[i];
                    if (target.engineText && outcome.textual[i]) {
                        expected.raw = received.args[i].raw;  // the class's own buffer
                        if (expected.text) expected.text = target.engineText(*expected.text);
                    }
                    EXPECT_EQ(received.args[i], expected) << "argument " << i;
                }
                EXPECT_TRUE(outcome.resultArrived);
                if (target.checkRecords) target.checkRecords(samples, outcome);
                const bool first = resolved.insert(symbol).second;
                EXPECT_EQ(takeLookups(), first ? std::vector<std::string>{symbol} : std::vector<std::string>{});
            }
        }
    }
}

// An engine that did not load fails every slot with its looked-up name, without a lookup.
template <class Make>
void everySlotFailsWithoutEngine(Make make, const std::string& path, const std::string& suffix) {
    auto engine = make(path.c_str());
    for (const SlotCase& c : kSlotCases) {
        SCOPED_TRACE(::testing::Message() << path << " slot " << c.slot);
        Samples samples;
        EXPECT_EQ(notFoundMessage([&] { c.run(*engine, samples); }), c.symbol(suffix) + " not found.");
    }
    EXPECT_TRUE(takeLookups().empty()) << "nothing to look a name up in";
    EXPECT_TRUE(state().calls.empty());
}

}  // namespace velmo_test
