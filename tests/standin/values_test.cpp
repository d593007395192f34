// Values: retrieving, assigning (checked, all or nothing), reading in batches in ascending order.

#include <algorithm>
#include <cstring>
#include <functional>
#include <numeric>

#include "StandinFixture.h"

namespace standin_test {
namespace {

class Values : public StandinTest {
protected:
    // One NextMulti call asking for `ask` rows of a `dim`-dimensional identifier.
    struct Batch {
        int status;
        int count;
        std::vector<int> tuples;
        std::vector<ValueRecord> values;
    };
    // Reserves ask × max(dim, 1) ints so that a scalar (dim 0) still gets one tuple slot per row.
    // count goes in as ask, and the engine overwrites it with the number of rows delivered. The
    // status, count, tuples and values come back by value.
    static Batch next(int h, int ask, int dim) {
        Batch b{0, ask, std::vector<int>(static_cast<std::size_t>(ask * std::max(dim, 1)), 0),
                std::vector<ValueRecord>(static_cast<std::size_t>(ask))};
        b.status = engine().VelmoValueNextMulti(h, &b.count, b.tuples.data(), b.values.data());
        return b;
    }

    // Reads a fresh handle's one-column rows 1024 at a time until a call fails or delivers none,
    // keeping only the first count tuples of each batch. The set's element numbers come out in
    // cursor order, and the handle is then deleted.
    static std::vector<int> members(const std::wstring& set) {
        const int h = handle(set);
        std::vector<int> out;
        for (Batch b = next(h, 1024, 1); b.status == 1 && b.count > 0; b = next(h, 1024, 1))
            out.insert(out.end(), b.tuples.begin(), b.tuples.begin() + b.count);
        engine().VelmoIdentifierHandleDelete(h);
        return out;
    }
};

TEST_F(Values, RetrieveSampleValues) {
    const int amsterdam = element(L"Cities", L"Amsterdam"), berlin = element(L"Cities", L"Berlin"),
              paris = element(L"Cities", L"Paris"), p2 = element(L"Products", L"p2");
    struct Row {
        const wchar_t* name;
        std::vector<int> tuple;
        int code;  // 0: a value
        std::function<void(const ValueRecord&)> check;
    };
    // Every missing value gives 124: Paris in Demand, the unknown number 999999, Berlin/p2 in
    // Stock, Big's unfilled cell and Paris outside Hubs. Capital and HubOf return element numbers
    // in intValue, and reading the set Hubs gives membership 1.
    const Row rows[] = {
        {L"Rate", {}, 0, [](const ValueRecord& v) { EXPECT_EQ(v.doubleValue, 0.25); }},
        {L"Count", {}, 0, [](const ValueRecord& v) { EXPECT_EQ(v.intValue, 7); }},
        {L"Demand", {amsterdam}, 0, [](const ValueRecord& v) { EXPECT_EQ(v.doubleValue, 10.0); }},
        {L"Demand", {berlin}, 0, [](const ValueRecord& v) { EXPECT_EQ(v.doubleValue, 20.0); }},
        {L"Demand", {paris}, 124, nullptr},
        {L"Demand", {999999}, 124, nullptr},  // no value there either
        {L"Stock", {amsterdam, p2}, 0, [](const ValueRecord& v) { EXPECT_EQ(v.intValue, 5); }},
        {L"Stock", {berlin, p2}, 124, nullptr},
        {L"Capital", {}, 0, [&](const ValueRecord& v) { EXPECT_EQ(v.intValue, paris); }},
        {L"HubOf", {paris}, 0, [&](const ValueRecord& v) { EXPECT_EQ(v.intValue, berlin); }},
        {L"Big", {element(L"I", L"i0001"), element(L"J", L"j0001")}, 124, nullptr},
        {L"Hubs", {amsterdam}, 0, [](const ValueRecord& v) { EXPECT_EQ(v.intValue, 1); }},  // membership
        {L"Hubs", {paris}, 124, nullptr},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        const int h = handle(row.name);
        ValueRecord value{};
        std::vector<int> tuple = row.tuple;
        // A scalar row has an empty tuple, so a null pointer is passed instead of data().
        const int status = engine().VelmoValueRetrieve(h, tuple.empty() ? nullptr : tuple.data(), &value);
        if (row.code) {
            EXPECT_EQ(status, 0);
            EXPECT_EQ(lastError().code, row.code);
        } else {
            ASSERT_EQ(status, 1) << lastError().text;
            row.check(value);
        }
    }
}

TEST_F(Values, TextsAreCutToTheCapacityAndStillSucceed) {
    const std::wstring label = L"Spree-Ufer ü";
    std::wstring longText;
    for (int i = 0; i < 150; ++i) longText += L"abcdé12345";
    struct Row {
        const wchar_t* name;
        const wchar_t* element;  // of Cities; null for a scalar
        int capacity;
        std::wstring whole;
    };
    const Row rows[] = {
        {L"Title", nullptr, 1024, L"abc"},     {L"Title", nullptr, 4, L"abc"},
        {L"Title", nullptr, 3, L"abc"},        {L"Title", nullptr, 1, L"abc"},
        {L"LongText", nullptr, 1024, longText}, {L"LongText", nullptr, 1501, longText},
        {L"Label", L"Berlin", 5, label},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)) + " capacity " + std::to_string(row.capacity));
        const int h = handle(row.name);
        int tuple = row.element ? element(L"Cities", row.element) : 0;
        // The 8 extra '#' after the capacity let the check below catch any write past it.
        std::vector<wchar_t> buffer(static_cast<std::size_t>(row.capacity) + 8, L'#');
        StringRecord record{row.capacity, buffer.data()};
        ASSERT_EQ(engine().VelmoValueRetrieve(h, row.element ? &tuple : nullptr, &record), 1);
        // length always reports the whole text plus its terminator, whatever the capacity. For
        // "abc" it is 4 even with capacity 1.
        EXPECT_EQ(record.length, static_cast<int>(row.whole.size()) + 1);
        // At most capacity - 1 characters are kept, leaving room for the terminator. For "abc"
        // with capacity 3, "ab" is kept, and with capacity 1 only the terminator is written.
        // LongText is 150 × 10 = 1500 characters, so capacity 1501 holds it exactly.
        const std::size_t kept = std::min(row.whole.size(), static_cast<std::size_t>(row.capacity) - 1);
        EXPECT_EQ(std::wstring(buffer.data()), row.whole.substr(0, kept));
        EXPECT_EQ(buffer[static_cast<std::size_t>(row.capacity)], L'#') << "nothing written past the capacity";
    }
}

