// Sets and elements: numbering, look-up versus creation, subset membership, names and ordinals.

#include "StandinFixture.h"

namespace standin_test {
namespace {

class Sets : public StandinTest {
protected:
    // Fills `capacity` wide characters with '#' and asks for the name at a 1-based ordinal of the
    // set. The returned string runs up to the first null the engine writes, so any part it left
    // unwritten shows up as '#'. A failed call is reported through EXPECT_EQ, and the buffer is
    // still returned.
    static std::wstring ordinalName(int set, int ordinal, int capacity = 1024) {
        std::vector<wchar_t> buffer(static_cast<std::size_t>(capacity), L'#');
        StringRecord record{capacity, buffer.data()};
        EXPECT_EQ(engine().VelmoSetOrdinalToName(set, ordinal, &record), 1);
        return buffer.data();
    }
    // Answers for the given set itself, since the engine is asked about that handle alone. The
    // element number found is thrown away.
    static bool contains(int set, const std::wstring& name) {
        int e = 0;
        return engine().VelmoSetNameToElement(set, name.c_str(), &e) == 1;
    }
};

TEST_F(Sets, ElementNumbersArePositiveUniqueAndInCreationOrder) {
    // Numbering is shared by all sets, not kept per set: Cities takes 1 to 3, and the first
    // Products element goes on at 4.
    EXPECT_EQ(element(L"Cities", L"Amsterdam"), 1);
    EXPECT_EQ(element(L"Cities", L"Berlin"), 2);
    EXPECT_EQ(element(L"Cities", L"Paris"), 3);
    EXPECT_EQ(element(L"Products", L"p1"), 4);
    // Creation order, not name order: "a b" sorts first but was made last.
    const int e = element(L"Unicode", L"é"), nihon = element(L"Unicode", L"日本"), ab = element(L"Unicode", L"a b");
    EXPECT_LT(e, nihon);
    EXPECT_LT(nihon, ab);
    const int unicode = handle(L"Unicode");
    // Ordinals follow creation order as well: ordinal 1 is "é" and ordinal 3 is "a b".
    EXPECT_EQ(ordinalName(unicode, 1), L"é");
    EXPECT_EQ(ordinalName(unicode, 3), L"a b");
    // Days holds one element per day of 2024, numbered consecutively: 2024-01-01 is day 1 and
    // 2024-12-31 is day 366, which is 365 numbers later.
    EXPECT_EQ(element(L"Days", L"2024-01-01") + 365, element(L"Days", L"2024-12-31"));
}

TEST_F(Sets, ModeZeroLooksUpModeOneCreatesInTheRootSet) {
    struct Row {
        const wchar_t* set;
        const wchar_t* name;
        int mode;
        int code;     // 0: success
        int created;  // second result
    };
    // Each row names the handle, the name, the mode, the expected error code and the expected
    // created flag. The last rows cover an empty name and the unknown mode 2 (both 411), and
    // Demand, which is not a set (413).
    const Row rows[] = {
        {L"Cities", L"Paris", 0, 0, 0},  {L"Cities", L"Paris", 1, 0, 0},  {L"Cities", L"Rome", 0, 406, 0},
        {L"Hubs", L"Paris", 0, 0, 0},    // looks up in the root set, not in Hubs
        {L"Hubs", L"Rome", 1, 0, 1},     // created in Cities only
        {L"c", L"Oslo", 1, 0, 1},        // through an index: its set
        {L"Fixed", L"a", 1, 0, 0},       {L"Fixed", L"d", 1, 405, 0},  {L"FixedHubs", L"Lyon", 1, 405, 0},
        {L"Days", L"2024-01-05", 1, 0, 0}, {L"Days", L"2025-01-01", 1, 405, 0},
        {L"Cities", L"", 1, 411, 0},     {L"Cities", L"Paris", 2, 411, 0},  {L"Demand", L"Paris", 0, 413, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.set) + L"/" + row.name + L"/" + std::to_wstring(row.mode)));
        const int set = handle(row.set);
        // The -1 start values show that a failed call leaves its outputs untouched.
        int e = -1, created = -1;
        const int status = engine().VelmoSetElementNumber(set, row.name, row.mode, &e, &created);
        if (row.code) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(lastError().code, row.code);
            EXPECT_EQ(e, -1);
            continue;
        }
        ASSERT_EQ(status, 1) << lastError().text;
        EXPECT_GT(e, 0);
        EXPECT_EQ(created, row.created);
        const int cities = handle(L"Cities");
        // Every name that succeeds outside Fixed and Days must then be a member of Cities, because
        // mode 0 and mode 1 both resolve to the root set.
        if (std::wstring(row.set) != L"Fixed" && std::wstring(row.set) != L"Days") {
            EXPECT_TRUE(contains(cities, row.name));
        }
    }
    EXPECT_FALSE(contains(handle(L"Hubs"), L"Rome")) << "mode 1 adds to the root set only";
    EXPECT_TRUE(contains(handle(L"Cities"), L"Rome"));
    // K's k100 already exists before the loop, so the Rome created in the loop must be numbered
    // after it.
    EXPECT_GT(element(L"Cities", L"Rome"), element(L"K", L"k100")) << "a new element gets the next number";
}

