// The operation groups of the six narrow classes, slot by slot. Each group has one table of rules
// with one letter per engine parameter: what the engine must receive for it and what the caller
// gets back. Every slot of the group is called on every class over the engine it is meant for,
// with client text in the class's own form (UTF-8, or the code page: ISO-8859-1 through "LANG"),
// then with a first text that does not convert, with empty texts, with records out that carry no
// text and with null pointers; and on a library that exports nothing, where it must fail before
// touching anything of the caller's.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "narrow_classes.h"
#include "slot_call.h"

namespace {

using namespace velmoifc_2_21;
using velmo_stub::Arg;
using velmo_stub::state;
using velmo_test::NarrowClass;

using C = char;
using Rec = VelmoStringRecordA;
using Val = VelmoValueRecordA;

// A group's rule for one slot. Roles, one letter per engine parameter:
//   v  handed on unchanged and never read: handles, counts, flags, pointers, value records
//   i  text in: a text of the class's own in the engine's characters in a converting class, the
//      caller's pointer in a pass-through class
//   o  text record out: a record of the class's own, the caller's capacity in it, and the text
//      written back converted in a converting class; the caller's record in a pass-through class.
//      A caller's record without text reaches the engine without text in every class, and only
//      the engine itself writes into it (its length, in a pass-through class)
//   n  narrow text that no class converts: the caller's pointer everywhere
struct Rule {
    int slot;
    std::string roles;
    bool suffixed;  // the 3.14 classes look the function up with their suffix, "A" or "W"
};

enum class Pass { Texts, FirstUnconvertible, Empty, RecordsWithoutText, Null };
const char* passName(Pass pass) {
    switch (pass) {
        case Pass::Texts: return "texts";
        case Pass::FirstUnconvertible: return "first text unconvertible";
        case Pass::Empty: return "empty texts";
        case Pass::RecordsWithoutText: return "records out without text";
        case Pass::Null: return "null pointers";
    }
    return "";
}

constexpr int kPositions = 8;
constexpr int kCapacity = 40;
const std::u32string kReply = U"r\u00e9";  // what the engine writes into every record
using velmo_test::kResult;  // not 1: records are written back all the same
using velmo_test::notFoundMessage;

bool utf8Client(const NarrowClass& c) { return std::string(c.name).starts_with("iVelmoA_UTF8"); }

// A text in the client's form: UTF-8, or ISO-8859-1 for the code-page classes.
std::string clientForm(const NarrowClass& c, const std::u32string& text) {
    std::string bytes;
    for (const char32_t unit : text) {
        if (unit < 0x80 || !utf8Client(c)) {
            bytes += static_cast<char>(unit);
        } else {
            bytes += static_cast<char>(0xC0 | (unit >> 6));
            bytes += static_cast<char>(0x80 | (unit & 0x3F));
        }
    }
    return bytes;
}

// What the engine must log for client bytes: a pass-through class hands them on as they are; a
// converting class their characters up to the first that does not convert (a Latin-1 byte always
// does; the engine's characters hold every character used here).
std::u32string engineUnits(const NarrowClass& c, const std::u32string& bytes) {
    if (!c.converts || !utf8Client(c)) return bytes;
    std::u32string units;
    for (std::size_t i = 0; i < bytes.size();) {
        const char32_t lead = bytes[i];
        if (lead < 0x80) {
            units += lead;
            ++i;
        } else if ((lead & 0xE0) == 0xC0 && i + 1 < bytes.size() && (bytes[i + 1] & 0xC0) == 0x80) {
            units += ((lead & 0x1F) << 6) | (bytes[i + 1] & 0x3F);
            i += 2;
        } else {
            break;
        }
    }
    return units;
}

// Arguments for one call: a distinct value per position, real buffers behind every pointer the
// engine or the class may read, sentinels behind those nothing may read.
struct Samples {
    Samples(const NarrowClass& c, Pass pass) : pass(pass) {
        for (int i = 0; i < kPositions; ++i) {
            texts[i] = clientForm(c, U"t\u00e4" + std::u32string(1, U'0' + i));
            std::memset(recordTexts[i], '#', kCapacity);
            records[i] = {kCapacity, pass == Pass::RecordsWithoutText ? nullptr : recordTexts[i]};
            values[i].stringValue = {12345, nullptr};
        }
        unconvertible = clientForm(c, U"b") + "\xff" + clientForm(c, U"\u00e4");
    }

