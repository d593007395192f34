// Index domains against the stand-in engine: which sets they hold, the flag they set, the names
// they give, and that every set handle they take goes back to the engine.

#include <cctype>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "BindingFixture.h"
#include "VelmoDomain.h"
#include "VelmoException.h"

namespace binding_test {
namespace {

using velmopy::elementNameAt;
using velmopy::VelmoCallDomain;
using velmopy::VelmoDeclarationDomain;
using velmopy::VelmoDomain;
using velmopy::VelmoRangeDomain;
using velmopy::VelmoRootDomain;

// The values index kKindNames, so the two orders must match.
enum class Kind { Root, Declaration, Call };

std::unique_ptr<VelmoDomain> makeDomain(Kind kind) {
    switch (kind) {
        case Kind::Root: return std::make_unique<VelmoRootDomain>();
        case Kind::Declaration: return std::make_unique<VelmoDeclarationDomain>();
        case Kind::Call: return std::make_unique<VelmoCallDomain>();
    }
    // Reached only for a value outside the enum.
    return nullptr;
}

struct DomainCase {
    const wchar_t* identifier;
    Kind kind;
    std::vector<std::wstring> sets;  // names of the domain's sets, by position
};

const char* const kKindNames[] = {"Root", "Declaration", "Call"};

void PrintTo(const DomainCase& c, std::ostream* out) {
    *out << kKindNames[static_cast<int>(c.kind)] << " domain of " << velmopy::lossyUtf8(c.identifier);
}

// Joins identifier and kind, so "Flow" with Kind::Call gives "FlowCall"; each instantiated case
// needs a distinct result.
std::string caseName(const ::testing::TestParamInfo<DomainCase>& info) {
    return velmopy::lossyUtf8(info.param.identifier) + kKindNames[static_cast<int>(info.param.kind)];
}

class DomainContents : public BindingTest, public ::testing::WithParamInterface<DomainCase> {};

TEST_P(DomainContents, HoldsTheSetsFlagsThemAndGivesThemBack) {
    const DomainCase& c = GetParam();
    Handle identifier(c.identifier);
    // Counted after the identifier handle is made, so only the domain's set handles change it.
    const int setsBefore = control().live_set_handles();
    {
        std::unique_ptr<VelmoDomain> domain = makeDomain(c.kind);
        // Started after the domain is built and before init, so the flag calls logged are the ones
        // init makes.
        startLog();
        domain->init(static_cast<unsigned>(identifier.id));

        const auto n = static_cast<std::int64_t>(c.sets.size());
        // None of these cases is sliced, so both dimensions equal the number of sets.
        EXPECT_EQ(domain->fullDimension, n);
        EXPECT_EQ(domain->slicedDimension, n);
        EXPECT_EQ(domain->fixedPositions, 0);
        EXPECT_EQ(domain->name(), c.identifier);
        std::vector<std::wstring> names;
        for (std::int64_t i = 0; i < n; ++i) names.push_back(identifierName(domain->setHandles[i]));
        EXPECT_EQ(names, c.sets);
        // The first set handle, or 0 for a domain with no sets, as for Rate.
        EXPECT_EQ(domain->firstFreeSet(), n ? domain->setHandles[0] : 0);

        // Flag 4 on every set of the domain, in position order.
        const std::vector<StandinCall> flags = log("VelmoAttributeFlagsSet");
        // Stops here when the count differs, before indexing setHandles by the log's positions.
        ASSERT_EQ(static_cast<std::int64_t>(flags.size()), n);
        for (std::size_t i = 0; i < flags.size(); ++i) {
            EXPECT_EQ(flags[i].handle, domain->setHandles[i]);
            EXPECT_EQ(flags[i].flags, 4);
        }
        EXPECT_EQ(control().live_set_handles(), setsBefore + n);
    }
    // The domain's scope has ended, so its destructor must have given every set back.
    EXPECT_EQ(control().live_set_handles(), setsBefore);
}

INSTANTIATE_TEST_SUITE_P(
    Domains, DomainContents,
    ::testing::Values(DomainCase{L"Flow", Kind::Root, {L"Cities", L"Products"}},
                      DomainCase{L"Flow", Kind::Declaration, {L"c", L"p"}},
                      DomainCase{L"Flow", Kind::Call, {L"c", L"p"}},
                      DomainCase{L"c", Kind::Root, {L"Cities"}},
                      DomainCase{L"c", Kind::Declaration, {L"Cities"}},
                      DomainCase{L"Hubs", Kind::Root, {L"Cities"}},
                      DomainCase{L"Hubs", Kind::Declaration, {L"Cities"}},
                      DomainCase{L"Rate", Kind::Root, {}}),
    caseName);

// The engine hands out the domain's sets even when the dimensions could not be read first: the
// domain then holds handles beyond its (zero) dimensions, and must give them back all the same.
class DomainWithoutDimensions : public BindingTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(DomainWithoutDimensions, GivesBackTheSetsItGot) {
    Handle flow(L"Flow");
    const int setsBefore = control().live_set_handles();
    {
        std::unique_ptr<VelmoDomain> domain = makeDomain(GetParam());
        ASSERT_EQ(control().inject_failure("VelmoAttributeDimension", 1, 0, ""), 1);
        domain->init(static_cast<unsigned>(flow.id));
        EXPECT_EQ(domain->fullDimension, 0);
        // Flow's two sets are still handed out, as in the Flow cases above.
        EXPECT_EQ(control().live_set_handles(), setsBefore + 2);
        domain->init(static_cast<unsigned>(flow.id));  // a second init gives the first sets back
        EXPECT_EQ(control().live_set_handles(), setsBefore + 2);
    }
    EXPECT_EQ(control().live_set_handles(), setsBefore);
}

INSTANTIATE_TEST_SUITE_P(Domains, DomainWithoutDimensions, ::testing::Values(Kind::Root, Kind::Declaration, Kind::Call),
                         [](const auto& info) { return std::string(kKindNames[static_cast<int>(info.param)]); });

class DomainTest : public BindingTest {};

TEST_F(DomainTest, RootDomainOfHandleZeroAsksOnlyForTheDomain) {
    VelmoRootDomain domain;
    startLog();
    // With handle 0 the log holds only the root-domain request: no sets are taken and none is
    // flagged.
    domain.init(0);
    EXPECT_EQ(logFunctions(), std::vector<std::string>{"VelmoAttributeRootDomain"});
    EXPECT_EQ(domain.slicedDimension, 0);
    EXPECT_EQ(domain.firstFreeSet(), 0);
}

TEST_F(DomainTest, SecondInitGivesTheFirstSetsBack) {
    Handle flow(L"Flow");
    const int setsBefore = control().live_set_handles();
    VelmoDeclarationDomain domain;
    domain.init(static_cast<unsigned>(flow.id));
    domain.init(static_cast<unsigned>(flow.id));
    // The same two sets remain, not four, and position 1 is again "p".
    EXPECT_EQ(control().live_set_handles(), setsBefore + 2);
    EXPECT_EQ(identifierName(domain.setHandles[1]), L"p");
}

TEST_F(DomainTest, RangeDomainHoldsTheRangeSetAndDeletesIt) {
    Handle hubOf(L"HubOf");
    const int setsBefore = control().live_set_handles();
    {
        VelmoRangeDomain range;
        // HubOf's range is the single set Hubs, and element names resolve through it.
        range.init(static_cast<unsigned>(hubOf.id));
        EXPECT_EQ(range.slicedDimension, 1);
        EXPECT_EQ(identifierName(range.firstFreeSet()), L"Hubs");
        EXPECT_EQ(elementNameAt(range, 0, static_cast<unsigned>(element(L"Cities", L"Berlin"))), L"Berlin");
        EXPECT_EQ(control().live_set_handles(), setsBefore + 1);
    }
    EXPECT_EQ(control().live_set_handles(), setsBefore);
}

TEST_F(DomainTest, RangeDomainOfAParameterWithoutRangeIsEmpty) {
    Handle demand(L"Demand");
    VelmoRangeDomain range;
    range.init(static_cast<unsigned>(demand.id));
    EXPECT_EQ(range.slicedDimension, 0);
    // With no sets, any position is outside the domain and gives an empty name.
    EXPECT_EQ(elementNameAt(range, 0, 1), L"");
}

struct NameCase {
    const char* what;  // also the test's name
    std::wstring element;      // name of an element of LongNames, or empty for a number not in it
    std::uint64_t position;
    std::wstring expected;
    // How many VelmoSetElementToNameW calls elementNameAt is expected to make.
    unsigned engineReads;
};

void PrintTo(const NameCase& c, std::ostream* out) { *out << c.what; }

// Non-alphanumeric characters become underscores, so "255 characters come back whole" becomes
// "255_characters_come_back_whole".
std::string nameCaseName(const ::testing::TestParamInfo<NameCase>& info) {
    std::string name = info.param.what;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
}

class ElementNameAt : public BindingTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ElementNameAt, GivesWholeNamesAndEmptyOutsideTheDomain) {
    const NameCase& c = GetParam();
    Handle longNames(L"LongNames");
    VelmoDeclarationDomain domain;
    domain.init(static_cast<unsigned>(longNames.id));
    // An empty element picks Paris from Cities, a number that is not an element of LongNames.
    const int e = c.element.empty() ? element(L"Cities", L"Paris") : element(L"LongNames", c.element);
    startLog();
    EXPECT_EQ(elementNameAt(domain, c.position, static_cast<unsigned>(e)), c.expected) << c.what;
    EXPECT_EQ(log("VelmoSetElementToNameW").size(), c.engineReads) << c.what;
}

// The prefixes are 5 characters, so k255 has 255 characters and k300 has 300.
const std::wstring k255 = L"L255_" + std::wstring(250, L'a');
const std::wstring k300 = L"L300_" + std::wstring(295, L'b');

// A 255-character name comes back from one read and a 300-character one takes a second. A position
// outside the domain gives an empty name without any read. An element not in the set gives an
// empty name after one read.
INSTANTIATE_TEST_SUITE_P(Names, ElementNameAt,
                         ::testing::Values(NameCase{"255 characters come back whole", k255, 0, k255, 1},
                                           NameCase{"300 characters come back whole", k300, 0, k300, 2},
                                           NameCase{"position outside the domain", k255, 1, L"", 0},
                                           NameCase{"element not in the set", L"", 0, L"", 1}),
                         nameCaseName);

}  // namespace
}  // namespace binding_test
