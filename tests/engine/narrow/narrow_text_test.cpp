// Text across the six narrow classes against the recording stubs: what the engine receives, what
// the caller gets back, the error texts, the last-error message, the copies and the life of an
// object. Procedure refusals and the length query are in tests/engine/policy_rows_test.cpp, beside
// the wide classes.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "CharSetConverter.h"
#include "lookup_counter.h"
#include "narrow_classes.h"
#include "slot_call.h"

namespace {

using namespace velmoifc_2_21;
using velmo_stub::Arg;
using velmo_stub::describe;
using velmo_stub::state;
using velmo_test::kLatin1;
using velmo_test::kUtf8;
using velmo_test::kMismatchedCopy;
using velmo_test::Lang;
using velmo_test::NarrowClass;
using velmo_test::narrowClass;
using velmo_test::narrowClasses;
using velmo_test::takeLookups;
using velmoifc_Common::CharSetConverter;
using Engine = iVelmoT<char>;
using Rec = VelmoStringRecordA;
using Val = VelmoValueRecordA;

// Each test builds an object through the fixture's make, which sets the client charset while the
// object is constructed, then clears the stub log and compares what the stub recorded with what
// the caller sees. The recorded data covers call symbols, arguments described as units, raw
// pointers and record fields. Case rows pair a class, often a charset, with expected bytes. A
// class's converts flag decides whether the engine must see the caller's own pointers and records
// or copies the class made. Caller buffers are prefilled with '#', so every byte a call left alone
// stays visible in the comparison.
const std::vector<std::string> kConvertingClasses = {"iVelmoA_CCP_313uni", "iVelmoA_UTF8_313asc", "iVelmoA_UTF8_313uni",
                                                     "iVelmoA_UTF8_314"};

// The units of a literal, embedded terminators included.
template <std::size_t N>
std::u32string units(const char32_t (&literal)[N]) {
    // N - 1 drops only the literal's own final terminator; building from a pointer and a count
    // does not stop at zero, so units(U"a\0b") has three units.
    return std::u32string(literal, N - 1);
}

// A buffer of bytes, `#` where nothing was written.
std::string buffer(std::size_t size) { return std::string(size, '#'); }

// The fixture clears the stub state and discards lookups counted before the test, so later lookup
// counts belong to this test alone.
class NarrowText : public ::testing::Test {
protected:
    void SetUp() override {
        velmo_stub::reset();
        takeLookups();
    }
    void TearDown() override { velmo_stub::reset(); }