// Runs the same test under control's end styles 0 and 1.
class EndOfData : public Values, public testing::WithParamInterface<int> {};

TEST_P(EndOfData, RowsComeInBatchesOfAtMostTheCountAsked) {
    ASSERT_EQ(control().set_end_style(GetParam()), 1);
    ASSERT_EQ(control().fill("Big", 2500), 1) << control().last_error();
    const int h = handle(L"Big");
    ASSERT_EQ(engine().VelmoValueResetHandle(h), 1);
    std::vector<int> counts;
    Batch b = next(h, 1024, 2);
    // The loop stops on a failed call or an empty batch, and b keeps that last batch for the
    // checks below.
    for (; b.status == 1 && b.count > 0; b = next(h, 1024, 2)) counts.push_back(b.count);
    // 2500 rows in batches of 1024 give 1024, 1024 and then 2500 - 2048 = 452.
    EXPECT_EQ(counts, (std::vector<int>{1024, 1024, 452}));
    EXPECT_EQ(b.count, 0);
    // Under style 0 the empty read fails with code 145. Under style 1 it succeeds with count 0.
    if (GetParam() == 0) {
        EXPECT_EQ(b.status, 0);
        EXPECT_EQ(lastError().code, 145);
    } else {
        EXPECT_EQ(b.status, 1);
    }
    // A reset starts again from the first row.
    ASSERT_EQ(engine().VelmoValueResetHandle(h), 1);
    // Asking for more than exist after a reset returns all 2500 rows at once.
    EXPECT_EQ(next(h, 3000, 2).count, 2500);
}

