// Options, the common index domain and the column mapping against the stand-in's sample model.

#include <string>
#include <vector>

#include <filesystem>
#include <unistd.h>

#include "CellText.h"
#include "ColumnMapping.h"
#include "CurrentInterface.h"
#include "ExchangeFixture.h"
#include "WideDimensionEngine.h"

namespace exchange_test {
namespace {

using velmopy::ColumnMapping;
using velmopy::ColumnOptions;
using velmopy::TransferType;

using velmopy::ElementMode;
using velmopy::ValidationMode;

// The shared index domain of the identifiers, with handlers of its own.
std::vector<std::wstring> domainOf(velmopy::Connection& connection, const std::vector<std::wstring>& names) {
    // A registry local to this call. Each name passes checkedName with operation test before its
    // handler is made, and made holds those handlers for the domain query.
    velmopy::ExchangeHandlers handlers;
    std::vector<std::shared_ptr<velmopy::ExchangeHandler>> made;
    for (const std::wstring& name : names) made.push_back(handlers.get(velmopy::checkedName(name, "test")));
    return velmopy::getSharedIndexDomain(connection, made);
}

TEST(ColumnOptionsTest, OptionTextsAreMatchedExactly) {
    // Short names for the defaults that any unmatched text yields.
    constexpr auto extend = ElementMode::Extend;
    constexpr auto report = ValidationMode::Report;
    struct Case {
        const char* text;
        ElementMode extend;
        ValidationMode validation;
    } cases[] = {{"extend", extend, report},  {"filter", ElementMode::Filter, report},
                 {"error", ElementMode::Error, report}, {"Filter", extend, report},
                 {"skip", extend, ValidationMode::Skip}, {"Skip", extend, report},
                 {"", extend, report},        {"error ", extend, report}};
    // Only the exact lower-case texts match. Filter, Skip, the empty text and error with a
    // trailing space all fall back to Extend and Report, and each text moves at most one of the
    // two modes.
    for (const Case& c : cases) {
        EXPECT_EQ(velmopy::elementModeOf(c.text), c.extend) << c.text;
        EXPECT_EQ(velmopy::validationModeOf(c.text), c.validation) << c.text;
    }
}

TEST(ColumnOptionsTest, MappingRenamesOnlyTheColumnsItNames) {
    // The rename callback maps a to Big and keeps i by returning nullopt. The column name stays a
    // either way.
    const std::vector<ColumnOptions> out = velmopy::createColumnOptions(
        {L"a", L"i"}, {ElementMode::Filter, ValidationMode::Skip, true},
        [](const std::wstring& name) { return name == L"a" ? std::optional<std::wstring>(L"Big") : std::nullopt; },
        "test");
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].identifierName.text(), L"Big");
    EXPECT_EQ(out[0].columnName, L"a");
    EXPECT_EQ(out[1].identifierName.text(), L"i");
    // The one settings value is copied into every column's options.
    for (const ColumnOptions& o : out) {
        EXPECT_EQ(o.settings.extendType, ElementMode::Filter);
        EXPECT_EQ(o.settings.validationType, ValidationMode::Skip);
        EXPECT_TRUE(o.settings.update);
    }
}

// Cell texts compare in words for some lengths: every length, and a difference at every place.
TEST(CellTextTest, SameTextSeesEveryDifference) {
    // 21 characters, so the lengths 0 to 21 cover several whole words and every remainder for word
    // sizes of 4 or 8.
    const std::string base = "abcdefghijklmnopqrstu";
    for (std::size_t n = 0; n <= base.size(); ++n) {
        const std::string a = base.substr(0, n);
        EXPECT_TRUE(velmopy::sameCellText(a, std::string(a))) << n;
        // Same prefix, one character longer: the length difference alone must count.
        EXPECT_FALSE(velmopy::sameCellText(a, a + "!")) << n;
        for (std::size_t k = 0; k < n; ++k) {
            std::string b = a;
            // X does not occur in base, so each changed copy really differs at k.
            b[k] = 'X';
            EXPECT_FALSE(velmopy::sameCellText(a, b)) << n << " at " << k;
        }
    }
}