    // An object of the named class on its own stub engine, its converters opened under `lang`.
    static std::unique_ptr<Engine> make(const std::string& name, const char* lang = kLatin1) {
        // The scoped setting covers construction, when the object opens its converters; the object
        // is used afterwards with those converters.
        Lang setting(lang);
        const NarrowClass& c = narrowClass(name);
        // The class's call operator builds an object on the class's own stub engine.
        return c(c.matchingEngine);
    }
};

TEST_F(NarrowText, TextInReachesTheEngineInItsOwnCharacters) {
    struct Case {
        const char* name;
        const char* lang;
        std::string text;         // the client's bytes
        std::u32string received;  // the units the engine logged
    };
    // A Latin-1 client's byte e4 and a UTF-8 client's c3 a4 both reach a converting engine as the
    // one unit e4. iVelmoA_UTF8_313asc under UTF-8 passes c3 a4 on as two units. Input that stops
    // converting is cut at that point: "ab", ff, "cd" arrives as "ab".
    const std::vector<Case> cases = {
        {"iVelmoA_CCP_313asc", kLatin1, "ab\xe4", U"ab\u00e4"},
        {"iVelmoA_CCP_313uni", kLatin1, "ab\xe4", U"ab\u00e4"},
        {"iVelmoA_CCP_313uni", kUtf8, "ab\xc3\xa4", U"ab\u00e4"},
        {"iVelmoA_CCP_314", kLatin1, "ab\xe4", U"ab\u00e4"},
        {"iVelmoA_UTF8_313asc", kLatin1, "ab\xc3\xa4", U"ab\u00e4"},
        {"iVelmoA_UTF8_313asc", kUtf8, "ab\xc3\xa4", U"ab\u00c3\u00a4"},
        {"iVelmoA_UTF8_313uni", kLatin1, "ab\xc3\xa4", U"ab\u00e4"},
        {"iVelmoA_UTF8_314", kLatin1, "ab\xc3\xa4\xf0\x9f\x98\x80", U"ab\u00e4\U0001F600"},
        // Cut before the first character that does not convert, without an error.
        {"iVelmoA_UTF8_314", kLatin1, "ab\xff" "cd", U"ab"},
        {"iVelmoA_UTF8_313asc", kLatin1, "a\xe2\x82\xac" "b", U"a"},
        {"iVelmoA_CCP_313uni", kUtf8, "a\xe4" "b", U"a"},
        {"iVelmoA_UTF8_313uni", kLatin1, "", U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " under " << c.lang << ": " << c.text);
        auto engine = make(c.name, c.lang);
        const bool converts = narrowClass(c.name).converts;

        // Clears construction's events so calls[0] and calls[1] are the two calls below.
        velmo_stub::reset();
        EXPECT_EQ(engine->VelmoMeNodeRename(7, c.text.c_str()), 1);
        EXPECT_EQ(engine->VelmoErrorRaise(3, c.text.c_str(), "z"), 1);
        ASSERT_EQ(state().calls.size(), 2u);
        const Arg& renamed = state().calls[0].args.at(1);
        EXPECT_EQ(renamed.text, c.received);
        // A pass-through class hands on the caller's pointer; a converting class hands on its own
        // copy, so the raw addresses differ.
        EXPECT_EQ(renamed.raw == describe(c.text.c_str()).raw, !converts) << "the caller's pointer itself";
        // The numeric argument passes unchanged next to the two converted texts.
        EXPECT_EQ(state().calls[1].args.at(0), describe(3));
        EXPECT_EQ(state().calls[1].args.at(1).text, c.received);
        EXPECT_EQ(state().calls[1].args.at(2).text, U"z");

        // The two names that are narrow in every class pass as they are, UTF-8 or not.
        velmo_stub::reset();
        // The bytes of "ä" in UTF-8, which a converting class would otherwise have turned into one
        // unit.
        const char* utf8 = "\xc3\xa4";
        engine->VelmoMeTypeFromName(utf8);
        engine->VelmoMeAttrFromName(utf8);
        for (const auto& call : state().calls) EXPECT_EQ(call.args, std::vector<Arg>{describe(utf8)});
    }
}

TEST_F(NarrowText, RecordOutGivesTheWholeTextAtTheLatestOnTheSecondRetry) {
    struct Case {
        const char* name;
        int capacity;
        std::string text;  // the caller's buffer of 8 after the call
        int length;
    };
    // The engine's text is "äöü": three engine characters, six UTF-8 bytes, three Latin-1 bytes.
    const std::string utf8 = "\xc3\xa4\xc3\xb6\xc3\xbc";
    // The engine needs four units (three characters and a terminator), and a UTF-8 caller needs
    // seven bytes. With capacity 4, iVelmoA_UTF8_313uni writes two whole characters, no
    // terminator, and length 7. A code-page class with capacity 4 gets all three bytes and the
    // terminator, with length 4. Capacity 0 writes nothing and reports 4.
    const std::vector<Case> cases = {
        {"iVelmoA_UTF8_313uni", 4, "\xc3\xa4\xc3\xb6####", 7},  // fits the engine, not the caller
        {"iVelmoA_UTF8_313uni", 7, utf8 + '\0' + "#", 7},
        {"iVelmoA_UTF8_314", 4, "\xc3\xa4\xc3\xb6####", 7},
        {"iVelmoA_UTF8_314", 2, std::string(2, '\0') + "######", 4},  // the engine's own count first
        {"iVelmoA_UTF8_313asc", 4, "\xc3\xa4\xc3\xb6####", 7},
        {"iVelmoA_UTF8_313asc", 8, utf8 + '\0' + "#", 7},
        {"iVelmoA_CCP_313uni", 4, std::string("\xe4\xf6\xfc\0####", 8), 4},
        {"iVelmoA_CCP_313uni", 0, buffer(8), 4},
        {"iVelmoA_CCP_313asc", 4, std::string("\xe4\xf6\xfc\0####", 8), 4},  // the engine writes itself
        {"iVelmoA_CCP_314", 4, std::string("\xe4\xf6\xfc\0####", 8), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " capacity " << c.capacity);
        auto engine = make(c.name);
        // The text the stub engine returns for the name record.
        state().recordReply = U"\u00e4\u00f6\u00fc";
        std::string text = buffer(8);
        // The record's capacity comes from the row; its text points into a buffer of 8, so writes
        // past the capacity would show.
        Rec record{c.capacity, text.data()};
        EXPECT_EQ(engine->VelmoMeName(5, &record), 1);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(record.length, c.length);
    }

    // A caller that retries with the length it got back.
    for (const char* name : {"iVelmoA_UTF8_313uni", "iVelmoA_UTF8_314", "iVelmoA_UTF8_313asc"}) {
        SCOPED_TRACE(name);
        auto engine = make(name);
        state().recordReply = U"\u00e4\u00f6\u00fc";
        std::vector<int> capacities;
        std::string text;
        // Starts at length 1 with no text. A first answer of 4 is the engine's own count, and a
        // retry at 4 then yields the caller's 7 bytes.
        Rec record{1, nullptr};
        // Each pass allocates exactly the length the previous call reported. The loop stops once a
        // call no longer raises the length: 1, then 4, then 7 at which the text fits.
        do {
            capacities.push_back(record.length);
            text = buffer(static_cast<std::size_t>(record.length));
            record.text = text.data();
            engine->VelmoMeName(5, &record);
        } while (record.length > capacities.back());
        EXPECT_EQ(capacities, (std::vector<int>{1, 4, 7}));
        // The final buffer of 7 bytes holds the six UTF-8 bytes and the terminator.
        EXPECT_EQ(text, utf8 + '\0');
    }
}

TEST_F(NarrowText, ValueInCarriesItsConvertedTerminator) {
    struct Case {
        const char* what;
        const char* text;
        int length;  // what the engine's record says
        bool textPassed;
    };
    const std::vector<Case> cases = {
        {"text", "abc", 5, true},
        {"empty text", "", 0, false},
        {"no text", nullptr, 0, false},
    };
    for (const NarrowClass& k : narrowClasses()) {
        auto engine = make(k.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << k.name << ": " << c.what);
            velmo_stub::reset();
            // Makes the stub log the length and text of records it receives, so a converting
            // class's copy can be inspected.
            state().recordTexts = true;
            int tuple[2] = {1, 2};
            // Capacity 40 is set so a write-back to the caller's length would show; the cast is
            // needed only because the record's text is not const.
            Rec value{40, const_cast<char*>(c.text)};
            EXPECT_EQ(engine->VelmoValueAssign(9, tuple, &value), 1);
            ASSERT_EQ(state().calls.size(), 1u);
            const Arg& received = state().calls[0].args.at(2);
            // A pass-through class gives the engine the caller's record itself, so there is no
            // copy to inspect.
            if (!k.converts) {
                EXPECT_EQ(received, describe(&value)) << "the caller's record itself";
                continue;
            }
            // Empty and null texts reach the engine alike: length 0 and no text.
            EXPECT_EQ(received.recordLength, c.length);
            EXPECT_EQ(received.recordText, c.textPassed ? std::optional<std::u32string>(U"abc") : std::nullopt);
            EXPECT_EQ(value.length, 40) << "nothing is written back";
        }
    }
}