INSTANTIATE_TEST_SUITE_P(BothStyles, EndOfData, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& p) { return p.param == 0 ? "Code145" : "CountZero"; });

TEST_F(Values, RowsComeInAscendingTupleOrderWhateverTheAssignmentOrder) {
    const std::vector<int> is = members(L"I"), js = members(L"J");
    // 3000 tuples over the first 60 x 50 elements, assigned in a scrambled order and in batches.
    std::vector<int> order(3000);
    std::iota(order.begin(), order.end(), 0);
    // After reversing, order starts 2999, 2998, 2997, 2996 …. The loop then swaps each k with k +
    // 3 for k = 0, 7, 14 …, so order[0] becomes 2996 and order[3] becomes 2999.
    std::reverse(order.begin(), order.end());
    for (std::size_t k = 0; k + 7 < order.size(); k += 7) std::swap(order[k], order[k + 3]);
    const int h = handle(L"Big");
    for (std::size_t start = 0; start < order.size(); start += 1000) {
        std::vector<int> tuples;
        std::vector<ValueRecord> values;
        for (std::size_t k = start; k < start + 1000; ++k) {
            // Index n maps to the tuple (is[n / 50], js[n % 50]) and the value n, so every value
            // identifies its own tuple.
            tuples.push_back(is[static_cast<std::size_t>(order[k] / 50)]);
            tuples.push_back(js[static_cast<std::size_t>(order[k] % 50)]);
            values.push_back(ValueRecord{.doubleValue = order[k] * 1.0});
        }
        ASSERT_EQ(engine().VelmoValueAssignMulti(h, 1000, tuples.data(), values.data()), 1) << lastError().text;
    }
    std::vector<int> seen;
    // Reading 700 at a time, the value of each row must still point back to its first element.
    // That shows rows and values stay paired through the sorting.
    for (Batch b = next(h, 700, 2); b.count > 0; b = next(h, 700, 2))
        for (int k = 0; k < b.count; ++k) {
            EXPECT_EQ(b.tuples[static_cast<std::size_t>(2 * k)], is[static_cast<std::size_t>(b.values[static_cast<std::size_t>(k)].doubleValue) / 50]);
            seen.push_back(b.tuples[static_cast<std::size_t>(2 * k)]);
            seen.push_back(b.tuples[static_cast<std::size_t>(2 * k + 1)]);
        }
    // 3000 rows of two positions each.
    ASSERT_EQ(seen.size(), 6000u);
    // Each pair must be strictly greater than the one before, compared position by position. This
    // proves ascending order with no duplicate tuples.
    for (std::size_t k = 2; k < seen.size(); k += 2)
        EXPECT_TRUE(std::make_pair(seen[k - 2], seen[k - 1]) < std::make_pair(seen[k], seen[k + 1])) << "row " << k / 2;
}

TEST_F(Values, AscendingMeansSignedElementNumbersFirstPositionFirst) {
    // Elements created later carry higher numbers than names that sort before them.
    const int h = handle(L"Flow");
    // Mode 1 creates Aachen in Cities and returns its number, which is the highest so far.
    const int rome = [] {
        int e = 0, created = 0;
        const int cities = handle(L"Cities");
        EXPECT_EQ(engine().VelmoSetElementNumber(cities, L"Aachen", 1, &e, &created), 1);
        return e;
    }();
    int tuple[2] = {rome, element(L"Products", L"p1")};
    ValueRecord v{.doubleValue = 9};
    ASSERT_EQ(engine().VelmoValueAssign(h, tuple, &v), 1);
    std::vector<std::wstring> first;
    const int cities = handle(L"Cities");
    for (Batch b = next(h, 2, 2); b.count > 0; b = next(h, 2, 2))
        for (int k = 0; k < b.count; ++k) first.push_back(elementName(cities, b.tuples[static_cast<std::size_t>(2 * k)]));
    // Aachen sorts first by name but comes last, because rows are ordered by element number.
    EXPECT_EQ(first, (std::vector<std::wstring>{L"Amsterdam", L"Berlin", L"Paris", L"Aachen"}));
}

