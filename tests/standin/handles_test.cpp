// Handles: new per call, flags kept, handle 0 never valid, domain handles counted and released.

#include <functional>

#include "StandinFixture.h"

namespace standin_test {
namespace {

// Test fixture for identifier handles that adds one name reader on top of the inherited
// StandinTest helpers: engine(), control(), handle(), card() and lastError().
class Handles : public StandinTest {
protected:
    // Reads the attribute name of handle h into a zero-filled 256-character buffer and returns the
    // text up to the first terminator. If the read fails, the test records a failure, and the
    // result is the empty string because nothing was written over the zeros.
    static std::wstring name(int h) {
        std::vector<wchar_t> buffer(256, 0);
        StringRecord record{256, buffer.data()};
        EXPECT_EQ(engine().VelmoAttributeName(h, &record), 1);
        return buffer.data();
    }
};

// Two creations for the same identifier must give two distinct non-zero handles. Deleting one of
// them succeeds once; a second delete returns 0 with code 402. The live count then falls from 2 to
// 1, and the other handle still answers.
TEST_F(Handles, EveryCreationGivesANewHandleThatDeletesOnce) {
    const int a = handle(L"Demand"), b = handle(L"Demand");
    EXPECT_NE(a, 0);
    EXPECT_NE(a, b);
    // Exactly 2 live handles means the fixture starts each test with none live, and a second
    // creation does not share the first one's entry.
    EXPECT_EQ(control().live_identifier_handles(), 2);
    EXPECT_EQ(engine().VelmoIdentifierHandleDelete(a), 1);
    EXPECT_EQ(engine().VelmoIdentifierHandleDelete(a), 0);
    EXPECT_EQ(lastError().code, 402);
    // After the successful delete, the failed second delete must not have lowered the count a
    // second time.
    EXPECT_EQ(control().live_identifier_handles(), 1);
    EXPECT_EQ(card(b), 2) << "the other handle lives on";
}

// Every call that takes a handle is tried with 0. Each must return 0 with code 402 and leave all
// of its outputs as they were.
TEST_F(Handles, HandleZeroIsNeverValidAndLeavesOutputsUntouched) {
    // Sentinel outputs: -7, -7.5, a buffer of '#' and a record length of 16. Any write by a
    // failing call shows up as a changed sentinel.
    int out = -7;
    ValueRecord value{.doubleValue = -7.5};
    std::vector<wchar_t> buffer(16, L'#');
    StringRecord record{16, buffer.data()};
    // Each row pairs a label with a closure that captures the sentinels by reference, so one loop
    // checks all fourteen calls against the same expectations.
    const std::pair<const char*, std::function<int()>> rows[] = {
        {"type", [&] { return engine().VelmoAttributeType(0, &out); }},
        {"storage", [&] { return engine().VelmoAttributeStorage(0, &out); }},
        {"flags", [&] { return engine().VelmoAttributeFlagsGet(0, &out); }},
        {"card", [&] { return engine().VelmoValueCard(0, &out); }},
        {"version", [&] { return engine().VelmoIdentifierDataVersion(0, &out); }},
        {"range", [&] { return engine().VelmoAttributeElementRange(0, &out); }},
        {"root domain", [&] { return engine().VelmoAttributeRootDomain(0, &out); }},
        {"retrieve", [&] { return engine().VelmoValueRetrieve(0, &out, &value); }},
        {"next", [&] { return engine().VelmoValueNext(0, &out, &value); }},
        {"name", [&] { return engine().VelmoAttributeName(0, &record); }},
        {"element name", [&] { return engine().VelmoSetElementToName(0, 1, &record); }},
        {"delete", [&] { return engine().VelmoIdentifierHandleDelete(0); }},
        {"procedure delete", [&] { return engine().VelmoProcedureHandleDelete(0); }},
        {"node type", [&] { return engine().VelmoMeType(0, &out); }},
    };
    for (const auto& [what, use] : rows) {
        SCOPED_TRACE(what);
        EXPECT_EQ(use(), 0);
        EXPECT_EQ(lastError().code, 402);
        EXPECT_EQ(out, -7);
        EXPECT_EQ(value.doubleValue, -7.5);
        // The record length stays 16, so a failing call does not even report the length a name
        // would need.
        EXPECT_EQ(record.length, 16);
        EXPECT_EQ(buffer[0], L'#');
    }
    // No failed call may leave a handle behind.
    EXPECT_EQ(liveHandles(), 0);
}

// Each row is (identifier, flags given, flags reported). Most identifiers report the flags exactly
// as given. Fixed adds kReadOnly on top, so 72 is reported as 72 | kReadOnly. Days reports
// kReadOnly even when 0 is given.
TEST_F(Handles, FlagsGivenAreKept) {
    const std::tuple<const wchar_t*, int, int> rows[] = {
        {L"Demand", 72, 72}, {L"Demand", 8264, 8264}, {L"Fixed", 72, 72 | kReadOnly}, {L"Days", 0, kReadOnly}};
    for (const auto& [identifier, given, reported] : rows) {
        const int h = handle(identifier, given);
        int flags = 0;
        ASSERT_EQ(engine().VelmoAttributeFlagsGet(h, &flags), 1);
        EXPECT_EQ(flags, reported) << testing::PrintToString(std::wstring(identifier)) << " " << given;
    }
    const int h = handle(L"Cities");
    // After the set, a get must return exactly the 4 that was set.
    ASSERT_EQ(engine().VelmoAttributeFlagsSet(h, 4), 1);
    int flags = 0;
    ASSERT_EQ(engine().VelmoAttributeFlagsGet(h, &flags), 1);
    EXPECT_EQ(flags, 4);
}

// The root domain and the declaration domain each hand out one fresh set handle per dimension.
// These handles count in live_set_handles until they are deleted one by one.
TEST_F(Handles, DomainsHandOutFreshSetHandlesThatMustBeDeleted) {
    // Names of the root sets and of the declaration-domain entries, in dimension order.
    struct Row {
        const wchar_t* identifier;
        std::vector<std::wstring> root, declaration;
    };
    // Flow has dimension 2, with roots Cities and Products and declaration indices c and p. The
    // index c is its own one-dimensional case with Cities in both lists. w is declared over
    // WorkDays, whose root is Days. Rate is scalar, so both lists are empty.
    const Row rows[] = {
        {L"Flow", {L"Cities", L"Products"}, {L"c", L"p"}},
        {L"Big3", {L"I", L"J", L"K"}, {L"i", L"j", L"k"}},
        {L"WorkStart", {L"Cities"}, {L"c"}},
        {L"c", {L"Cities"}, {L"Cities"}},
        {L"w", {L"Days"}, {L"WorkDays"}},
        {L"Cities", {L"Cities"}, {L"Cities"}},
        {L"Hubs", {L"Cities"}, {L"Cities"}},
        {L"Rate", {}, {}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.identifier)));
        const int h = handle(row.identifier);
        int full = -1, sliced = -1;
        // With no slicing, the sliced dimension must equal the full one.
        ASSERT_EQ(engine().VelmoAttributeDimension(h, &full, &sliced), 1);
        EXPECT_EQ(full, static_cast<int>(row.root.size()));
        EXPECT_EQ(sliced, full);
        // Both kinds of domain go through the same checks.
        for (const bool root : {true, false}) {
            // The buffer has 32 zeros, more than any dimension here. The entry at index full must
            // still be 0 afterwards.
            std::vector<int> domain(32, 0);
            ASSERT_EQ(root ? engine().VelmoAttributeRootDomain(h, domain.data())
                           : engine().VelmoAttributeDeclarationDomain(h, domain.data()),
                      1);
            std::vector<std::wstring> names;
            for (int p = 0; p < full; ++p) names.push_back(name(domain[static_cast<std::size_t>(p)]));
            EXPECT_EQ(names, root ? row.root : row.declaration);
            EXPECT_EQ(domain[static_cast<std::size_t>(full)], 0) << "nothing written past the dimension";
            // Each domain call creates exactly full set handles. All of them are deleted before
            // the next pass, so the count returns to 0 and the next pass is not inflated.
            EXPECT_EQ(control().live_set_handles(), full);
            for (int p = 0; p < full; ++p) EXPECT_EQ(engine().VelmoIdentifierHandleDelete(domain[static_cast<std::size_t>(p)]), 1);
            EXPECT_EQ(control().live_set_handles(), 0);
        }
        // The identifier handle is released as well, so each row starts without leftovers from the
        // one before.
        ASSERT_EQ(engine().VelmoIdentifierHandleDelete(h), 1);
    }
    // The range of an element parameter, and of anything else: no set at all.
    const int hubOf = handle(L"HubOf"), rate = handle(L"Rate");
    int range = -1;
    ASSERT_EQ(engine().VelmoAttributeElementRange(hubOf, &range), 1);
    EXPECT_EQ(name(range), L"Hubs");
    EXPECT_EQ(control().live_set_handles(), 1);
    ASSERT_EQ(engine().VelmoIdentifierHandleDelete(range), 1);
    ASSERT_EQ(engine().VelmoAttributeElementRange(rate, &range), 1);
    EXPECT_EQ(range, 0);
    // The return values of these deletes are ignored. The final liveHandles() check shows that
    // every handle was released.
    engine().VelmoIdentifierHandleDelete(hubOf);
    engine().VelmoIdentifierHandleDelete(rate);
    EXPECT_EQ(liveHandles(), 0);
}