TEST_F(NarrowText, BatchInConvertsEachValueOnItsOwn) {
    // A text that fails to convert reaches the engine as far as it converted; its neighbours whole.
    char text[] = "abc", broken[] = "a\xff" "z", empty[] = "";
    // Lengths start at 0, 0, 9 and 9, so the engine's lengths of 5 and 0 come from the class's
    // copies, not from the caller's records.
    Rec values[] = {{0, text}, {0, broken}, {9, empty}, {9, nullptr}};
    // Expected per record: "abc" whole; "a", ff, "z" cut before the byte ff; the empty text and
    // the null text both arrive with length 0 and no text.
    const std::vector<std::pair<std::optional<int>, std::optional<std::u32string>>> received = {
        {5, U"abc"}, {5, U"a"}, {0, std::nullopt}, {0, std::nullopt}};
    for (const char* name : {"iVelmoA_UTF8_313asc", "iVelmoA_UTF8_313uni", "iVelmoA_UTF8_314"}) {
        SCOPED_TRACE(name);
        auto engine = make(name);
        velmo_stub::reset();
        state().recordTexts = true;
        int tuples[8] = {};
        // A count of 4 values; the call must reach the engine once with all four copies.
        EXPECT_EQ(engine->VelmoValueAssignMulti(4, 4, tuples, values), 1);
        ASSERT_EQ(state().calls.size(), 1u);
        const auto& records = state().calls[0].records;
        ASSERT_EQ(records.size(), received.size());
        for (std::size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].recordLength, received[i].first) << i;
            EXPECT_EQ(records[i].recordText, received[i].second) << i;
        }
        // The caller's first record keeps its length 0 although the engine's copy had length 5.
        EXPECT_EQ(values[0].length, 0) << "nothing is written back";
    }
}