TEST_F(Values, ARowAssignedAfterTheFirstReadWaitsForTheNextReset) {
    const int h = handle(L"Demand");
    // The first read fixes a snapshot of Demand's two rows and delivers one of them.
    EXPECT_EQ(next(h, 1, 1).count, 1);
    int paris = element(L"Cities", L"Paris");
    ValueRecord v{.doubleValue = 30};
    ASSERT_EQ(engine().VelmoValueAssign(h, &paris, &v), 1);
    EXPECT_EQ(next(h, 10, 1).count, 1) << "the snapshot of the first read holds two rows";
    ASSERT_EQ(engine().VelmoValueResetHandle(h), 1);
    // After the reset, the new snapshot holds all three rows.
    EXPECT_EQ(next(h, 10, 1).count, 3);
}

TEST_F(Values, ScalarsAndSetsReadThroughTheCursorToo) {
    const int rate = handle(L"Rate");
    // A scalar reads as exactly one row with dim 0, and the next read delivers none.
    Batch b = next(rate, 1024, 0);
    ASSERT_EQ(b.count, 1);
    EXPECT_EQ(b.values[0].doubleValue, 0.25);
    EXPECT_EQ(next(rate, 1024, 0).count, 0);
    const int hubs = handle(L"Hubs");
    b = next(hubs, 1024, 1);
    // Hubs delivers its two members in element-number order, each with membership value 1.
    ASSERT_EQ(b.count, 2);
    EXPECT_EQ(elementName(hubs, b.tuples[0]), L"Amsterdam");
    EXPECT_EQ(elementName(hubs, b.tuples[1]), L"Berlin");
    EXPECT_EQ(b.values[1].intValue, 1);
    const int c = handle(L"c");  // an index reads as its set
    EXPECT_EQ(next(c, 1024, 1).count, 3);
}

TEST_F(Values, TextRowsAreCutPerRecord) {
    const int h = handle(L"Label");
    // One shared array of 8 characters, split into two records of capacity 4 each.
    std::vector<wchar_t> texts(2 * 4, L'#');
    std::vector<ValueRecord> values(2);
    values[0].stringValue = {4, texts.data()};
    values[1].stringValue = {4, texts.data() + 4};
    std::vector<int> tuples(2);
    int count = 2;
    ASSERT_EQ(engine().VelmoValueNextMulti(h, &count, tuples.data(), values.data()), 1);
    ASSERT_EQ(count, 2);
    // The first row keeps 3 characters. Its length of 6 says the full text has 5.
    EXPECT_EQ(std::wstring(texts.data()), L"can");
    EXPECT_EQ(values[0].stringValue.length, 6);
    // Berlin's 12-character label is cut to "Spr", and its length reports 13.
    EXPECT_EQ(std::wstring(texts.data() + 4), L"Spr");
    EXPECT_EQ(values[1].stringValue.length, 13);
}

