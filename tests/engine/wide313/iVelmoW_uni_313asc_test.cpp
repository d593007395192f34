// iVelmoW_uni_313asc against the 3.13 narrow-text engine stub, whose log shows the bytes it got.
// The engine's charset comes from "LANG" (set before each object is made): ISO-8859-1 or UTF-8.

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "CharSetConverter.h"
#include "Wide313Policies.h"
#include "slot_cases.h"

namespace {

using namespace velmo_test;
using velmoifc_Common::CharSetConverter;

const char* const kLatin1 = "de_DE.ISO-8859-1";
const char* const kUtf8 = "de_DE.UTF-8";

// The bytes of a text in the engine's charset, one unit per byte, as the stub logs them.
std::u32string engineBytes(const char* lang, const std::u32string& text) {
    if (lang == kLatin1) return text;
    std::u32string bytes;
    for (const char32_t c : text) {
        if (c < 0x80) {
            bytes += c;
        } else if (c < 0x800) {
            bytes += {0xC0 | (c >> 6), 0x80 | (c & 0x3F)};
        } else {
            bytes += {0xE0 | (c >> 12), 0x80 | ((c >> 6) & 0x3F), 0x80 | (c & 0x3F)};
        }
    }
    return bytes;
}

class Wide313asc : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* lang = std::getenv("LANG")) savedLang = lang;
        velmo_stub::reset();
        takeLookups();
    }
    void TearDown() override {
        savedLang ? setenv("LANG", savedLang->c_str(), 1) : unsetenv("LANG");
        velmo_stub::reset();
    }

    // A new object whose converters use the charset of `lang`.
    std::unique_ptr<Engine> make(const char* lang, const std::string& path = "") {
        setenv("LANG", lang, 1);
        return std::unique_ptr<Engine>(make_iVelmoW_uni_313asc(path.empty() ? enginePath.c_str() : path.c_str()));
    }

    // The one call the engine received.
    static const Call& received() {
        EXPECT_EQ(state().calls.size(), 1u);
        return state().calls.at(0);
    }

    const std::string enginePath = stubLibrary("engine313asc", "libvelmo.so");
    std::optional<std::string> savedLang;
};

TEST_F(Wide313asc, EverySlotReachesItsPlainNamedFunctionWithTextInTheLocaleCharset) {
    for (const char* lang : {kLatin1, kUtf8}) {
        SCOPED_TRACE(lang);
        setenv("LANG", lang, 1);
        // Every string record the engine fills comes back to the caller as wide text.
        state().recordTexts = true;
        state().recordReply = engineBytes(lang, U"r\u00e9");
        SweepTarget target{enginePath, "", ""};
        // Own cases below; 38 because the stub would log as many records as its sample count says.
        target.skipped = {38, 41, 43, 44, 77};
        target.textStem = L"t\u00e9xt";
        target.engineText = [lang](const std::u32string& text) { return engineBytes(lang, text); };
        target.checkRecords = [](const Samples& samples, const Outcome& outcome) {
            for (int i = 0; i < Samples::kPositions; ++i) {
                const VelmoStringRecord& record = samples.records[i];
                const bool argument = i < static_cast<int>(outcome.record.size()) && outcome.record[i];
                EXPECT_EQ(std::wstring(record.text, 4), argument ? std::wstring(L"r\u00e9\0\0", 4) : std::wstring(4, L'\0')) << i;
                EXPECT_EQ(record.length, argument ? 3 : 40 + i) << i;
            }
        };
        sweepEverySlot([this, lang](const char* path) { return make(lang, path); }, target);
        velmo_stub::reset();
    }
}

TEST_F(Wide313asc, EngineThatDidNotLoadFailsEverySlotBeforeAnyConversion) {
    setenv("LANG", kLatin1, 1);
    everySlotFailsWithoutEngine([this](const char* path) { return make(kLatin1, path); }, "/nonexistent/engine.so", "");
    // The caller's record is left exactly as it was.
    auto engine = make(kLatin1, "/nonexistent/engine.so");
    wchar_t text[4] = {L'#', L'#', L'#', L'#'};
    VelmoStringRecord record{4, text};
    EXPECT_EQ(notFoundMessage([&] { engine->VelmoMeName(1, &record); }), "VelmoMeName not found.");
    EXPECT_EQ(record.length, 4);
    EXPECT_EQ(std::wstring(text, 4), L"####");
}