TEST_F(NarrowText, BatchOutWritesBackWhatTheEngineDeliveredWithinWhatWasAsked) {
    struct Case {
        const char* what;
        int requested;
        int delivered;  // the count the engine leaves
        int count;      // the count the caller sees
    };
    // The caller sees the engine's count clamped to the range 0 to requested: 5 of 3 gives 3, and
    // -1 gives 0.
    const std::vector<Case> cases = {
        {"fewer than asked", 3, 2, 2},
        {"all", 3, 3, 3},
        {"more than asked", 3, 5, 3},
        {"negative", 3, -1, 0},
        {"none asked", 0, 0, 0},
    };
    for (const std::string& name : kConvertingClasses) {
        auto engine = make(name);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << name << ": " << c.what);
            velmo_stub::reset();
            // Only record 0 gets a text from the engine, "xy"; records the engine delivers beyond
            // it come back empty.
            state().arrayReplies = {U"xy"};
            // The count the stub engine writes through the count pointer.
            state().deliverCount = c.delivered;
            // Four buffers of 8 '#', one more than the largest request, so a write past the
            // clamped count would show.
            std::vector<std::string> texts(4, buffer(8));
            std::vector<Rec> records;
            for (std::string& text : texts) records.push_back({8, text.data()});
            int count = c.requested, tuples[4] = {};
            EXPECT_EQ(engine->VelmoValueNextMulti(2, &count, tuples, records.data()), 1);
            EXPECT_EQ(count, c.count);
            ASSERT_EQ(state().calls.size(), 1u);
            EXPECT_EQ(state().calls[0].args.at(1), describe(&count)) << "the caller's count itself";
            // With nothing requested, the class hands the engine a null records pointer instead of
            // an empty array.
            EXPECT_EQ(state().calls[0].args.at(3).raw == 0, c.requested == 0) << "no records: null";
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(i);
                const bool written = i < c.count;
                // Record 0 holds the engine's text; the engine left the others empty.
                const std::string text = !written ? buffer(8) : i == 0 ? std::string("xy\0#####", 8) : std::string(8, '\0');
                EXPECT_EQ(texts[i], text);
                // Written record 0 reports 3 ("xy" and its terminator); other written records keep
                // length 8 with zeroed bytes; unwritten ones keep 8 and their '#'.
                EXPECT_EQ(records[i].length, !written ? 8 : i == 0 ? 3 : 8);
            }
        }
        velmo_stub::reset();
        int negative = -1;
        Rec record{8, nullptr};
        // A negative count is rejected with std::length_error before any engine call, in the
        // batch-out call and in the batch-in call alike.
        EXPECT_THROW(engine->VelmoValueNextMulti(2, &negative, nullptr, &record), std::length_error);
        EXPECT_THROW(engine->VelmoValueAssignMulti(2, -1, nullptr, &record), std::length_error);
        EXPECT_TRUE(state().calls.empty());
    }
}

TEST_F(NarrowText, NullPointersReachTheEngineAsNull) {
    struct Case {
        const char* what;
        std::function<void(Engine&)> call;
        std::size_t position;  // of the argument that must arrive as null
    };
    // count is captured by reference for the records-out case and must still be 2 after every
    // class has run it.
    int tuple[2] = {}, count = 2;
    Rec records[2] = {{8, nullptr}, {8, nullptr}};
    const std::vector<Case> cases = {
        {"text", [](Engine& e) { e.VelmoMeNodeRename(7, nullptr); }, 1},
        {"first of two texts", [](Engine& e) { e.VelmoErrorRaise(1, nullptr, "b"); }, 1},
        {"second of two texts", [](Engine& e) { e.VelmoErrorRaise(1, "a", nullptr); }, 2},
        {"record out", [](Engine& e) { e.VelmoMeName(7, nullptr); }, 1},
        {"record in", [&](Engine& e) { e.VelmoValueAssign(7, tuple, static_cast<Rec*>(nullptr)); }, 2},
        {"count of records out", [&](Engine& e) { e.VelmoValueNextMulti(7, nullptr, tuple, records); }, 1},
        {"records out", [&](Engine& e) { e.VelmoValueNextMulti(7, &count, tuple, static_cast<Rec*>(nullptr)); }, 3},
        {"records in", [&](Engine& e) { e.VelmoValueAssignMulti(7, 2, tuple, static_cast<Rec*>(nullptr)); }, 3},
    };
    for (const NarrowClass& k : narrowClasses()) {
        auto engine = make(k.name);
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << k.name << ": " << c.what);
            velmo_stub::reset();
            c.call(*engine);
            ASSERT_EQ(state().calls.size(), 1u);
            // An empty description means the argument arrived as null and the stub read nothing
            // through it.
            EXPECT_EQ(state().calls[0].args.at(c.position), Arg{}) << "null, nothing read";
        }
    }
    EXPECT_EQ(count, 2);
}