TEST_F(Sets, NameToElementFindsMembersOfThatVerySet) {
    // The check is membership in that very set and matches case: Hubs holds Amsterdam but not
    // Paris, and "paris" misses. A name from another family, such as Paris in Products, also
    // misses.
    const std::tuple<const wchar_t*, const wchar_t*, bool> rows[] = {
        {L"Cities", L"Paris", true},   {L"Hubs", L"Amsterdam", true},  {L"Hubs", L"Paris", false},
        {L"FixedHubs", L"Paris", true}, {L"FixedHubs", L"Berlin", false}, {L"w", L"2024-01-02", true},
        {L"w", L"2024-01-06", false},  {L"t", L"2024-01-06", true},    {L"Cities", L"paris", false},
        {L"Products", L"Paris", false},
    };
    for (const auto& [set, name, found] : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(set) + L"/" + name));
        int e = -1;
        EXPECT_EQ(engine().VelmoSetNameToElement(handle(set), name, &e), found ? 1 : 0);
        if (found) EXPECT_GT(e, 0);
        else {
            EXPECT_EQ(e, -1);
            // Each miss returns 0, leaves e at -1 and records code 406.
            EXPECT_EQ(lastError().code, 406);
        }
    }
}

TEST_F(Sets, AddElementRecursiveMultiAddsToTheSetAndItsSupersets) {
    const int hubs = handle(L"Hubs"), cities = handle(L"Cities");
    int rome = 0, created = 0;
    // Mode 1 through Hubs creates Rome in Cities only, so Rome can then be added recursively.
    ASSERT_EQ(engine().VelmoSetElementNumber(hubs, L"Rome", 1, &rome, &created), 1);
    int elements[2] = {rome, element(L"Cities", L"Paris")};
    ASSERT_EQ(engine().VelmoSetAddElementRecursiveMulti(hubs, 2, elements), 1);
    // Hubs grows from its two members to four. Cities stays at 4 because Rome and Paris are
    // already in it.
    EXPECT_EQ(card(hubs), 4);
    EXPECT_EQ(card(cities), 4);
    // Rome holds the highest element number, so it takes the last ordinal.
    EXPECT_EQ(ordinalName(hubs, 4), L"Rome") << "members in element-number order";
    // An element of another family is refused, and nothing of the batch is added.
    int mixed[2] = {element(L"Cities", L"Paris"), element(L"Products", L"p1")};
    const int workDays = handle(L"WorkDays");
    int days[1] = {element(L"Days", L"2024-03-01")};
    ASSERT_EQ(engine().VelmoSetAddElementRecursiveMulti(workDays, 1, days), 1);
    EXPECT_EQ(card(workDays), 5);
    const int hubsBefore = card(hubs);
    // Paris is valid, but p1 belongs to Products. The whole batch is refused, and Hubs keeps its
    // count.
    EXPECT_EQ(engine().VelmoSetAddElementRecursiveMulti(hubs, 2, mixed), 0);
    EXPECT_EQ(lastError().code, 406);
    EXPECT_EQ(card(hubs), hubsBefore);
}

