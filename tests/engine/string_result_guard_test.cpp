// The string transfer of the converting interfaces, without an engine: the test plays the engine
// between building a guard and leaving its scope.

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "StringResultGuard.h"

namespace {

using namespace velmoifc_2_21;
using velmoifc_Common::CharSetConverter;

// The engine's text in UTF-8, the caller's in UTF-32.
class StringTransfer : public ::testing::Test {
protected:
    // Both converters must open, or the test stops here. engineToClient decodes what the engine
    // wrote, and clientToEngine encodes the caller's texts.
    void SetUp() override {
        ASSERT_TRUE(engineToClient.open("UTF8", "UTF32LE"));
        ASSERT_TRUE(clientToEngine.open("UTF32LE", "UTF8"));
    }
    CharSetConverter engineToClient, clientToEngine;
};

// What the caller's buffer holds after the copy-back: `#` marks untouched positions.
std::wstring shown(const std::vector<wchar_t>& buffer) { return std::wstring(buffer.begin(), buffer.end()); }

TEST_F(StringTransfer, OneRecordOut) {
    // `capacity` is the caller's record length before the call. The guard hands the same value to
    // the engine as its record length.
    struct Case {
        const char* what;
        int capacity;
        int engineLength;        // as the engine leaves it
        std::string engineBytes;  // written from the start of the engine's buffer
        std::wstring callerText;  // the caller's buffer of 8 after the call
        int callerLength;
    };
    const std::wstring untouched(8, L'#');
    // The lengths count the terminator: "abc" gives 4. A cut text returns the engine's length
    // (11), so the caller learns the size it needs. A negative or INT_MIN engine length fills the
    // whole buffer of 5 ("ab" and then three zeros) and reports 5. The last element is always a
    // terminator: "abcd" in 4 becomes "abc". Capacity 0 or below writes nothing.
    const std::vector<Case> cases = {
        {"text fits", 8, 4, "abc", std::wstring(L"abc\0####", 8), 4},
        {"multi-byte text counts characters", 8, 7, "\xc3\xa4\xc3\xb6\xc3\xbc", std::wstring(L"\u00e4\u00f6\u00fc\0####", 8), 4},
        {"cut: engine length comes back", 4, 11, "abc", std::wstring(L"abc\0####", 8), 11},
        {"cut inside a character: the part before it", 4, 7, "\xc3\xa4\xc3", std::wstring(L"\u00e4\0\0\0####", 8), 7},
        {"invalid byte: the part before it", 8, 4, "a\xff" "b", std::wstring(L"a\0\0\0####", 8), 4},
        {"engine left the record as it was", 5, 5, "", std::wstring(L"\0\0\0\0\0###", 8), 5},
        {"capacity 1, empty text", 1, 1, "", std::wstring(L"\0#######", 8), 1},
        {"capacity 1, text that does not fit", 1, 6, "", std::wstring(L"\0#######", 8), 6},
        {"capacity 0 writes nothing", 0, 6, "", untouched, 6},
        {"capacity 0, engine length 0", 0, 0, "", untouched, 1},
        {"negative capacity writes nothing", -3, -3, "", untouched, 1},
        {"negative engine length: whole buffer", 5, -7, "ab", std::wstring(L"ab\0\0\0###", 8), 5},
        {"lowest engine length does not wrap", 5, INT_MIN, "ab", std::wstring(L"ab\0\0\0###", 8), 5},
        {"engine length beyond the buffer", 5, INT_MAX, "abcd", std::wstring(L"abcd\0###", 8), INT_MAX},
        {"engine fills every element", 4, 4, "abcd", std::wstring(L"abc\0####", 8), 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets a fresh buffer of 8 '#', so positions the copy-back never writes stay
        // visible.
        std::vector<wchar_t> text(8, L'#');
        VelmoStringRecord caller{c.capacity, text.data()};
        {
            // The guard's destructor at the closing brace performs the copy-back. The block stands
            // in for the engine call, and the checks after it see the result.
            StringResultGuard<char, wchar_t> guard(engineToClient, &caller);
            VelmoStringRecordA* engine = guard.engineRecord();
            ASSERT_NE(engine, nullptr);
            ASSERT_NE(engine->text, nullptr);
            EXPECT_EQ(engine->length, c.capacity);
            EXPECT_EQ(caller.length, c.capacity) << "the caller's record is not touched before the call";
            // memcpy writes no terminator. What follows the bytes in the engine buffer comes from
            // the guard's own buffer.
            std::memcpy(engine->text, c.engineBytes.data(), c.engineBytes.size());
            engine->length = c.engineLength;
        }
        EXPECT_EQ(shown(text), c.callerText);
        EXPECT_EQ(caller.length, c.callerLength);
    }
}

// Null records and null texts in give null out, for all four helpers.
TEST_F(StringTransfer, NullRecordsAndTextsStayNull) {
    {
        StringResultGuard<char, wchar_t> guard(engineToClient, nullptr);
        EXPECT_EQ(guard.engineRecord(), nullptr);
    }
    EXPECT_EQ((TextArgument<char, wchar_t>(clientToEngine, nullptr).get()), nullptr);
    EXPECT_EQ((StringRecordArgument<char, wchar_t>(clientToEngine, nullptr).get()), nullptr);
    // A count with null records still yields no engine array.
    int count = 2;
    StringArrayResultGuard<char, wchar_t> guard(engineToClient, nullptr, &count);
    EXPECT_EQ(guard.engineRecords(), nullptr);

    // A record without text reaches the engine with its length and no text, and whatever the
    // engine writes into it stays there: alone, or as one element of an array.
    std::vector<wchar_t> text(4, L'#');
    VelmoStringRecord records[3] = {{6, nullptr}, {4, text.data()}, {6, nullptr}};
    {
        StringResultGuard<char, wchar_t> one(engineToClient, &records[0]);
        ASSERT_NE(one.engineRecord(), nullptr);
        EXPECT_EQ(one.engineRecord()->length, 6);
        EXPECT_EQ(one.engineRecord()->text, nullptr);
        // A length the engine writes into a record without text is not copied back: records[0]
        // stays at 6.
        one.engineRecord()->length = 3;
    }
    EXPECT_EQ(records[0].length, 6);
    count = 3;
    {
        StringArrayResultGuard<char, wchar_t> array(engineToClient, records, &count);
        VelmoStringRecordA* engine = array.engineRecords();
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(engine[i].length, records[i].length) << i;
            EXPECT_EQ(engine[i].text == nullptr, records[i].text == nullptr) << i;
            engine[i].length = 2;
        }
        // Only element 1 has text. Its 'b' and length 2 come back as "b\0##", while the text-less
        // elements keep length 6 and a null text.
        engine[1].text[0] = 'b';
    }
    // The count is left as it was when the engine does not change it.
    EXPECT_EQ(count, 3);
    EXPECT_EQ(records[0].length, 6);
    EXPECT_EQ(records[0].text, nullptr);
    EXPECT_EQ(shown(text), std::wstring(L"b\0##", 4));
    EXPECT_EQ(records[1].length, 2);
    EXPECT_EQ(records[2].length, 6);
}

TEST_F(StringTransfer, ConverterThatNeverOpenedGivesEmptyTextsInAndOut) {
    // A converter that was never opened turns every incoming text into an empty string.
    CharSetConverter closed;
    EXPECT_STREQ((TextArgument<char, wchar_t>(closed, L"abc").get()), "");
    EXPECT_STREQ((TextArgument<char, wchar_t>(closed, L"").get()), "");
    std::vector<wchar_t> text(4, L'#');
    VelmoStringRecord caller{4, text.data()};
    {
        StringResultGuard<char, wchar_t> guard(closed, &caller);
        // The engine writes "ab" and reports length 3.
        std::strcpy(guard.engineRecord()->text, "ab");
        guard.engineRecord()->length = 3;
    }
    // As after any failed conversion: zeros over what the engine wrote, counted in the length.
    EXPECT_EQ(shown(text), std::wstring(L"\0\0\0#", 4));
    // The engine's length is kept, although the text itself could not be converted.
    EXPECT_EQ(caller.length, 3);
}

TEST_F(StringTransfer, TextArgumentsAreCutBeforeTheFirstCharacterThatDoesNotConvert) {
    CharSetConverter toLatin1;
    // Latin-1 cannot hold every UTF-32 character, so this converter shows where the text is cut.
    ASSERT_TRUE(toLatin1.open("UTF32LE", "ISO-8859-1"));
    struct Case {
        const wchar_t* text;
        std::string engineText;
    };
    // The conversion stops at the first character that does not convert and drops everything after
    // it. A leading such character gives an empty engine text.
    for (const Case& c : std::vector<Case>{{L"abc", "abc"},
                                           {L"", ""},
                                           {L"a\u00e9", "a\xe9"},
                                           {L"ab\u20acc", "ab"},
                                           {L"\u20acabc", ""}}) {
        const TextArgument<char, wchar_t> argument(toLatin1, c.text);
        EXPECT_EQ(std::string(argument.get()), c.engineText);
    }
}

// The engine length is the byte count plus the terminator plus one: "abc" gives 5, and a two-byte
// character gives 4. An empty text and a null text both give length 0 and no text pointer.
TEST_F(StringTransfer, StringValuesInCarryTheirTerminatorAndOneMore) {
    struct Case {
        const wchar_t* text;
        int engineLength;
        std::optional<std::string> engineText;  // nullopt: no text pointer
    };
    const std::vector<Case> cases = {
        {L"abc", 5, "abc"},
        {L"\u00e4", 4, "\xc3\xa4"},
        {L"", 0, std::nullopt},
        {nullptr, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        // The caller's length of 77 plays no part: the engine length comes only from the text.
        const VelmoStringRecord caller{77, const_cast<wchar_t*>(c.text)};
        StringRecordArgument<char, wchar_t> one(clientToEngine, &caller);
        EXPECT_EQ(one.get()->length, c.engineLength);
        EXPECT_EQ(one.get()->text ? std::optional<std::string>(one.get()->text) : std::nullopt, c.engineText);
    }

    VelmoStringRecord callers[3] = {{9, const_cast<wchar_t*>(L"x")}, {9, nullptr}, {9, const_cast<wchar_t*>(L"yz")}};
    // The array applies the same rule per element: "x" gives 3, null gives 0, and "yz" gives 4.
    StringRecordArrayArgument<char, wchar_t> array(clientToEngine, callers, 3);
    ASSERT_NE(array.get(), nullptr);
    EXPECT_EQ(array.get()[0].length, 3);
    EXPECT_STREQ(array.get()[0].text, "x");
    EXPECT_EQ(array.get()[1].length, 0);
    EXPECT_EQ(array.get()[1].text, nullptr);
    EXPECT_EQ(array.get()[2].length, 4);
    EXPECT_STREQ(array.get()[2].text, "yz");
    // A count of 0 yields no array, while a negative count throws std::length_error.
    EXPECT_EQ((StringRecordArrayArgument<char, wchar_t>(clientToEngine, callers, 0).get()), nullptr);
    EXPECT_THROW((StringRecordArrayArgument<char, wchar_t>(clientToEngine, callers, -1)), std::length_error);
}

TEST_F(StringTransfer, ArrayOutCopiesBackTheDeliveredRecordsOnly) {
    struct Case {
        const char* what;
        int requested;
        int delivered;  // as the engine leaves the count
        int callerCount;
        int filled;  // records written back
    };
    // The delivered count is clamped to between 0 and requested, the caller's count receives the
    // clamped value, and only that many records are copied back.
    const std::vector<Case> cases = {
        {"two of five delivered", 5, 2, 2, 2},
        {"all delivered", 5, 5, 5, 5},
        {"more than requested is clamped", 3, 7, 3, 3},
        {"negative delivered is clamped", 3, -1, 0, 0},
        {"nothing requested", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<std::vector<wchar_t>> texts(5, std::vector<wchar_t>(4, L'#'));
        std::vector<VelmoStringRecord> callers;
        for (auto& text : texts) callers.push_back({4, text.data()});
        // The count is the request on entry. The engine overwrites it with the number it
        // delivered.
        int count = c.requested;
        {
            StringArrayResultGuard<char, wchar_t> guard(engineToClient, callers.data(), &count);
            VelmoStringRecordA* engine = guard.engineRecords();
            // Only a request of 0 yields no engine array.
            EXPECT_EQ(engine == nullptr, c.requested == 0);
            for (int i = 0; i < c.requested; ++i) {
                engine[i].text[0] = static_cast<char>('a' + i);
                engine[i].length = 2;
            }
            count = c.delivered;
        }
        EXPECT_EQ(count, c.callerCount);
        for (int i = 0; i < 5; ++i) {
            const bool filled = i < c.filled;
            const std::wstring expected =
                filled ? std::wstring{static_cast<wchar_t>(L'a' + i), L'\0', L'#', L'#'} : std::wstring(4, L'#');
            EXPECT_EQ(shown(texts[i]), expected) << i;
            EXPECT_EQ(callers[i].length, filled ? 2 : 4) << i;
        }
    }
    int negative = -1;
    // A negative count throws even when there are no records.
    EXPECT_THROW((StringArrayResultGuard<char, wchar_t>(engineToClient, nullptr, &negative)), std::length_error);
    StringArrayResultGuard<char, wchar_t> noCount(engineToClient, nullptr, nullptr);
    EXPECT_EQ(noCount.engineRecords(), nullptr);

    // An array without a count: the engine gets one record that holds nothing, and nothing comes back.
    std::vector<wchar_t> text(4, L'#');
    VelmoStringRecord caller{4, text.data()};
    {
        // With records but no count, the engine gets a single empty record. What it writes there,
        // length 2 included, is not copied back.
        StringArrayResultGuard<char, wchar_t> guard(engineToClient, &caller, nullptr);
        VelmoStringRecordA* engine = guard.engineRecords();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine[0].length, 0);
        EXPECT_EQ(engine[0].text, nullptr);
        engine[0].length = 2;
    }
    EXPECT_EQ(caller.length, 4);
    EXPECT_EQ(shown(text), std::wstring(4, L'#'));
}

}  // namespace