// Without a count a caller's array of records out cannot be prepared, yet it reaches the engine as
// an array: the caller's own in a pass-through class, one record without capacity or text in a
// converting class. The caller's records stay as they were.
TEST_F(NarrowText, RecordsOutWithoutCountReachTheEngineAsAnArray) {
    char first[8] = "#######", second[8] = "#######";
    Rec records[2] = {{8, first}, {8, second}};
    int tuple[2] = {};
    for (const NarrowClass& k : narrowClasses()) {
        SCOPED_TRACE(k.name);
        auto engine = make(k.name);
        velmo_stub::reset();
        // Two replies are ready, so a write into either caller record would be seen.
        state().arrayReplies = {U"x", U"y"};
        EXPECT_EQ(engine->VelmoValueNextMulti(7, nullptr, tuple, records), 1);
        ASSERT_EQ(state().calls.size(), 1u);
        const std::vector<Arg>& args = state().calls[0].args;
        ASSERT_EQ(args.size(), 4u);
        EXPECT_EQ(args[0], describe(7));
        EXPECT_EQ(args[1], Arg{});
        EXPECT_EQ(args[2], describe(tuple));
        // A converting class has no count to size copies by, so it passes one record of its own
        // with capacity 0.
        if (k.converts) {
            EXPECT_NE(args[3].raw, 0u);
            EXPECT_NE(args[3].raw, describe(records).raw);
            EXPECT_EQ(args[3].recordLength, 0);
        } else {
            EXPECT_EQ(args[3], describe(records));
        }
        // In every class the caller's records keep capacity 8 and their seven '#' bytes.
        for (const Rec& record : records) EXPECT_EQ(record.length, 8);
        EXPECT_EQ(std::string(first), "#######");
        EXPECT_EQ(std::string(second), "#######");
    }
}

TEST_F(NarrowText, ErrorTextsLiveInTwoStringsOfTheirClass) {
    // Two objects of one class share its strings; another class has strings of its own, even with
    // the same charsets.
    auto first = make("iVelmoA_UTF8_314"), second = make("iVelmoA_UTF8_314"), other = make("iVelmoA_UTF8_313uni");

    state().reply = U"m\u00e4";
    const char* message = first->VelmoErrorMessage(1);
    // The engine's ä comes back as the UTF-8 bytes c3 a4, and the returned pointer is checked
    // again after later calls.
    EXPECT_STREQ(message, "m\xc3\xa4");
    state().reply = U"node";
    const char* node = first->VelmoErrorNode(1, 2);
    EXPECT_STREQ(node, "node");
    state().reply = U"other";
    EXPECT_STREQ(other->VelmoErrorCategory(1), "other");
    EXPECT_STREQ(other->VelmoErrorAttributeName(1, 2), "other");
    // Calls on an object of another class rewrite only that class's strings, so these pointers
    // still read their texts.
    EXPECT_STREQ(message, "m\xc3\xa4") << "another class leaves them";
    EXPECT_STREQ(node, "node");

    state().reply = U"code";
    const std::string code = second->VelmoErrorCode(1);  // kept: the file name rewrites its string
    EXPECT_EQ(code, "code");
    state().reply = U"file";
    const char* file = second->VelmoErrorFilename(1);
    EXPECT_STREQ(file, "file");
    // As checked here, code and file name share one string, while node and attribute name use the
    // other; the attribute name leaves the file name intact.
    EXPECT_STREQ(node, "node") << "the string of error and location is another";
    state().reply = U"attribute";
    EXPECT_STREQ(second->VelmoErrorAttributeName(1, 2), "attribute");
    EXPECT_STREQ(file, "file");

    // The engine's six functions: the plain name in 3.13 classes, suffixed in the 3.14 ones; the
    // location functions take two numbers.
    velmo_stub::reset();
    second->VelmoErrorNode(3, 4);
    // second is a 3.14 class, so the node lookup uses the suffixed symbol, and both location
    // numbers pass unchanged.
    EXPECT_EQ(state().calls.at(0).symbol, "VelmoErrorNodeW");
    EXPECT_EQ(state().calls.at(0).args, (std::vector<Arg>{describe(3), describe(4)}));
}

