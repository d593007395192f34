// The nine interface classes side by side, one row each, on what their policy rows decide and what
// every class must be checked for: which procedure argument words its two runs refuse, and the
// length query of a string record. A wrong cell in a row fails that row's test and no other.

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "interface_classes.h"
#include "lookup_counter.h"
#include "slot_call.h"

namespace {

using namespace velmoifc_2_21;
using namespace velmo_test;
using velmo_stub::Arg;
using velmo_stub::describe;
using velmo_stub::state;

// Procedure argument type words of storage kind text: plain, with a flag bit, optional.
constexpr int kText = 0x04, kFlaggedText = 0x14, kOptionalText = 0x84;

struct PolicyRow {
    const char* name;
    std::set<int> refusedByRun;    // words the synchronous run (slot 71) refuses
    std::set<int> refusedByAsync;  // words the asynchronous run (slot 72) refuses
};
void PrintTo(const PolicyRow& row, std::ostream* os) { *os << row.name; }

const std::set<int> kNone = {}, kPlainWord = {kText}, kEveryTextWord = {kText, kFlaggedText, kOptionalText};

const std::string kNoLibrary = "/nonexistent/libvelmo3.so";

// The four narrow classes that convert hand argument records to an engine that reads other
// characters than their client writes: both runs refuse every text word. Every other class
// refuses only the plain word, and only in the synchronous run.
const std::vector<PolicyRow> kRows = {
    {"iVelmoW_uni_314", kPlainWord, kNone},
    {"iVelmoW_uni_313uni", kPlainWord, kNone},
    {"iVelmoW_uni_313asc", kPlainWord, kNone},
    {"iVelmoA_CCP_313asc", kPlainWord, kNone},
    {"iVelmoA_CCP_313uni", kEveryTextWord, kEveryTextWord},
    {"iVelmoA_CCP_314", kPlainWord, kNone},
    {"iVelmoA_UTF8_313asc", kEveryTextWord, kEveryTextWord},
    {"iVelmoA_UTF8_313uni", kEveryTextWord, kEveryTextWord},
    {"iVelmoA_UTF8_314", kEveryTextWord, kEveryTextWord},
};

class PolicyRows : public ::testing::TestWithParam<PolicyRow> {
protected:
    void SetUp() override {
        velmo_stub::reset();
        takeLookups();
    }
    void TearDown() override { velmo_stub::reset(); }
};

// One run's argument types, and the text word among them that decides whether the run is refused
// (none where no word is read or none is text).
struct WordCase {
    std::string what;
    int count;
    std::vector<int> types;  // empty: no array at all
    std::optional<int> decisive;
};

std::vector<WordCase> wordCases() {
    std::vector<WordCase> cases;
    for (const int word : {kText, kFlaggedText, kOptionalText}) {
        std::ostringstream named;
        named << "word 0x" << std::hex << word;
        const std::string name = named.str();
        cases.push_back({name + " first", 2, {word, 1}, word});
        cases.push_back({name + " among others", 3, {1, word, 2}, word});
        cases.push_back({name + " last of those read", 3, {1, 2, word}, word});
        cases.push_back({name + " beyond the count", 2, {1, 2, word}, std::nullopt});
        cases.push_back({name + ", count 0", 0, {word}, std::nullopt});
        cases.push_back({name + ", negative count", -1, {word}, std::nullopt});
    }
    cases.push_back({"count 0 without an array", 0, {}, std::nullopt});
    cases.push_back({"negative count without an array", -1, {}, std::nullopt});
    cases.push_back({"no text word", 3, {1, 2, 0x83}, std::nullopt});
    return cases;
}

// How a call ended: the engine's status, the refusal (a standard runtime error of exactly that
// type), or a failed lookup.
template <class Call>
std::string endingOf(Call&& call) {
    try {
        return "status " + std::to_string(call());
    } catch (const MethodNotSupportedException& e) {
        return std::string("not found: ") + e.what();
    } catch (const std::runtime_error& e) {
        return (typeid(e) == typeid(std::runtime_error) ? "refused: " : "other runtime error: ") + std::string(e.what());
    }
}

TEST_P(PolicyRows, ProcedureRunsRefuseTheirTextWordsBeforeAnyLookup) {
    const PolicyRow& row = GetParam();
    withInterfaceClass(row.name, [&](const auto& c) {
        using Value = VelmoValueRecordT<typename std::remove_cvref_t<decltype(c)>::Char>;
        // Its own engine runs; a library that exports nothing and a path with no library fail the lookup.
        for (const std::string& path : {c.matchingEngine, stubLibrary("engine-empty"), kNoLibrary}) {
            for (const int slot : {71, 72}) {
                const std::string symbol =
                    (slot == 71 ? std::string("VelmoProcedureRun") : std::string("VelmoProcedureAsyncRunCreate")) +
                    c.textSuffix;
                const std::set<int>& refusedWords = slot == 71 ? row.refusedByRun : row.refusedByAsync;
                for (const WordCase& w : wordCases()) {
                    SCOPED_TRACE(::testing::Message() << "slot " << slot << " on " << path << ": " << w.what);
                    auto engine = c(path);
                    velmo_stub::reset();
                    takeLookups();
                    std::vector<int> words = w.types;
                    int* types = words.empty() ? nullptr : words.data();
                    Value arguments[3] = {};
                    int result = 0;
                    const std::string ending = endingOf([&] {
                        return slot == 71 ? engine->VelmoProcedureRun(5, w.count, types, arguments, &result)
                                          : engine->VelmoProcedureAsyncRunCreate(5, w.count, types, arguments, &result);
                    });

                    const bool refused = w.decisive && refusedWords.contains(*w.decisive);
                    const bool runs = path == c.matchingEngine;
                    const bool loaded = path != kNoLibrary;
                    EXPECT_EQ(ending, refused ? "refused: " + kProcedureRunRefusal
                                      : runs  ? std::string("status 1")
                                              : "not found: " + symbol + " not found.");
                    EXPECT_EQ(takeLookups(), !refused && loaded ? std::vector<std::string>{symbol}
                                                                : std::vector<std::string>{});
                    if (refused || !runs) {
                        EXPECT_TRUE(state().calls.empty());
                        continue;
                    }
                    // The engine gets everything but the count, unchanged.
                    ASSERT_EQ(state().calls.size(), 1u);
                    EXPECT_EQ(state().calls[0].library, path);
                    EXPECT_EQ(state().calls[0].symbol, symbol);
                    EXPECT_EQ(state().calls[0].args,
                              (std::vector<Arg>{describe(5), describe(types), describe(arguments), describe(&result)}));
                }
            }
        }
    });
}

// A record of length 0 without text asks only for the length the engine's text needs. A converting
// class has nothing to copy into, yet the length comes back as in a class that hands the record on.
TEST_P(PolicyRows, LengthQueryOfAStringRecordAnswersTheNeededLength) {
    withInterfaceClass(GetParam().name, [&](const auto& c) {
        using Record = VelmoStringRecordT<typename std::remove_cvref_t<decltype(c)>::Char>;
        auto engine = c(c.matchingEngine);
        for (const bool array : {false, true}) {
            SCOPED_TRACE(array ? "record of an array out" : "record out");
            velmo_stub::reset();
            state().recordReply = U"abcde";
            state().arrayReplies = {U"abcde"};
            Record record{0, nullptr};
            int count = 1, tuple[2] = {};
            if (array) engine->VelmoValueNextMulti(5, &count, tuple, &record);
            else engine->VelmoMeName(5, &record);
            EXPECT_EQ(record.length, 6);
            EXPECT_EQ(record.text, nullptr);
            EXPECT_EQ(count, 1);

            // A converting class asks with a record of its own, told the same length.
            ASSERT_EQ(state().calls.size(), 1u);
            const Arg& asked = state().calls[0].args.at(array ? 3 : 1);
            EXPECT_EQ(asked.raw == describe(&record).raw, !c.converts);
            EXPECT_NE(asked.raw, 0u);
            EXPECT_EQ(asked.recordLength, 0);
        }
    });
}

INSTANTIATE_TEST_SUITE_P(EveryClass, PolicyRows, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<PolicyRow>& info) { return std::string(info.param.name); });

}  // namespace