TEST_F(Wide313asc, TextInReachesTheEngineCutBeforeItsFirstUnconvertibleCharacter) {
    struct Case {
        const char* lang;
        const wchar_t* first;
        const wchar_t* second;
        std::optional<std::u32string> engineFirst, engineSecond;  // nullopt: a null pointer
    };
    const std::vector<Case> cases = {
        {kLatin1, L"ab\u20acc", L"\u00e9", U"ab", U"\u00e9"},
        {kLatin1, L"\u20acabc", L"", U"", U""},
        {kLatin1, nullptr, L"x", std::nullopt, U"x"},
        {kUtf8, L"\u00e4\u20ac", L"ab\xD800z", U"\u00c3\u00a4\u00e2\u0082\u00ac", U"ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        auto engine = make(c.lang);
        velmo_stub::reset();
        EXPECT_EQ(engine->VelmoIdentifierSetUnit(7, c.first, c.second), 1);
        const Call& call = received();
        EXPECT_EQ(call.symbol, "VelmoIdentifierSetUnit");
        ASSERT_EQ(call.args.size(), 3u);
        EXPECT_EQ(call.args[1].text, c.engineFirst);
        EXPECT_EQ(call.args[2].text, c.engineSecond);
        EXPECT_EQ(call.args[1].raw == 0, !c.engineFirst);
    }
}

TEST_F(Wide313asc, RecordOutIsCutToTheCapacityAndReadAgainWithTheEngineLength) {
    struct Step {
        int capacity;
        int engineCapacity;  // the length the engine was offered
        std::wstring callerText;
        int callerLength;
    };
    struct Case {
        const char* lang;
        std::u32string engineText;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases = {
        // UTF-8: six bytes do not fit in 4; the second call with 7 gets the text and its 3 characters.
        {kUtf8, U"\u00c3\u00a4\u00c3\u00b6\u00c3\u00bc",
         {{4, 4, std::wstring(4, L'\0'), 7}, {7, 7, std::wstring(L"\u00e4\u00f6\u00fc\0", 4), 4}}},
        {kLatin1, U"\u00e4\u00f6\u00fc", {{4, 4, std::wstring(L"\u00e4\u00f6\u00fc\0", 4), 4}}},
        // Bytes that are not UTF-8: the caller gets the characters before them, no error.
        {kUtf8, U"a\u00ffb", {{8, 8, std::wstring(L"a\0\0\0", 4), 4}}},
        {kUtf8, U"", {{1, 1, std::wstring(L"\0###", 4), 1}, {0, 0, L"####", 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        auto engine = make(c.lang);
        for (const Step& step : c.steps) {
            SCOPED_TRACE(step.capacity);
            velmo_stub::reset();
            state().recordReply = c.engineText;
            std::vector<wchar_t> text(8, L'#');
            VelmoStringRecord record{step.capacity, text.data()};
            EXPECT_EQ(engine->VelmoMeGetAttribute(3, 4, &record), 1);
            EXPECT_EQ(received().args.at(2).recordLength, step.engineCapacity);
            EXPECT_NE(received().args.at(2).raw, describe(&record).raw);
            EXPECT_EQ(std::wstring(text.data(), 4), step.callerText);
            EXPECT_EQ(record.length, step.callerLength);
        }
    }
    // A failed engine call still fills the caller's record; a null record reaches the engine as null.
    auto engine = make(kLatin1);
    velmo_stub::reset();
    state().result = 0;
    state().recordReply = U"x";
    wchar_t text[4];
    VelmoStringRecord record{4, text};
    EXPECT_EQ(engine->VelmoAttributeName(1, &record), 0);
    EXPECT_EQ(std::wstring(text, 2), std::wstring(L"x\0", 2));
    EXPECT_EQ(engine->VelmoAttributeName(1, static_cast<VelmoStringRecord*>(nullptr)), 0);
    EXPECT_EQ(state().calls.at(1).args.at(1).raw, 0u);
}

// A record without text reaches the engine as the caller's length and no text, as in a class that
// hands records on; what the engine writes into it stays with the class.
TEST_F(Wide313asc, RecordOutWithoutTextGetsNoTextAndNothingBack) {
    auto engine = make(kLatin1);
    std::set<int> reached;
    for (const SlotCase& c : kSlotCases) {
        if (c.companion || c.slot == 38 || c.slot == 41 || c.slot == 43 || c.slot == 44) continue;
        SCOPED_TRACE(c.slot);
        velmo_stub::reset();
        state().recordTexts = true;  // a text the engine got would show in its log
        state().recordReply = U"abc";
        Samples samples;
        for (VelmoStringRecord& record : samples.records) record = {8, nullptr};
        const Outcome outcome = c.run(*engine, samples);
        for (std::size_t i = 0; i < outcome.record.size(); ++i) {
            if (!outcome.record[i]) continue;
            reached.insert(c.slot);
            const Arg& arg = received().args.at(i);
            EXPECT_NE(arg.raw, 0u);
            EXPECT_EQ(arg.recordLength, 8);
            EXPECT_EQ(arg.recordText, std::nullopt);
            EXPECT_EQ(samples.records[i].length, 8);
            EXPECT_EQ(samples.records[i].text, nullptr);
        }
    }
    EXPECT_EQ(reached, (std::set<int>{2, 6, 20, 30, 39, 40, 42, 56, 58, 127, 128, 134, 136, 139}));
}

TEST_F(Wide313asc, StringValuesOutFillTheDeliveredRecordsAndClampTheCount) {
    struct Case {
        const char* what;
        int requested;
        std::optional<int> engineCount;  // nullopt: the records the engine filled
        int callerCount;
        int filled;
    };
    const std::vector<Case> cases = {
        {"two of three", 3, std::nullopt, 2, 2},
        {"engine reports more than requested", 3, 5, 3, 2},
        {"engine reports a negative count", 3, -4, 0, 0},
        {"nothing requested: null array", 0, std::nullopt, 0, 0},
    };
    auto engine = make(kLatin1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        velmo_stub::reset();
        state().arrayReplies = {U"x", U"y\u00e9"};
        state().deliverCount = c.engineCount;
        std::vector<std::vector<wchar_t>> texts(3, std::vector<wchar_t>(8, L'#'));
        VelmoStringRecord records[3] = {{8, texts[0].data()}, {8, texts[1].data()}, {8, texts[2].data()}};
        int count = c.requested, tuples[96] = {};
        EXPECT_EQ(engine->VelmoValueNextMulti(1, &count, tuples, records), 1);
        EXPECT_EQ(received().symbol, "VelmoValueNextMulti");
        EXPECT_EQ(received().args.at(3).raw == 0, c.requested == 0);
        EXPECT_EQ(count, c.callerCount);
        const std::vector<std::wstring> replies = {std::wstring(L"x\0", 2), std::wstring(L"y\u00e9\0", 3)};
        for (int i = 0; i < 3; ++i) {
            if (i < c.filled) {
                EXPECT_EQ(std::wstring(texts[i].data(), replies[i].size()), replies[i]) << i;
                EXPECT_EQ(records[i].length, static_cast<int>(replies[i].size())) << i;
            } else if (i >= c.callerCount) {
                EXPECT_EQ(std::wstring(texts[i].data(), 8), std::wstring(8, L'#')) << i;
                EXPECT_EQ(records[i].length, 8) << i;
            }
        }
    }
    // Records without text reach the engine without text and get nothing back; their neighbours do.
    velmo_stub::reset();
    state().recordTexts = true;
    state().arrayReplies = {U"x", U"y", U"z"};
    std::vector<wchar_t> first(4, L'#'), third(4, L'#');
    VelmoStringRecord mixed[3] = {{4, first.data()}, {4, nullptr}, {4, third.data()}};
    int count = 3, tuples[96] = {};
    EXPECT_EQ(engine->VelmoValueNextMulti(1, &count, tuples, mixed), 1);
    EXPECT_EQ(count, 3);
    const std::vector<std::optional<std::u32string>> engineTexts = {U"", std::nullopt, U""};
    ASSERT_EQ(received().records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received().records[i].recordLength, 4) << i;
        EXPECT_EQ(received().records[i].recordText, engineTexts[i]) << i;
    }
    EXPECT_EQ(std::wstring(first.data(), 4), std::wstring(L"x\0##", 4));
    EXPECT_EQ(mixed[0].length, 2);
    EXPECT_EQ(mixed[1].length, 4);
    EXPECT_EQ(mixed[1].text, nullptr);
    EXPECT_EQ(std::wstring(third.data(), 4), std::wstring(L"z\0##", 4));

    // Without a count the engine still gets an array, one record with nothing in it, and the
    // caller's records stay as they were.
    velmo_stub::reset();
    EXPECT_EQ(engine->VelmoValueNextMulti(1, nullptr, tuples, mixed), 1);
    EXPECT_EQ(received().args.at(1), Arg{});
    EXPECT_EQ(received().args.at(2), describe(tuples));
    EXPECT_NE(received().args.at(3).raw, 0u);
    EXPECT_NE(received().args.at(3).raw, describe(mixed).raw);
    EXPECT_EQ(received().args.at(3).recordLength, 0);
    EXPECT_EQ(mixed[0].length, 2);
    EXPECT_EQ(mixed[2].length, 2);

    velmo_stub::reset();
    int negative = -1;
    EXPECT_THROW(engine->VelmoValueNextMulti(1, &negative, nullptr, static_cast<VelmoStringRecord*>(nullptr)), std::length_error);
    EXPECT_TRUE(state().calls.empty());
}

TEST_F(Wide313asc, StringValuesInCarryTheConvertedTextAndTheirLength) {
    struct Case {
        const char* lang;
        const wchar_t* text;
        int engineLength;
        std::optional<std::u32string> engineText;  // nullopt: no text pointer
    };
    const std::vector<Case> cases = {
        {kLatin1, L"abc", 5, U"abc"},
        {kUtf8, L"\u00e9", 4, U"\u00c3\u00a9"},
        {kLatin1, L"a\u20ac", 4, U"a"},  // the cut text keeps its converted size: "a", then zeros
        {kLatin1, L"", 0, std::nullopt},
        {kLatin1, nullptr, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang);
        auto engine = make(c.lang);
        velmo_stub::reset();
        state().recordTexts = true;
        VelmoStringRecord record{99, const_cast<wchar_t*>(c.text)};
        int tuple[32] = {};
        EXPECT_EQ(engine->VelmoValueAssign(1, tuple, &record), 1);
        const Arg& value = received().args.at(2);
        EXPECT_EQ(value.recordLength, c.engineLength);
        EXPECT_EQ(value.recordText, c.engineText);
        EXPECT_EQ(record.length, 99) << "the caller's record is never changed";
    }

    auto engine = make(kLatin1);
    velmo_stub::reset();
    state().recordTexts = true;
    VelmoStringRecord records[3] = {{1, const_cast<wchar_t*>(L"x\u00e9")}, {1, nullptr}, {1, const_cast<wchar_t*>(L"yz")}};
    int tuples[96] = {};
    EXPECT_EQ(engine->VelmoValueAssignMulti(1, 3, tuples, records), 1);
    const std::vector<std::pair<int, std::optional<std::u32string>>> expected = {
        {4, U"x\u00e9"}, {0, std::nullopt}, {4, U"yz"}};
    ASSERT_EQ(received().records.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(received().records[i].recordLength, expected[i].first) << i;
        EXPECT_EQ(received().records[i].recordText, expected[i].second) << i;
    }
    velmo_stub::reset();
    EXPECT_EQ(engine->VelmoValueAssignMulti(1, 0, tuples, records), 1);
    EXPECT_EQ(received().args.at(3).raw, 0u);
    // The numeric form hands the caller's values over as they are.
    velmo_stub::reset();
    VelmoValueRecord values[2] = {};
    EXPECT_EQ(engine->VelmoValueAssignMulti(1, 2, tuples, values), 1);
    EXPECT_EQ(received().args.at(3).raw, describe(values).raw);
    velmo_stub::reset();
    EXPECT_THROW(engine->VelmoValueAssignMulti(1, -1, tuples, records), std::length_error);
    EXPECT_TRUE(state().calls.empty());
}

TEST_F(Wide313asc, ErrorTextsLiveInTwoResultStringsOfTheClass) {
    auto engine = make(kLatin1);
    state().reply = U"m\u00e9ssage";
    const wchar_t* message = engine->VelmoErrorMessage(1);
    EXPECT_EQ(std::wstring(message), L"m\u00e9ssage");
    state().reply = U"node";
    const wchar_t* node = engine->VelmoErrorNode(1, 2);
    EXPECT_EQ(std::wstring(node), L"node");
    EXPECT_EQ(std::wstring(message), L"m\u00e9ssage") << "a location text leaves the other string alone";
    // The file name replaces the message: the earlier pointer is not read again.
    state().reply = U"file";
    auto other = make(kLatin1);  // the strings belong to the class, not to one object
    EXPECT_EQ(std::wstring(other->VelmoErrorFilename(1)), L"file");
    EXPECT_EQ(std::wstring(node), L"node");
    state().reply = U"attribute";
    EXPECT_EQ(std::wstring(engine->VelmoErrorAttributeName(1, 2)), L"attribute");
    EXPECT_EQ(std::wstring(engine->VelmoErrorCategory(1)), L"attribute");

    // An engine that returns no text gives an empty one.
    state().nullText = true;
    const wchar_t* empty = engine->VelmoErrorCode(1);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(std::wstring(empty), L"");
    state().nullText = false;

    // Engine text that does not convert reaches the caller as the converter's exception.
    auto utf8 = make(kUtf8);
    state().reply = U"a\u00ff";
    EXPECT_THROW(utf8->VelmoErrorMessage(1), CharSetConverter::UnmappableCharacterException);
}

TEST_F(Wide313asc, LastErrorConvertsTheEngineMessageIntoABoundedCopy) {
    struct Case {
        const char* what;
        int messageLength;
        std::u32string engineText;
        bool engineTerminates;
        std::wstring written;  // from the start of the caller's buffer; the rest stays untouched
    };
    const std::u32string longText(300, U'x'), fullText(4096, U'z');
    const std::vector<Case> cases = {
        {"cut to the buffer", 256, longText, true, std::wstring(255, L'x') + L'\0'},
        {"-1: the whole text and one terminator", -1, longText, true, std::wstring(300, L'x') + L'\0'},
        {"-1 never writes more than 4096", -1, fullText, false, std::wstring(4095, L'z') + L'\0'},
        {"short text: terminators up to the end", 5, U"\u00e9", true, std::wstring(L"\u00e9\0\0\0\0", 5)},
        {"length 0 copies nothing", 0, U"abc", true, L""},
        {"length below -1 copies nothing", -2, U"abc", true, L""},
    };
    auto engine = make(kLatin1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto [buffer, direct] = lastErrorInto(*engine, c.messageLength, c.engineText, c.engineTerminates);
        EXPECT_FALSE(direct) << "the engine writes its own buffer";
        EXPECT_EQ(std::wstring(buffer.begin(), buffer.end()),
                  c.written + std::wstring(5000 - c.written.size(), L'#'));
    }
    // No message to write into: the status and the code all the same.
    for (const int messageLength : {-1, 8}) {
        SCOPED_TRACE(messageLength);
        velmo_stub::reset();
        state().result = 7;
        state().outInt = 124;
        int code = 0;
        EXPECT_EQ(engine->VelmoAPILastError(&code, nullptr, messageLength), 7);
        EXPECT_EQ(code, 124);
    }

    // A message that does not convert: the converter's exception, and the caller's buffer as it was.
    auto utf8 = make(kUtf8);
    velmo_stub::reset();
    state().reply = U"a\u00ff";
    wchar_t buffer[8] = {L'#'};
    int code = 0;
    EXPECT_THROW(utf8->VelmoAPILastError(&code, buffer, 8), CharSetConverter::UnmappableCharacterException);
    EXPECT_EQ(buffer[0], L'#');
}

TEST_F(Wide313asc, EngineFormAndTheNarrowCopies) {
    auto engine = make(kLatin1, "/nonexistent/engine.so");  // no engine call involved
    EXPECT_EQ(engine->UnderlyingVelmoIsUnicode(), 0);
    EXPECT_EQ(notFoundMessage([&] { engine->DLLGetSignalHub(); }), "DLLGetSignalHub not found.");

    struct Case {
        const char* what;
        bool destination;
        std::size_t capacity;
        const wchar_t* source;
        std::string stored;  // from the start of the destination; the rest stays untouched
    };
    const std::vector<Case> cases = {
        {"null destination", false, 8, L"abc", ""},
        {"null source", true, 8, nullptr, ""},
        {"capacity 0", true, 0, L"abc", ""},
        {"capacity 1 stores only the terminator", true, 1, L"abc", std::string(1, '\0')},
        {"converted and padded", true, 5, L"a\u00e9", std::string("a\xe9\0\0\0", 5)},
        {"long source is cut and terminated", true, 4, L"abcdef", std::string("abc\0", 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string narrow(8, '#');
        char* destination = c.destination ? narrow.data() : nullptr;
        const bool stores = c.destination && c.source && c.capacity > 0;
        EXPECT_EQ(engine->ConvertToVelmo(destination, c.capacity, c.source), stores ? narrow.data() : nullptr);
        EXPECT_EQ(narrow, c.stored + std::string(8 - c.stored.size(), '#'));
    }
    std::wstring wide(6, L'#');
    EXPECT_EQ(engine->ConvertFromVelmo(wide.data(), 4, "\xe9xyz"), wide.data());
    EXPECT_EQ(wide, std::wstring(L"\u00e9xy\0##", 6));

    // A text that does not convert leaves the destination as it was.
    std::string narrow(4, '#');
    EXPECT_THROW(engine->ConvertToVelmo(narrow.data(), 4, L"\u20ac"), CharSetConverter::UnmappableCharacterException);
    EXPECT_EQ(narrow, "####");
    EXPECT_EQ(runtimeErrorOf([&] { engine->ConvertToVelmo(wide.data(), 4, L"x"); }), kMismatchedCopy);
    EXPECT_EQ(runtimeErrorOf([&] { engine->ConvertFromVelmo(wide.data(), 4, L"x"); }), kMismatchedCopy);
}

TEST_F(Wide313asc, ConvertersThatCannotOpenFailPerCallNotAtConstruction) {
    auto engine = make("xx_XX.NO-SUCH-CHARSET");
    velmo_stub::reset();
    EXPECT_EQ(engine->VelmoMeNodeRename(1, L"abc"), 1);
    EXPECT_EQ(received().args.at(1).text, U"");
    state().recordReply = U"abc";
    wchar_t text[4] = {L'#', L'#', L'#', L'#'};
    VelmoStringRecord record{4, text};
    EXPECT_EQ(engine->VelmoMeName(1, &record), 1);
    EXPECT_EQ(std::wstring(text, 4), std::wstring(4, L'\0'));  // zeros for the text that did not convert
    EXPECT_EQ(record.length, 4);
    EXPECT_THROW(engine->VelmoErrorMessage(1), CharSetConverter::SystemException);
}

TEST_F(Wide313asc, DestructionReleasesTheEngineLibraryAndNeverLoadsTheCompanion) {
    make(kLatin1).reset();
    EXPECT_EQ(state().events, (std::vector<std::string>{"load " + enginePath, "unload " + enginePath}));
}

}  // namespace