TEST_F(NarrowText, ErrorTextsOfEveryClass) {
    struct Case {
        const char* name;
        const char* lang;
        std::u32string engineText;
        std::string text;  // what the caller gets: converted, or the engine's own bytes
    };
    // Under Latin-1, ä reaches a code-page caller as e4 and a UTF-8 caller as c3 a4. The
    // iVelmoA_UTF8_314 row uses an empty text, so it checks only the empty result.
    const std::vector<Case> cases = {
        {"iVelmoA_CCP_313asc", kLatin1, U"\u00e4", "\xe4"},
        {"iVelmoA_CCP_314", kLatin1, U"\u00e4", "\xe4"},
        {"iVelmoA_CCP_313uni", kLatin1, U"\u00e4", "\xe4"},
        {"iVelmoA_UTF8_313asc", kLatin1, U"\u00e4", "\xc3\xa4"},
        {"iVelmoA_UTF8_313uni", kLatin1, U"\u00e4", "\xc3\xa4"},
        {"iVelmoA_UTF8_314", kLatin1, U"", ""},
    };
    using TextOperation = std::function<const char*(Engine&)>;
    const std::vector<TextOperation> operations = {
        [](Engine& e) { return e.VelmoErrorMessage(1); },      [](Engine& e) { return e.VelmoErrorCode(1); },
        [](Engine& e) { return e.VelmoErrorCategory(1); },     [](Engine& e) { return e.VelmoErrorFilename(1); },
        [](Engine& e) { return e.VelmoErrorNode(1, 2); },      [](Engine& e) { return e.VelmoErrorAttributeName(1, 2); },
    };
    for (const Case& c : cases) {
        auto engine = make(c.name, c.lang);
        const bool converts = narrowClass(c.name).converts;
        for (std::size_t i = 0; i < operations.size(); ++i) {
            SCOPED_TRACE(::testing::Message() << c.name << ", operation " << i);
            state().reply = c.engineText;
            const char* text = operations[i](*engine);
            ASSERT_NE(text, nullptr);
            EXPECT_EQ(std::string(text), c.text);

            // An engine that returns no text gets null back, and the class's string keeps its text.
            state().nullText = true;
            EXPECT_EQ(operations[i](*engine), nullptr);
            state().nullText = false;
            // For converting classes, the pointer returned earlier still reads the previous text
            // after the null answer.
            if (converts) {
                EXPECT_EQ(std::string(text), c.text);
            }
        }
    }

    // A text the client's charset cannot hold reaches the caller as the converter's failure.
    auto codePage = make("iVelmoA_CCP_313uni", kLatin1);
    // The euro sign has no Latin-1 byte, so the code-page conversion throws.
    state().reply = U"\u20ac";
    EXPECT_THROW(codePage->VelmoErrorMessage(1), CharSetConverter::UnmappableCharacterException);
}