// Each row gives the type, storage and dimension the engine reports for one identifier. The row
// also checks that the name reads back unchanged and that nothing is sliced.
TEST_F(Handles, AttributesOfEachKindOfIdentifier) {
    struct Row {
        const wchar_t* name;
        int type, storage, dimension;
    };
    const Row rows[] = {
        {L"Cities", 1, 2, 1},      {L"Hubs", 2, 2, 1},       {L"Days", 1, 2, 1},      {L"WorkDays", 2, 2, 1},
        {L"c", 60, 2, 1},          {L"Rate", 30, 1, 0},      {L"Count", 30, 2, 0},    {L"Title", 32, 4, 0},
        {L"Demand", 30, 1, 1},     {L"Flow", 40, 1, 2},      {L"Stock", 30, 2, 2},    {L"Label", 32, 4, 1},
        {L"Capital", 31, 3, 0},    {L"HubOf", 31, 3, 1},     {L"OddElement", 31, 3, 0}, {L"Bad", 50, 1, 0},
        {L"Big3", 30, 1, 3},       {L"LibParam", 30, 1, 0},  {L"BrokenChild", 30, 1, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(row.name)));
        const int h = handle(row.name);
        int type = 0, storage = 0, full = -1, sliced = -1;
        ASSERT_EQ(engine().VelmoAttributeType(h, &type), 1);
        ASSERT_EQ(engine().VelmoAttributeStorage(h, &storage), 1);
        ASSERT_EQ(engine().VelmoAttributeDimension(h, &full, &sliced), 1);
        EXPECT_EQ(type, row.type);
        EXPECT_EQ(storage, row.storage);
        EXPECT_EQ(full, row.dimension);
        EXPECT_EQ(name(h), row.name);
        // The buffer is filled with -1. Exactly dimension entries must be written as 0. For
        // example, Flow writes two zeros and the other 30 entries stay -1.
        std::vector<int> slicing(32, -1);
        ASSERT_EQ(engine().VelmoAttributeSlicing(h, slicing.data()), 1);
        EXPECT_EQ(std::count(slicing.begin(), slicing.end(), 0), row.dimension) << "nothing is sliced";
    }
}