TEST(TransferTypeTest, FollowsTheColumnTypeCode) {
    // Several codes share each transfer type: 1 and 110 are Double; 2, 101, 103 and 107 are
    // Integer; 5, 124 and 125 are DateTime. Codes such as 13, 131 and 140 give None.
    const std::pair<int, TransferType> cases[] = {
        {1, TransferType::Double},   {110, TransferType::Double},  {2, TransferType::Integer},
        {101, TransferType::Integer}, {107, TransferType::Integer}, {103, TransferType::Integer},
        {3, TransferType::Bool},     {4, TransferType::String},    {6, TransferType::String},
        {5, TransferType::DateTime}, {124, TransferType::DateTime}, {125, TransferType::DateTime},
        {131, TransferType::None},   {140, TransferType::None},    {13, TransferType::None}};
    for (const auto& [code, expected] : cases) EXPECT_EQ(velmopy::transferTypeOf(code), expected) << code;
}

TEST_F(ExchangeTest, SharedDomainIgnoresSetsAndIndices) {
    // Sets and indices add nothing: Flow and Stock give c then p, and a set with an index alone
    // gives an empty domain.
    EXPECT_EQ(domainOf(*api, {L"Cities", L"c", L"Flow", L"p", L"Stock"}), (std::vector<std::wstring>{L"c", L"p"}));
    EXPECT_TRUE(domainOf(*api, {L"Cities", L"c"}).empty());
}

TEST_F(ExchangeTest, SharedDomainNamesTheIdentifierThatDiffers) {
    // The message names the first identifier whose domain differs from that of the first
    // identifier: Demand after Rate, and Big after Flow.
    EXPECT_EQ(failureOf([&] { domainOf(*api, {L"Rate", L"Demand"}); }),
              "[getSharedIndexDomain] Identifier 'Demand' has different index domain than the first identifier");
    EXPECT_EQ(failureOf([&] { domainOf(*api, {L"Flow", L"Big"}); }),
              "[getSharedIndexDomain] Identifier 'Big' has different index domain than the first identifier");
}

TEST_F(ExchangeTest, SharedDomainGivesHandlesBackWhenTheEngineFails) {
    // The second name fails; the first handle goes back all the same.
    EXPECT_THROW(domainOf(*api, {L"Flow", L"NoSuchThing"}), velmopy::VelmoException);
    // A failure injected into the domain query, and then into the name query, must also come out
    // as VelmoException.
    control().inject_failure("VelmoAttributeDeclarationDomain", 1, 0, "");
    EXPECT_THROW(domainOf(*api, {L"Flow"}), velmopy::VelmoException);
    control().inject_failure("VelmoAttributeNameW", 1, 0, "");
    EXPECT_THROW(domainOf(*api, {L"Flow"}), velmopy::VelmoException);
}

TEST_F(ExchangeTest, MappingFailuresInTheirOrder) {
    struct Case {
        std::vector<std::wstring> names;
        ValidationMode validation;
        std::string message;
    } cases[] = {
        {{L"Flow", L"c"}, ValidationMode::Report, "[createColumnMapping] Domain index 'p' not present in table"},
        {{L"Cities", L"Flow", L"c"}, ValidationMode::Report, "[createColumnMapping] Domain index 'p' not present in table"},
        {{L"c"}, ValidationMode::Report, "[createColumnMapping] Index 'c' is not in the index domain of the identifiers"},
        {{L"Demand", L"c", L"p"}, ValidationMode::Report,
         "[createColumnMapping] Index 'p' is not in the index domain of the identifiers"},
        {{L"c", L"Demand", L"Cities"}, ValidationMode::Report,
         "[createColumnMapping] Invalid identifier type 1 for identifier 'Cities'"},
        {{L"Days"}, ValidationMode::Report, "[createColumnMapping] Invalid identifier type 1 for identifier 'Days'"},
        {{L"Bad"}, ValidationMode::Report, "[createColumnMapping] Invalid identifier type 50 for identifier 'Bad'"},
        {{L"Bad"}, ValidationMode::Skip, ""},
    };
    // The case order shows which check wins. A domain index missing from the table is reported
    // even with a set among the names, and after it come an index outside the domain or an
    // identifier of a refused type. An empty expected message means no failure, as Skip gives for
    // Bad.
    for (const Case& c : cases) EXPECT_EQ(failureOf([&] { mapOptions(optionsFor(c.names, c.validation)); }), c.message);
}