TEST_F(NarrowText, LastErrorMessage) {
    struct Case {
        const char* name;
        int messageLength;
        std::u32string engineText;
        std::string buffer;  // the caller's buffer of 10 after the call, `#` where nothing was written
    };
    const std::u32string umlauts = U"\u00e4\u00f6\u00fc";
    // A message length of 2 in UTF-8 keeps only c3 and the terminator, cutting ä in half. Length 1
    // writes just the terminator. Lengths 0 and -2 write nothing, and -1 writes the whole text
    // with its terminator.
    const std::vector<Case> cases = {
        {"iVelmoA_UTF8_313uni", -1, umlauts, std::string("\xc3\xa4\xc3\xb6\xc3\xbc\0###", 10)},
        {"iVelmoA_UTF8_314", 10, umlauts, std::string("\xc3\xa4\xc3\xb6\xc3\xbc\0\0\0\0", 10)},
        {"iVelmoA_UTF8_314", 2, umlauts, std::string("\xc3\0########", 10)},  // cut inside a character
        {"iVelmoA_UTF8_313asc", 5, umlauts, std::string("\xc3\xa4\xc3\xb6\0#####", 10)},
        {"iVelmoA_CCP_313uni", 4, umlauts, std::string("\xe4\xf6\xfc\0######", 10)},
        {"iVelmoA_CCP_313uni", 1, umlauts, std::string("\0#########", 10)},
        {"iVelmoA_CCP_313uni", 0, umlauts, buffer(10)},
        {"iVelmoA_CCP_313uni", -2, umlauts, buffer(10)},
        {"iVelmoA_CCP_313asc", -1, U"abc", std::string("abc\0######", 10)},  // the engine writes itself
        {"iVelmoA_CCP_314", 5, U"abcdefgh", std::string("abcd\0#####", 10)},
        {"iVelmoA_CCP_314", 10, U"", std::string(10, '\0')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " length " << c.messageLength);
        auto engine = make(c.name);
        state().reply = c.engineText;
        // The error code the stub writes through the code pointer.
        state().outInt = 124;
        state().result = 0;  // a failed call still copies
        std::string message = buffer(10);
        int code = 0;
        // The engine's status 0 is returned as it is, and the message is copied despite it.
        EXPECT_EQ(engine->VelmoAPILastError(&code, message.data(), c.messageLength), 0);
        EXPECT_EQ(code, 124);
        EXPECT_EQ(message, c.buffer);
    }

    // -1 with the longest text the engine writes: at most as many bytes as its buffer has units.
    auto engine = make("iVelmoA_UTF8_314");
    state().reply = std::u32string(4095, U'\u00e9');
    std::string message = buffer(9000);
    int code = 0;
    engine->VelmoAPILastError(&code, message.data(), -1);
    // Bytes 0 to 4095 are written, the last one the terminator, far short of the 8190 bytes that
    // 4095 é would need in UTF-8.
    EXPECT_EQ(message.find('#'), 4096u);
    EXPECT_EQ(message[4095], '\0');

    // No message to write into: the status and the code all the same, in every class.
    for (const NarrowClass& k : narrowClasses()) {
        auto some = make(k.name);
        for (const int messageLength : {-1, 10}) {
            SCOPED_TRACE(::testing::Message() << k.name << " length " << messageLength << " without message");
            velmo_stub::reset();
            state().result = 7;
            state().outInt = 124;
            code = 0;
            // With a null message, the engine's status 7 and code 124 still come back.
            EXPECT_EQ(some->VelmoAPILastError(&code, nullptr, messageLength), 7);
            EXPECT_EQ(code, 124);
        }
    }

    // A text the client's charset cannot hold: the converter's failure, the buffer untouched.
    auto codePage = make("iVelmoA_CCP_313uni", kLatin1);
    state().reply = U"\u20ac";
    message = buffer(10);
    EXPECT_THROW(codePage->VelmoAPILastError(&code, message.data(), 10), CharSetConverter::UnmappableCharacterException);
    // The conversion throws before anything is written, so all ten '#' bytes remain.
    EXPECT_EQ(message, buffer(10));
}