    template <class T>
    T at(int i) {
        if constexpr (std::is_same_v<T, int*>) return ints[i];
        else if constexpr (std::is_same_v<T, double*>) return &doubles[i];
        else if constexpr (std::is_same_v<T, C*>) return buffers[i];
        else if constexpr (std::is_same_v<T, const C*>) return text(i);
        else if constexpr (std::is_same_v<T, Rec*>) return pass == Pass::Null ? nullptr : &records[i];
        else if constexpr (std::is_same_v<T, Val*>) return &values[i];
        else return velmo_test::plainSample<T>(i);
    }

    const C* text(int i) {
        const bool first = textsHandedOut++ == 0;
        switch (pass) {
            case Pass::Texts:
            case Pass::RecordsWithoutText: return texts[i].c_str();
            case Pass::FirstUnconvertible: return first ? unconvertible.c_str() : texts[i].c_str();
            case Pass::Empty: return "";
            case Pass::Null: return nullptr;
        }
        return nullptr;
    }

    Pass pass;
    int textsHandedOut = 0;
    std::string texts[kPositions];
    std::string unconvertible;
    int ints[kPositions][4] = {};
    double doubles[kPositions] = {};
    C buffers[kPositions][64] = {};
    C recordTexts[kPositions][kCapacity];
    Rec records[kPositions];
    Val values[kPositions] = {};
};

using SlotCase = velmo_test::SlotCaseOf<char, Samples>;

const SlotCase& slotCase(int slot) {
    static const std::vector<SlotCase> cases = velmo_test::slotCasesOf<char, Samples>();
    for (const SlotCase& c : cases)
        if (c.slot == slot) return c;
    throw std::invalid_argument("no stub row for slot " + std::to_string(slot));
}

std::string companionBeside(const std::string& engine) {
    return engine.substr(0, engine.rfind('/')) + "/libSignalHub.so";
}

void expectArgument(const NarrowClass& c, char role, const Arg& received, const Arg& passed, const Rec& record) {
    switch (role) {
        case 'v':
        case 'n':
            EXPECT_EQ(received, passed);
            return;
        case 'i':
            if (!c.converts || !passed.raw) {
                EXPECT_EQ(received, passed);
                return;
            }
            EXPECT_NE(received.raw, passed.raw) << "a text of the class's own";
            EXPECT_NE(received.raw, 0u);
            EXPECT_EQ(received.text, engineUnits(c, *passed.text));
            return;
        case 'o':
            if (!c.converts || !passed.raw) EXPECT_EQ(received.raw, passed.raw);
            else EXPECT_NE(received.raw, passed.raw) << "a record of the class's own";
            EXPECT_EQ(received.recordLength, passed.recordLength);
            if (passed.raw && !record.text) {
                EXPECT_EQ(received.recordText, std::nullopt);
                EXPECT_EQ(record.length, c.converts ? kCapacity : static_cast<int>(kReply.size()) + 1);
            } else if (passed.raw) {
                const std::string reply = clientForm(c, kReply);
                EXPECT_EQ(record.length, static_cast<int>(reply.size()) + 1);
                EXPECT_EQ(std::string(record.text), reply);
            }
            return;
    }
    ADD_FAILURE() << "no role " << role;
}

class NarrowGroups : public ::testing::Test {
protected:
    void SetUp() override { velmo_stub::reset(); }
    void TearDown() override { velmo_stub::reset(); }