// A handle the engine refuses is reported as the engine's error naming the identifier, at once
// (also for an index column, whose record would otherwise lack its type and the table seem to lack
// the column), and the handles made before it go back.
TEST_F(ExchangeTest, AHandleTheEngineRefusesRaisesTheEnginesError) {
    struct Case {
        std::vector<std::wstring> names;
        int failingCreation;  // one handle per identifier, in column order, then the range sets
        const char* refused;  // the identifier named
    } cases[] = {{{L"Rate"}, 1, "Rate"}, {{L"Demand", L"c"}, 2, "c"}, {{L"HubOf", L"c"}, 3, "Hubs"}};
    for (const Case& c : cases) {
        ASSERT_EQ(control().inject_failure("VelmoIdentifierHandleCreateW", c.failingCreation, 0, ""), 1);
        try {
            map(c.names);
            ADD_FAILURE() << "no refusal for creation " << c.failingCreation;
        } catch (const velmopy::VelmoException& e) {
            // The engine's code, 499, is kept, and its message is wrapped with the operation and
            // the identifier.
            EXPECT_EQ(e.code(), 499);
            EXPECT_EQ(std::string(e.what()), std::string("[createColumnMapping] identifier '") + c.refused +
                                                 "': Error code: 499, message: injected failure in "
                                                 "VelmoIdentifierHandleCreateW");
        }
        // Cleared each round, so no armed failure carries into the next case.
        control().clear_failures();
    }
}

TEST_F(ExchangeTest, IndexColumnsInDomainOrderWhereverTheyStand) {
    // Index columns are listed in domain order: c stands at column 3 and p at 1, giving 3, 1.
    // Value columns keep table order, 0 and 2.
    const velmopy::ColumnLayout layout = map({L"Stock", L"p", L"Flow", L"c"});
    const std::vector<ColumnMapping>& m = layout.mappings;
    EXPECT_EQ(layout.commonDomain, (std::vector<std::wstring>{L"c", L"p"}));
    EXPECT_EQ(layout.indexColumns, (std::vector<int>{3, 1}));
    EXPECT_EQ(layout.valueColumns, (std::vector<int>{0, 2}));
    // Stock is an integer with type code 2, Flow a double with 1, and the index p an
    // element-valued string.
    EXPECT_EQ(m[0].transferType, TransferType::Integer);
    EXPECT_EQ(m[0].columnTypeCode, 2);
    EXPECT_EQ(m[2].transferType, TransferType::Double);
    EXPECT_EQ(m[2].columnTypeCode, 1);
    EXPECT_EQ(m[1].transferType, TransferType::String);
    EXPECT_TRUE(m[1].elementValued);
    EXPECT_FALSE(m[0].elementValued);
}