TEST_F(NarrowText, CopiesServeTheEngineFormAndRefuseTheOther) {
    const std::string& mismatch = kMismatchedCopy;
    struct Case {
        const char* name;
        int slot;  // 109 and 111 wide, 110 and 112 narrow
        std::size_t capacity;
        std::u32string source;  // the source text's units (bytes for a narrow source)
        std::u32string stored;  // from the start of the destination of 8; `#` where nothing was written
        std::string thrown;     // "" when the copy returns the destination
    };
    // The capacity counts the terminator: "abcdef" into capacity 4 gives "abc" and a zero. Slot
    // 112 with capacity 6 zero-fills up to the capacity, and capacity 0 writes nothing. Slot 109
    // with source bytes 61 c3 on iVelmoA_UTF8_314 ends in a malformed-character error. A slot of
    // the form the engine does not use throws kMismatchedCopy.
    const std::vector<Case> cases = {
        {"iVelmoA_CCP_313asc", 110, 4, U"abcdef", units(U"abc\0####"), ""},
        {"iVelmoA_CCP_313asc", 112, 1, U"abcdef", units(U"\0#######"), ""},
        {"iVelmoA_CCP_313asc", 112, 6, U"a\u00e4", units(U"a\u00e4\0\0\0\0##"), ""},
        {"iVelmoA_CCP_313asc", 110, 0, U"abc", units(U"########"), ""},
        {"iVelmoA_CCP_313asc", 109, 8, U"abc", units(U"########"), mismatch},
        {"iVelmoA_CCP_313asc", 111, 8, U"abc", units(U"########"), mismatch},
        {"iVelmoA_CCP_314", 109, 8, U"a\u00e4", units(U"a\u00e4\0\0\0\0\0\0"), ""},  // Latin-1 to UTF-32
        {"iVelmoA_CCP_314", 111, 3, U"a\u00e4b", units(U"a\u00e4\0#####"), ""},
        {"iVelmoA_CCP_314", 111, 8, U"\u20ac", units(U"########"), CharSetConverter::UnmappableCharacterException().what()},
        {"iVelmoA_CCP_314", 112, 8, U"abc", units(U"########"), mismatch},
        {"iVelmoA_CCP_313uni", 110, 8, U"abc", units(U"########"), mismatch},
        {"iVelmoA_CCP_313uni", 109, 3, U"a\u00e4b", units(U"a\u00e4\0#####"), ""},
        {"iVelmoA_UTF8_313asc", 110, 8, U"a\u00c3\u00a4", units(U"a\u00e4\0\0\0\0\0\0"), ""},  // UTF-8 to Latin-1
        {"iVelmoA_UTF8_313asc", 112, 4, U"a\u00e4", units(U"a\u00c3\u00a4\0####"), ""},       // Latin-1 to UTF-8
        {"iVelmoA_UTF8_313asc", 109, 8, U"abc", units(U"########"), mismatch},
        {"iVelmoA_UTF8_313uni", 110, 8, U"abc", units(U"########"), mismatch},
        {"iVelmoA_UTF8_313uni", 111, 4, U"a\u00e4", units(U"a\u00c3\u00a4\0####"), ""},
        {"iVelmoA_UTF8_314", 109, 3, U"a\u00c3", units(U"########"), CharSetConverter::MalformedCharacterException().what()},
        {"iVelmoA_UTF8_314", 109, 3, U"a\u00c3\u00a4\u00f0\u009f\u0098\u0080", units(U"a\u00e4\0#####"), ""},
        {"iVelmoA_UTF8_314", 112, 8, U"abc", units(U"########"), mismatch},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.name << " slot " << c.slot << " capacity " << c.capacity);
        auto engine = make(c.name, kLatin1);
        std::string narrowSource, narrowOut(8, '#');
        std::wstring wideSource, wideOut(8, L'#');
        // Each unit becomes one narrow byte and one wide character, so a row's source spells the
        // raw bytes a narrow caller passes.
        for (char32_t unit : c.source) {
            narrowSource.push_back(static_cast<char>(unit));
            wideSource.push_back(static_cast<wchar_t>(unit));
        }
        const bool wideOutput = c.slot == 109;
        std::string thrown;
        void* result = nullptr;
        // Only slot 109 writes into the wide buffer; the other three write narrow bytes.
        void* destination = wideOutput ? static_cast<void*>(wideOut.data()) : narrowOut.data();
        try {
            switch (c.slot) {
                case 109: result = engine->ConvertToVelmo(wideOut.data(), c.capacity, narrowSource.c_str()); break;
                case 110: result = engine->ConvertToVelmo(narrowOut.data(), c.capacity, narrowSource.c_str()); break;
                case 111: result = engine->ConvertFromVelmo(narrowOut.data(), c.capacity, wideSource.c_str()); break;
                case 112: result = engine->ConvertFromVelmo(narrowOut.data(), c.capacity, narrowSource.c_str()); break;
            }
        } catch (const std::runtime_error& e) {
            thrown = e.what();
        }
        EXPECT_EQ(thrown, c.thrown);
        // The copy returns its destination only when nothing was thrown and there was room for at
        // least the terminator.
        EXPECT_EQ(result, thrown.empty() && c.capacity > 0 ? destination : nullptr);
        std::u32string stored;
        for (std::size_t i = 0; i < 8; ++i)
            stored.push_back(wideOutput ? static_cast<char32_t>(wideOut[i])
                                        : static_cast<char32_t>(static_cast<unsigned char>(narrowOut[i])));
        EXPECT_EQ(stored, c.stored);
    }
}

}  // namespace