TEST_F(Values, AssignMultiTakesAllRowsOrNone) {
    const int amsterdam = element(L"Cities", L"Amsterdam"), paris = element(L"Cities", L"Paris"),
              p1 = element(L"Products", L"p1");
    struct Row {
        const wchar_t* name;
        int code;
        std::vector<int> tuples;            // rows of the identifier's dimension
        std::vector<ValueRecord> values;
        const wchar_t* message;             // part of the engine's text
    };
    // Each batch holds one bad row and is refused whole. The Demand message shows rows counted
    // from 0 and positions from 1: p1, element 4, is the second of three rows and is reported as
    // row 1 at position 1. HubOf's value must lie in Hubs, and a null text in Label gives 411.
    const Row rows[] = {
        {L"Demand", 403, {amsterdam, p1, paris}, {{.doubleValue = 1}, {.doubleValue = 2}, {.doubleValue = 3}},
         L"element 4 ('p1') at position 1 (row 1) is not in set 'Cities' of 'Demand'"},
        {L"Flow", 403, {amsterdam, p1, p1, p1}, {{.doubleValue = 1}, {.doubleValue = 2}}, L"(row 1)"},
        {L"HubOf", 404, {amsterdam, paris}, {{.intValue = amsterdam}, {.intValue = paris}},
         L"value 3 ('Paris') (row 1) is not an element of 'Hubs', the range of 'HubOf'"},
        {L"Label", 411, {amsterdam, paris}, {{.stringValue = {2, const_cast<wchar_t*>(L"x")}}, {.stringValue = {0, nullptr}}},
         L"null text"},
        {L"Fixed", 405, {element(L"Fixed", L"a")}, {{.intValue = 0}}, L"'Fixed' is read-only"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        const int h = handle(row.name);
        // Count and data version are taken before each batch so that nothing else can account for
        // a change.
        const int before = card(h), versionBefore = version(h);
        std::vector<int> tuples = row.tuples;
        std::vector<ValueRecord> values = row.values;
        EXPECT_EQ(engine().VelmoValueAssignMulti(h, static_cast<int>(values.size()), tuples.data(), values.data()), 0);
        const LastError e = lastError();
        EXPECT_EQ(e.code, row.code);
        EXPECT_NE(e.text.find(row.message), std::wstring::npos) << testing::PrintToString(e.text);
        EXPECT_EQ(card(h), before);
        EXPECT_EQ(version(h), versionBefore) << "a refused batch changes nothing";
    }
}

TEST_F(Values, AssignStoresEveryStorageKind) {
    int amsterdam = element(L"Cities", L"Amsterdam"), berlin = element(L"Cities", L"Berlin");
    const int h = handle(L"Label");
    int tuples[2] = {amsterdam, berlin};
    ValueRecord values[2];
    // length 3 covers the three wide characters of "日本x".
    values[0].stringValue = {3, const_cast<wchar_t*>(L"日本x")};
    values[1].stringValue = {0, const_cast<wchar_t*>(L"")};  // lengths are logged, texts end at their terminator
    ASSERT_EQ(engine().VelmoValueAssignMulti(h, 2, tuples, values), 1);
    std::vector<wchar_t> buffer(16, 0);
    StringRecord record{16, buffer.data()};
    ASSERT_EQ(engine().VelmoValueRetrieve(h, &amsterdam, &record), 1);
    EXPECT_EQ(std::wstring(buffer.data()), L"日本x");
    record = {16, buffer.data()};
    ASSERT_EQ(engine().VelmoValueRetrieve(h, &berlin, &record), 1);
    // The empty text comes back as its terminator alone, so length is 1.
    EXPECT_EQ(record.length, 1);

    const int count = handle(L"Count");
    ValueRecord seven{.intValue = -7};
    ASSERT_EQ(engine().VelmoValueAssign(count, nullptr, &seven), 1);
    // The 123.0 prefill leaves nonzero bytes across the whole record, so the check below shows the
    // int retrieve overwrote all eight bytes.
    ValueRecord back{.doubleValue = 123.0};
    ASSERT_EQ(engine().VelmoValueRetrieve(count, nullptr, &back), 1);
    EXPECT_EQ(back.intValue, -7);
    std::int64_t whole = 0;
    std::memcpy(&whole, &back, sizeof whole);
    EXPECT_EQ(whole, static_cast<std::uint32_t>(-7)) << "an int fills the first four bytes, the next four are zero";
}

TEST_F(Values, TextsKeepTheirRowsThroughOverwritesAndRemovals) {
    const int label = handle(L"Label"), cities = handle(L"Cities");
    int amsterdam = element(cities, L"Amsterdam"), berlin = element(cities, L"Berlin"), paris = element(cities, L"Paris");
    // Retrieve takes a non-const tuple pointer, hence the int& parameters.
    const auto read = [&](int& at) {
        std::vector<wchar_t> buffer(64, 0);
        StringRecord record{64, buffer.data()};
        EXPECT_EQ(engine().VelmoValueRetrieve(label, &at, &record), 1);
        return std::wstring(buffer.data());
    };
    const auto assign = [&](int& at, const wchar_t* text) {
        StringRecord record{static_cast<int>(std::wcslen(text)), const_cast<wchar_t*>(text)};
        ASSERT_EQ(engine().VelmoValueAssign(label, &at, &record), 1);
    };
    assign(amsterdam, L"a text much longer than the first");
    assign(paris, L"Seine");
    // Shortening Amsterdam's text must not disturb Paris's text, which was stored after the longer
    // one.
    assign(amsterdam, L"short");
    EXPECT_EQ(read(amsterdam), L"short");
    EXPECT_EQ(read(berlin), L"Spree-Ufer ü");
    EXPECT_EQ(read(paris), L"Seine");
    ValueRecord leave{.intValue = 0};
    // Membership value 0 removes Amsterdam from Cities, and its Label row goes with it, leaving
    // Berlin and Paris.
    ASSERT_EQ(engine().VelmoValueAssign(cities, &amsterdam, &leave), 1);  // Amsterdam's text goes with it
    EXPECT_EQ(card(label), 2);
    EXPECT_EQ(read(berlin), L"Spree-Ufer ü");
    EXPECT_EQ(read(paris), L"Seine");
}

TEST_F(Values, ReadOnlyRefusesEveryChange) {
    const int fixed = handle(L"Fixed"), fixedHubs = handle(L"FixedHubs"), days = handle(L"Days"), f = handle(L"f");
    // Only this handle carries kReadOnly. Demand itself stays writable through other handles.
    const int readOnlyDemand = handle(L"Demand", kHandleFlags | kReadOnly);
    int a = element(fixed, L"a");
    int amsterdam = element(L"Cities", L"Amsterdam");
    int out = 0, created = 0;
    ValueRecord one{.intValue = 1}, ten{.doubleValue = 10};
    const std::pair<const char*, std::function<int()>> rows[] = {
        {"add to a read-only set", [&] { return engine().VelmoSetAddElement(fixed, L"d", &out); }},
        {"create in a read-only set", [&] { return engine().VelmoSetElementNumber(fixed, L"d", 1, &out, &created); }},
        {"add through its index", [&] { return engine().VelmoSetAddElement(f, L"d", &out); }},
        {"add recursively to a read-only subset", [&] { return engine().VelmoSetAddElementRecursiveMulti(fixedHubs, 1, &amsterdam); }},
        {"empty a read-only set", [&] { return engine().VelmoIdentifierEmpty(fixed); }},
        {"assign membership", [&] { return engine().VelmoValueAssign(fixed, &a, &one); }},
        {"add a period to a calendar", [&] { return engine().VelmoSetAddElement(days, L"2025-01-01", &out); }},
        {"assign through a read-only handle", [&] { return engine().VelmoValueAssign(readOnlyDemand, &amsterdam, &ten); }},
        {"empty through a read-only handle", [&] { return engine().VelmoIdentifierEmpty(readOnlyDemand); }},
    };
    for (const auto& [what, change] : rows) {
        SCOPED_TRACE(what);
        // Every kind of change fails with status 0 and code 405.
        EXPECT_EQ(change(), 0);
        EXPECT_EQ(lastError().code, 405);
    }
    // The counts afterwards show that no refused call changed anything: Fixed 3, FixedHubs 1, Days
    // 366 and Demand 2.
    EXPECT_EQ(card(fixed), 3);
    EXPECT_EQ(card(fixedHubs), 1);
    EXPECT_EQ(card(days), 366);
    EXPECT_EQ(card(readOnlyDemand), 2);
    int flags = 0;
    ASSERT_EQ(engine().VelmoAttributeFlagsGet(f, &flags), 1);
    EXPECT_EQ(flags & kReadOnly, kReadOnly) << "an index reports the read-only bit of its set";
    ASSERT_EQ(engine().VelmoAttributeFlagsGet(days, &flags), 1);
    EXPECT_EQ(flags & kReadOnly, kReadOnly) << "a calendar's periods are fixed";
}

TEST_F(Values, DataVersionChangesOnEveryChangeAndOnlyThen) {
    const int h = handle(L"Demand");
    int paris = element(L"Cities", L"Paris");
    int v = version(h);
    ValueRecord value{.doubleValue = 5};
    ASSERT_EQ(engine().VelmoValueAssign(h, &paris, &value), 1);
    EXPECT_NE(version(h), v);
    v = version(h);
    // Demand now has three rows. Reading them through the cursor and by retrieve leaves the
    // version as it was.
    EXPECT_EQ(next(h, 10, 1).count, 3);
    ASSERT_EQ(engine().VelmoValueRetrieve(h, &paris, &value), 1);
    EXPECT_EQ(version(h), v) << "reading changes nothing";
    // Emptying changes the version again and removes every row.
    ASSERT_EQ(engine().VelmoIdentifierEmpty(h), 1);
    EXPECT_NE(version(h), v);
    EXPECT_EQ(card(h), 0);
}

TEST_F(Values, EmptyingASetTakesItsSubsetsAndTheValuesOverItAlong) {
    const int cities = handle(L"Cities"), hubs = handle(L"Hubs"), demand = handle(L"Demand"), hubOf = handle(L"HubOf"),
              flow = handle(L"Flow"), capital = handle(L"Capital");
    ASSERT_EQ(engine().VelmoIdentifierEmpty(cities), 1);
    // Emptying Cities clears its subset Hubs and the identifiers indexed over it: Demand, HubOf
    // and Flow.
    for (const int h : {cities, hubs, demand, hubOf, flow}) EXPECT_EQ(card(h), 0);
    EXPECT_EQ(card(capital), 0) << "an element value that left its range goes too";
    EXPECT_EQ(card(handle(L"FixedHubs")), 0) << "a read-only subset follows its superset";
    // The elements come back under their old numbers.
    int again = 0;
    ASSERT_EQ(engine().VelmoSetAddElement(cities, L"Paris", &again), 1);
    // Paris was element 3 before the emptying and gets 3 again.
    EXPECT_EQ(again, 3);
}

// Flow's rows out of order, then every one of them purged: the next read finds nothing to sort.
TEST_F(Values, RowsOutOfOrderThatAllLeaveReadAsNone) {
    const int flow = handle(L"Flow");
    int tuple[2] = {element(L"Cities", L"Amsterdam"), element(L"Products", L"p2")};
    ValueRecord v{.doubleValue = 9};
    ASSERT_EQ(engine().VelmoValueAssign(flow, tuple, &v), 1);
    // Emptying Cities removes every Flow row, including the one just added.
    ASSERT_EQ(engine().VelmoIdentifierEmpty(handle(L"Cities")), 1);
    const Batch b = next(flow, 10, 2);
    EXPECT_EQ(b.count, 0);
    // The first read after that delivers nothing and records code 145, as under end style 0.
    EXPECT_EQ(lastError().code, 145);
}

TEST_F(Values, AssignedMembershipZeroRemovesTheElement) {
    const int hubs = handle(L"Hubs");
    int rows[3] = {element(L"Cities", L"Paris"), element(L"Cities", L"Amsterdam"), element(L"Cities", L"Paris")};
    // Paris gets 1 and then 0, Amsterdam gets 0. Rows apply in order, so Paris's last row removes
    // it, and only Berlin is left.
    ValueRecord values[3] = {{.intValue = 1}, {.intValue = 0}, {.intValue = 0}};
    ASSERT_EQ(engine().VelmoValueAssignMulti(hubs, 3, rows, values), 1);
    EXPECT_EQ(members(L"Hubs"), (std::vector<int>{element(L"Cities", L"Berlin")})) << "the last row for an element decides";
    EXPECT_EQ(card(handle(L"HubOf")), 1) << "HubOf(Amsterdam) was Amsterdam, which left Hubs";
}

}  // namespace
}  // namespace standin_test