TEST_F(ExchangeTest, ElementAndCalendarColumns) {
    struct Case {
        std::vector<std::wstring> names;
        std::size_t column;
        bool calendar;
        int columnTypeCode;
        const wchar_t* messageName;
    } cases[] = {
        {{L"HubOf", L"c"}, 0, false, 4, L"Hubs"},
        {{L"HubOf", L"c"}, 1, false, 4, L"Cities"},
        {{L"DailyCount", L"t"}, 1, true, 5, L"Days"},
        {{L"WorkStart", L"c"}, 0, true, 5, L"WorkDays"},
        {{L"StartDay"}, 0, true, 5, L"Days"},
        {{L"Title"}, 0, false, 4, L"Title"},
    };
    // messageName gives an element-valued column's range set (Hubs for HubOf, Cities for c) and
    // the calendar of a calendar column (type code 5). For Title it gives its own name.
    for (const Case& c : cases) {
        const velmopy::ColumnLayout layout = map(c.names);
        const ColumnMapping& column = layout.mappings[c.column];
        EXPECT_EQ(column.calendar, c.calendar) << velmopy::lossyUtf8(c.names[c.column]);
        EXPECT_EQ(column.columnTypeCode, c.columnTypeCode) << velmopy::lossyUtf8(c.names[c.column]);
        EXPECT_EQ(velmopy::messageName(column), c.messageName) << velmopy::lossyUtf8(c.names[c.column]);
    }
}

// An identifier of more positions than a tuple holds is refused when its handler is made, and
// the handlers made before it give their handles back.
TEST_F(ExchangeTest, MappingRefusesMorePositionsThanATupleHolds) {
    // An engine whose identifiers report 33 positions. Rate is mapped first, so its handler must
    // give its handle back when Flow is refused.
    velmopy::set_current_velmo_interface(std::make_shared<binding_test::WideDimensionEngine>(33));
    EXPECT_EQ(failureOf([&] { map({L"Rate", L"Flow"}); }),
              "[createColumnMapping] identifier 'Flow': Identifier 'Flow' has 33 index positions; at most 32 are "
              "supported");
    // Using EXPECT_EQ, not ASSERT, above keeps this restore of the current interface from being
    // skipped.
    velmopy::set_current_velmo_interface(velmoifc_2_21::createSharedWideInterface(true, STANDIN_DIR));
}

// Two interfaces to one engine library reach the same engine; one loaded from another folder does
// not, and operations of a connection whose engine is not the current one are refused.
TEST_F(ExchangeTest, CurrentEngineMustBeTheConnectionsEngine) {
    // The fixture's own engine is the current one.
    EXPECT_NO_THROW(velmopy::requireCurrentEngine(api->engine(), "op"));
    auto sameLibrary = std::make_shared<binding_test::WideDimensionEngine>(2);
    // A second interface over the same library file must count as the same engine.
    velmopy::set_current_velmo_interface(sameLibrary);
    EXPECT_NO_THROW(velmopy::requireCurrentEngine(api->engine(), "op"));

    namespace fs = std::filesystem;
    // The process id keeps one test run's folder apart from another's.
    const fs::path copy = fs::temp_directory_path() / ("velmopy_engine_copy_" + std::to_string(getpid()));
    fs::create_directories(copy);
    // Both files are copied, so the library loaded from copy is a different file from the one in
    // STANDIN_DIR.
    for (const char* file : {"libvelmo3.so", "libSignalHub.so"})
        fs::copy_file(fs::path(STANDIN_DIR) / file, copy / file, fs::copy_options::overwrite_existing);
    {
        auto other = velmoifc_2_21::createSharedWideInterface(true, copy.c_str());
        ASSERT_TRUE(other);
        velmopy::set_current_velmo_interface(other);
        const std::string message = failureOf([&] { velmopy::requireCurrentEngine(api->engine(), "op"); });
        // Only the start of the message is fixed: rfind from position 0 returning 0 means a prefix
        // match.
        EXPECT_EQ(message.rfind("[op] This connection's engine library is not the one", 0), 0u) << message;
    }
    // The current interface goes back to one loaded from STANDIN_DIR before the copy folder is
    // removed.
    velmopy::set_current_velmo_interface(velmoifc_2_21::createSharedWideInterface(true, STANDIN_DIR));
    fs::remove_all(copy);
}

}  // namespace
}  // namespace exchange_test