// Names that are not data identifiers get no handle: the call returns 0, h stays -1 and the code
// depends on the name. Unknown names, including the empty one, give 401. Solve, Data and Loose
// give 413.
TEST_F(Handles, WhatIsNotAnIdentifierGetsNoHandle) {
    const std::pair<const wchar_t*, int> rows[] = {
        {L"Nope", 401}, {L"Solve", 413}, {L"Data", 413}, {L"Loose", 413}, {L"", 401}};
    for (const auto& [name, code] : rows) {
        int h = -1;
        EXPECT_EQ(engine().VelmoIdentifierHandleCreate(name, nullptr, nullptr, kHandleFlags, &h), 0);
        EXPECT_EQ(h, -1);
        EXPECT_EQ(lastError().code, code) << testing::PrintToString(std::wstring(name));
    }
    int h = -1;
    // An all-zero slicing pair is accepted as no slicing. The restricted pair {1, 0} with a null
    // second pointer fails with code 414.
    int zeros[2] = {0, 0}, restricted[2] = {1, 0};
    EXPECT_EQ(engine().VelmoIdentifierHandleCreate(L"Flow", zeros, zeros, kHandleFlags, &h), 1) << "all-zero: no slicing";
    EXPECT_EQ(engine().VelmoIdentifierHandleCreate(L"Flow", restricted, nullptr, kHandleFlags, &h), 0);
    EXPECT_EQ(lastError().code, 414);
}

// Reloading the model, even from the same file, voids every identifier and procedure handle taken
// before the load. The old number h then fails with code 402. A handle taken after the load gets a
// different number.
TEST_F(Handles, ALoadVoidsEveryHandleOfTheModelBefore) {
    const int h = handle(L"Demand");
    int procedure = 0, count = 0, types[32];
    ASSERT_EQ(engine().VelmoProcedureHandleCreate(L"Solve", &procedure, &count, types), 1);
    ASSERT_EQ(control().load_model_file(STANDIN_SAMPLE_MODEL), 1);
    EXPECT_EQ(liveHandles(), 0);
    int n = -1;
    EXPECT_EQ(engine().VelmoValueCard(h, &n), 0);
    EXPECT_EQ(lastError().code, 402);
    EXPECT_EQ(engine().VelmoProcedureHandleDelete(procedure), 0);
    EXPECT_NE(handle(L"Demand"), h) << "handles are never handed out twice";
}

// Identifier handles and procedure handles are separate kinds. Passing one to the other kind's
// delete fails with code 413, and the procedure handle stays live until its own delete.
TEST_F(Handles, KindsOfHandleDoNotMix) {
    const int h = handle(L"Demand");
    int procedure = 0, count = 0, types[32];
    ASSERT_EQ(engine().VelmoProcedureHandleCreate(L"TwoArgs", &procedure, &count, types), 1);
    EXPECT_EQ(engine().VelmoIdentifierHandleDelete(procedure), 0);
    EXPECT_EQ(lastError().code, 413);
    EXPECT_EQ(engine().VelmoProcedureHandleDelete(h), 0);
    EXPECT_EQ(lastError().code, 413);
    int element = 0;
    // Code 413 also applies to a set call given a parameter handle.
    EXPECT_EQ(engine().VelmoSetNameToElement(h, L"Paris", &element), 0) << "a parameter is no set";
    EXPECT_EQ(lastError().code, 413);
    EXPECT_EQ(control().live_procedure_handles(), 1);
    EXPECT_EQ(engine().VelmoProcedureHandleDelete(procedure), 1);
    EXPECT_EQ(control().live_procedure_handles(), 0);
}

}  // namespace
}  // namespace standin_test