    static void expectGroup(const std::vector<Rule>& rules) {
        for (std::size_t k = 1; k < rules.size(); ++k) ASSERT_EQ(rules[k].slot, rules[k - 1].slot + 1) << "one row per slot";
        velmo_test::Lang lang(velmo_test::kLatin1);
        for (const NarrowClass& c : velmo_test::narrowClasses()) {
            auto engine = c(c.matchingEngine);
            auto empty = c(velmo_test::stubLibrary("engine-empty"));
            for (const Rule& rule : rules) {
                const SlotCase& s = slotCase(rule.slot);
                const std::string symbol = s.name + (rule.suffixed ? c.textSuffix : "");
                for (const Pass pass :
                     {Pass::Texts, Pass::FirstUnconvertible, Pass::Empty, Pass::RecordsWithoutText, Pass::Null}) {
                    SCOPED_TRACE(::testing::Message() << c.name << ", slot " << rule.slot << ", " << passName(pass));
                    velmo_stub::reset();
                    state().result = kResult;
                    state().recordReply = kReply;
                    state().recordTexts = true;  // slot 6's record reaches the value function as text
                    Samples samples(c, pass);
                    if (s.companion && !c.companion) {
                        EXPECT_EQ(notFoundMessage([&] { s.run(*engine, samples); }), symbol + " not found.");
                        EXPECT_TRUE(state().calls.empty());
                        continue;
                    }
                    const velmo_test::Outcome outcome = s.run(*engine, samples);
                    ASSERT_EQ(state().calls.size(), 1u);
                    const velmo_stub::Call& received = state().calls[0];
                    EXPECT_EQ(received.library, s.companion ? companionBeside(c.matchingEngine) : c.matchingEngine);
                    EXPECT_EQ(received.symbol, symbol);
                    EXPECT_TRUE(outcome.resultArrived);
                    ASSERT_EQ(received.args.size(), rule.roles.size());
                    for (std::size_t p = 0; p < rule.roles.size(); ++p) {
                        SCOPED_TRACE(::testing::Message() << "parameter " << p << " (" << rule.roles[p] << ")");
                        expectArgument(c, rule.roles[p], received.args[p], outcome.passed[p], samples.records[p]);
                    }
                }
                // Nothing to call: the lookup fails before any text is read or any record written.
                SCOPED_TRACE(::testing::Message() << c.name << ", slot " << rule.slot << " without its function");
                velmo_stub::reset();
                Samples samples(c, Pass::Texts);
                EXPECT_EQ(notFoundMessage([&] { s.run(*empty, samples); }), symbol + " not found.");
                EXPECT_TRUE(state().calls.empty());
                for (const Rec& record : samples.records) {
                    EXPECT_EQ(record.length, kCapacity);
                    EXPECT_EQ(std::string(record.text, kCapacity), std::string(kCapacity, '#'));
                }
            }
        }
    }
};

TEST_F(NarrowGroups, AttributeOperations) {
    expectGroup({
        {2, "vo", true},    {3, "vv", false},   {4, "vv", false},  {5, "vv", true},   {6, "vo", true},
        {7, "vvv", false},  {8, "vv", false},   {9, "vv", false},  {10, "vv", false}, {11, "vv", false},
        {12, "vv", false},  {13, "vv", false},  {14, "vv", false}, {15, "vv", false}, {16, "vv", false},
        {17, "vv", false},  {18, "vv", false},  {19, "vii", true}, {20, "vo", true},  {21, "vv", false},
    });
}

TEST_F(NarrowGroups, IdentifierOperations) {
    expectGroup({
        {22, "ivvvv", true}, {23, "ivvvvv", true}, {24, "v", false}, {25, "v", false}, {26, "v", false},
        {27, "v", false},    {28, "vv", false},    {29, "vii", true}, {30, "vo", true},
    });
}

TEST_F(NarrowGroups, SetOperations) {
    expectGroup({
        {47, "vivvv", true},     {48, "viv", true},       {49, "vvv", false}, {50, "viv", true},
        {51, "vvv", false},      {52, "vv", false},       {53, "vvv", false}, {54, "vvi", true},
        {55, "vvv", false},      {56, "vvo", true},       {57, "vvv", false}, {58, "vvo", true},
        {59, "viv", true},       {60, "viv", true},       {61, "vvv", false}, {62, "vvv", false},
        {63, "vvv", false},      {64, "vvv", false},      {65, "v", false},   {66, "vvvvvvvv", false},
        {67, "vvvvvvvv", false},
    });
}

TEST_F(NarrowGroups, EngineExtras) {
    expectGroup({
        {113, "vv", false}, {114, "v", false}, {115, "", false}, {116, "", false}, {117, "", false},
        {118, "vvvv", false},
    });
}

TEST_F(NarrowGroups, ModelEditorOperationsOpeningNamingAndTyping) {
    expectGroup({
        {119, "v", false},    {120, "vv", false},  {121, "iiv", true},  {122, "ivv", true},  {123, "ivv", true},
        {124, "ivvvv", true}, {125, "v", false},   {126, "v", false},   {127, "vo", true},   {128, "vvo", true},
        {129, "vv", false},   {130, "v", false},   {131, "n", false},   {132, "v", false},   {133, "n", false},
        {134, "vo", true},    {135, "vvvv", false}, {136, "vvo", true},
    });
}

TEST_F(NarrowGroups, ModelEditorOperationsOnNodes) {
    expectGroup({
        {137, "vvi", true},   {138, "vvvv", false}, {139, "vo", true},   {140, "vi", true},  {141, "vvv", false},
        {142, "vv", false},   {143, "vvvv", false}, {144, "vv", false},  {145, "vv", false}, {146, "vv", false},
        {147, "vii", true},   {148, "vii", true},   {149, "v", false},   {150, "vv", false}, {151, "vv", false},
        {152, "vv", false},   {153, "vii", true},
    });
}

TEST_F(NarrowGroups, InterruptCalendarConventionLoggerAndListeners) {
    expectGroup({
        {154, "", false}, {155, "vi", true}, {156, "", false}, {157, "i", true}, {158, "v", false}, {159, "v", false},
    });
}

// A record too small for the engine's text: the engine's length comes back, and only what fits
// the capacity is written (a converting class writes its terminator; the engine itself writes
// nothing it cannot finish).
TEST_F(NarrowGroups, RecordOutTooSmallReportsTheEngineLength) {
    struct Case {
        int capacity;
        std::string passThrough, converting;  // the caller's buffer of 4 afterwards
    };
    const std::vector<Case> cases = {
        {0, "####", "####"},
        {1, "####", std::string("\0###", 4)},
    };
    velmo_test::Lang lang(velmo_test::kLatin1);
    for (const NarrowClass& c : velmo_test::narrowClasses()) {
        auto engine = c(c.matchingEngine);
        for (const Case& k : cases) {
            SCOPED_TRACE(::testing::Message() << c.name << ", capacity " << k.capacity);
            velmo_stub::reset();
            state().recordReply = U"abcde";
            char text[4] = {'#', '#', '#', '#'};
            Rec unit{k.capacity, text};
            EXPECT_EQ(engine->VelmoIdentifierGetUnit(9, &unit), 1);
            ASSERT_EQ(state().calls.size(), 1u);
            EXPECT_EQ(state().calls[0].args.at(1).recordLength, k.capacity);
            EXPECT_EQ(unit.length, 6);
            EXPECT_EQ(std::string(text, 4), c.converts ? k.converting : k.passThrough);
        }
    }
}

// The companion's slot needs the companion: a 3.14 class made beside none fails there alone.
TEST_F(NarrowGroups, CompanionSlotWithoutCompanionFailsAlone) {
    velmo_test::Lang lang(velmo_test::kLatin1);
    const std::string lonely = velmo_test::stubLibrary("engine314-lonely");
    for (const char* name : {"iVelmoA_CCP_314", "iVelmoA_UTF8_314"}) {
        SCOPED_TRACE(name);
        auto engine = velmo_test::narrowClass(name)(lonely);
        for (int call = 0; call < 2; ++call)
            EXPECT_EQ(notFoundMessage([&] { engine->DLLGetSignalHub(); }), "DLLGetSignalHub not found.");
        velmo_stub::reset();
        state().result = 77;
        EXPECT_EQ(engine->VelmoGetSignalHub(), 77);
        EXPECT_EQ(engine->NewCasesUse64Bit(), 77);
        ASSERT_EQ(state().calls.size(), 2u);
        EXPECT_EQ(state().calls[0].library, lonely);
    }
}

}  // namespace