TEST_F(Sets, AddElementToASubsetNeedsTheElementInItsSuperset) {
    const int hubs = handle(L"Hubs"), cities = handle(L"Cities");
    int e = 0;
    ASSERT_EQ(engine().VelmoSetAddElement(hubs, L"Paris", &e), 1);
    // Paris is element 3 of Cities, and adding it to the subset returns that same number.
    EXPECT_EQ(e, 3);
    EXPECT_EQ(engine().VelmoSetAddElement(hubs, L"Rome", &e), 0);
    EXPECT_EQ(lastError().code, 406);
    EXPECT_NE(lastError().text.find(L"'Rome' is not an element of 'Cities', the superset of 'Hubs'"), std::wstring::npos);
    // Adding to the root set creates Rome, which takes Cities from 3 to 4.
    ASSERT_EQ(engine().VelmoSetAddElement(cities, L"Rome", &e), 1);
    EXPECT_EQ(card(cities), 4);
}

// A message quotes a name whole as long as names ordinarily are, and only the start of a longer one.
TEST_F(Sets, AMissingNameIsQuotedWholeUpTo1024CharactersAndCutBeyond) {
    const int cities = handle(L"Cities");
    const struct {
        std::size_t length;
        bool cut;
    } rows[] = {{300, false}, {1024, false}, {1025, true}, {1'000'000, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(row.length);
        const std::wstring name(row.length, L'q');
        int e = -1;
        ASSERT_EQ(engine().VelmoSetNameToElement(cities, name.c_str(), &e), 0);
        // A cut name keeps its first 1024 characters and adds "..." inside the closing quote. For
        // example, 1025 q's are reported as 1024 q's followed by "...'".
        EXPECT_EQ(lastError().text,
                  L"'" + name.substr(0, 1024) + (row.cut ? L"...'" : L"'") + L" is not an element of set 'Cities'");
    }
}

TEST_F(Sets, NamesAndOrdinals) {
    const int longNames = handle(L"LongNames");
    // The first name is 5 + 250 = 255 characters and the second is 5 + 295 = 300.
    const std::wstring first = L"L255_" + std::wstring(250, L'a'), second = L"L300_" + std::wstring(295, L'b');
    EXPECT_EQ(ordinalName(longNames, 1), first);
    EXPECT_EQ(ordinalName(longNames, 2), second);
    std::vector<wchar_t> buffer(256, L'#');
    StringRecord record{256, buffer.data()};
    ASSERT_EQ(engine().VelmoSetElementToName(longNames, element(longNames, second), &record), 1);
    // The record reports the full size the name needs, 300 characters plus the terminator, even
    // though only 255 characters and a terminator fit into the 256-wide buffer.
    EXPECT_EQ(record.length, 301);
    EXPECT_EQ(std::wstring(buffer.data()), second.substr(0, 255));
    // The record is reset before each call because the call overwrites length with the needed
    // size.
    record = {256, buffer.data()};
    ASSERT_EQ(engine().VelmoSetElementToName(longNames, element(longNames, first), &record), 1);
    EXPECT_EQ(record.length, 256) << "255 characters and the terminator fit exactly";
    // LongNames has two members, so only ordinals 1 and 2 are valid.
    for (const int ordinal : {0, 3, -1}) {
        record = {256, buffer.data()};
        EXPECT_EQ(engine().VelmoSetOrdinalToName(longNames, ordinal, &record), 0);
        EXPECT_EQ(lastError().code, 406);
    }
    const int hubs = handle(L"Hubs");
    record = {256, buffer.data()};
    EXPECT_EQ(engine().VelmoSetElementToName(hubs, element(L"Cities", L"Paris"), &record), 0) << "not a member of Hubs";
    EXPECT_EQ(lastError().code, 406);
}

TEST_F(Sets, AnIndexHandleActsAsItsSetsHandle) {
    const int c = handle(L"c");
    // Set queries through c answer as for Cities: 3 members, with Berlin as number 2 and Paris at
    // ordinal 3.
    EXPECT_EQ(card(c), 3);
    EXPECT_EQ(element(c, L"Berlin"), 2);
    EXPECT_EQ(elementName(c, 3), L"Paris");
    int type = 0, full = 0, sliced = 0;
    ASSERT_EQ(engine().VelmoAttributeType(c, &type), 1);
    EXPECT_EQ(type, 60) << "its own attributes stay those of an index";
    ASSERT_EQ(engine().VelmoAttributeDimension(c, &full, &sliced), 1);
    EXPECT_EQ(full, 1);
    EXPECT_EQ(sliced, 1);
}

}  // namespace
}  // namespace standin_test
