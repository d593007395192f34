// Options, the common index domain and the column mapping against the stand-in's sample model.

#include <string>
#include <vector>

#include <filesystem>
#include <unistd.h>

#include "ColumnMapping.h"
#include "CurrentInterface.h"
#include "ExchangeFixture.h"
#include "WideDimensionEngine.h"

namespace exchange_test {
namespace {

using velmopy::ColumnMapping;
using velmopy::ColumnOptions;
using velmopy::TransferType;

std::vector<ColumnOptions> optionsFor(const std::vector<std::wstring>& names, int validation = velmopy::Report) {
    std::vector<ColumnOptions> out;
    velmopy::createColumnOptions(names, {velmopy::Extend, validation, false},
                                 [](const std::wstring&) { return std::optional<std::wstring>(); }, out);
    return out;
}

TEST(ColumnOptionsTest, OptionTextsAreMatchedExactly) {
    struct Case {
        const char* text;
        int extend;
        int validation;
    } cases[] = {{"extend", 0, 1}, {"filter", 1, 1}, {"error", 2, 1}, {"Filter", 0, 1}, {"skip", 0, 0},
                 {"Skip", 0, 1},   {"", 0, 1},        {"error ", 0, 1}};
    for (const Case& c : cases) {
        EXPECT_EQ(velmopy::elementModeOf(c.text), c.extend) << c.text;
        EXPECT_EQ(velmopy::validationModeOf(c.text), c.validation) << c.text;
    }
}

TEST(ColumnOptionsTest, MappingRenamesOnlyTheColumnsItNames) {
    std::vector<ColumnOptions> out{{L"stale", L"stale"}};
    velmopy::createColumnOptions({L"a", L"i"}, {velmopy::Filter, velmopy::Skip, true},
                                 [](const std::wstring& name) {
                                     return name == L"a" ? std::optional<std::wstring>(L"Big") : std::nullopt;
                                 },
                                 out);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].identifierName, L"Big");
    EXPECT_EQ(out[0].columnName, L"a");
    EXPECT_EQ(out[1].identifierName, L"i");
    for (const ColumnOptions& o : out) {
        EXPECT_EQ(o.extendType, velmopy::Filter);
        EXPECT_EQ(o.validationType, velmopy::Skip);
        EXPECT_TRUE(o.update);
    }
}

// Cell texts compare in words for some lengths: every length, and a difference at every place.
TEST(CellTextTest, SameTextSeesEveryDifference) {
    const std::string base = "abcdefghijklmnopqrstu";
    for (std::size_t n = 0; n <= base.size(); ++n) {
        const std::string a = base.substr(0, n);
        EXPECT_TRUE(velmopy::sameCellText(a, std::string(a))) << n;
        EXPECT_FALSE(velmopy::sameCellText(a, a + "!")) << n;
        for (std::size_t k = 0; k < n; ++k) {
            std::string b = a;
            b[k] = 'X';
            EXPECT_FALSE(velmopy::sameCellText(a, b)) << n << " at " << k;
        }
    }
}

TEST(TransferTypeTest, FollowsTheColumnTypeCode) {
    const std::pair<int, TransferType> cases[] = {
        {1, TransferType::Double},   {110, TransferType::Double},  {2, TransferType::Integer},
        {101, TransferType::Integer}, {107, TransferType::Integer}, {103, TransferType::Integer},
        {3, TransferType::Bool},     {4, TransferType::String},    {6, TransferType::String},
        {5, TransferType::DateTime}, {124, TransferType::DateTime}, {125, TransferType::DateTime},
        {131, TransferType::None},   {140, TransferType::None},    {13, TransferType::None}};
    for (const auto& [code, expected] : cases) EXPECT_EQ(velmopy::transferTypeOf(code), expected) << code;
}

TEST_F(ExchangeTest, SharedDomainIgnoresSetsAndIndices) {
    std::vector<std::wstring> domain{L"stale"};
    velmopy::getSharedIndexDomain(*api, {L"Cities", L"c", L"Flow", L"p", L"Stock"}, domain);
    EXPECT_EQ(domain, (std::vector<std::wstring>{L"c", L"p"}));
    velmopy::getSharedIndexDomain(*api, {L"Cities", L"c"}, domain);
    EXPECT_TRUE(domain.empty());
}

TEST_F(ExchangeTest, SharedDomainNamesTheIdentifierThatDiffers) {
    std::vector<std::wstring> domain;
    EXPECT_EQ(failureOf([&] { velmopy::getSharedIndexDomain(*api, {L"Rate", L"Demand"}, domain); }),
              "[getSharedIndexDomain] Identifier Demand has different index domain than the first identifier");
    EXPECT_EQ(failureOf([&] { velmopy::getSharedIndexDomain(*api, {L"Flow", L"Big"}, domain); }),
              "[getSharedIndexDomain] Identifier Big has different index domain than the first identifier");
}

TEST_F(ExchangeTest, SharedDomainGivesHandlesBackWhenTheEngineFails) {
    std::vector<std::wstring> domain;
    // The second name fails; the first handle goes back all the same.
    EXPECT_THROW(velmopy::getSharedIndexDomain(*api, {L"Flow", L"NoSuchThing"}, domain), velmopy::VelmoException);
    control().inject_failure("VelmoAttributeDeclarationDomain", 1, 0, "");
    EXPECT_THROW(velmopy::getSharedIndexDomain(*api, {L"Flow"}, domain), velmopy::VelmoException);
    control().inject_failure("VelmoAttributeNameW", 1, 0, "");
    EXPECT_THROW(velmopy::getSharedIndexDomain(*api, {L"Flow"}, domain), velmopy::VelmoException);
}

TEST_F(ExchangeTest, MappingFailuresInTheirOrder) {
    struct Case {
        std::vector<std::wstring> names;
        int validation;
        std::string message;
    } cases[] = {
        {{L"Flow", L"c"}, velmopy::Report, "[createColumnMapping] Domain index p not present in table"},
        {{L"Cities", L"Flow", L"c"}, velmopy::Report, "[createColumnMapping] Domain index p not present in table"},
        {{L"c"}, velmopy::Report, "[createColumnMapping] Index c is not in the index domain of the identifiers"},
        {{L"Demand", L"c", L"p"}, velmopy::Report,
         "[createColumnMapping] Index p is not in the index domain of the identifiers"},
        {{L"c", L"Demand", L"Cities"}, velmopy::Report,
         "[createColumnMapping] Invalid identifier type 1 for identifier 'Cities'"},
        {{L"Days"}, velmopy::Report, "[createColumnMapping] Invalid identifier type 1 for identifier 'Days'"},
        {{L"Bad"}, velmopy::Report, "[createColumnMapping] Invalid identifier type 50 for identifier 'Bad'"},
        {{L"Bad"}, velmopy::Skip, ""},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> domain;
        std::vector<ColumnMapping> mappings;
        std::vector<int> indexColumns, valueColumns;
        EXPECT_EQ(failureOf([&] {
                      velmopy::createColumnMapping(*api, optionsFor(c.names, c.validation), domain, mappings,
                                                   indexColumns, valueColumns);
                  }),
                  c.message);
    }
}

// A handle that could not be made is what is reported, also for an index column, whose record
// would otherwise lack its type and the table seem to lack the column.
TEST_F(ExchangeTest, AHandlerWithoutHandleIsRefusedNamingItsIdentifier) {
    struct Case {
        std::vector<std::wstring> names;
        int failingCreation;  // the common domain's own handles come first, one per name, then the writers
        std::string message;
    } cases[] = {
        {{L"Rate"}, 2, "[createColumnMapping] Could not create an engine handle for identifier 'Rate'"},
        {{L"Demand", L"c"}, 4, "[createColumnMapping] Could not create an engine handle for identifier 'c'"},
        {{L"HubOf", L"c"}, 4,
         "[createColumnMapping] Could not create an engine handle for the range set 'Hubs' of identifier 'HubOf'"},
    };
    for (const Case& c : cases) {
        std::vector<std::wstring> domain;
        std::vector<ColumnMapping> mappings;
        std::vector<int> indexColumns, valueColumns;
        ASSERT_EQ(control().inject_failure("VelmoIdentifierHandleCreateW", c.failingCreation, 0, ""), 1);
        EXPECT_EQ(failureOf([&] {
                      velmopy::createColumnMapping(*api, optionsFor(c.names), domain, mappings, indexColumns,
                                                   valueColumns);
                  }),
                  c.message);
        control().clear_failures();
    }
}

TEST_F(ExchangeTest, IndexColumnsInDomainOrderWhereverTheyStand) {
    std::vector<std::wstring> domain;
    std::vector<ColumnMapping> m;
    std::vector<int> indexColumns, valueColumns;
    velmopy::createColumnMapping(*api, optionsFor({L"Stock", L"p", L"Flow", L"c"}),
                                 domain, m, indexColumns, valueColumns);
    EXPECT_EQ(domain, (std::vector<std::wstring>{L"c", L"p"}));
    EXPECT_EQ(indexColumns, (std::vector<int>{3, 1}));
    EXPECT_EQ(valueColumns, (std::vector<int>{0, 2}));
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
    for (const Case& c : cases) {
        std::vector<std::wstring> domain;
        std::vector<ColumnMapping> m;
        std::vector<int> indexColumns, valueColumns;
        velmopy::createColumnMapping(*api, optionsFor(c.names), domain, m, indexColumns, valueColumns);
        const ColumnMapping& column = m[c.column];
        EXPECT_EQ(column.calendar, c.calendar) << velmopy::lossyUtf8(c.names[c.column]);
        EXPECT_EQ(column.columnTypeCode, c.columnTypeCode) << velmopy::lossyUtf8(c.names[c.column]);
        EXPECT_EQ(velmopy::messageName(column), c.messageName) << velmopy::lossyUtf8(c.names[c.column]);
    }
}

TEST_F(ExchangeTest, SharedDomainRefusesMorePositionsThanATupleHolds) {
    velmopy::EngineCalls calls(std::make_shared<binding_test::WideDimensionEngine>(33));
    velmopy::ModelCatalogue catalogue(calls, false);
    std::vector<std::wstring> domain;
    EXPECT_EQ(failureOf([&] { velmopy::getSharedIndexDomain(calls, catalogue, {L"Rate", L"Flow"}, domain); }),
              "[getSharedIndexDomain] Identifier Flow has 33 index positions; at most 32 are supported");
    EXPECT_EQ(catalogue.open_data_handles(), 0);
}

// Two interfaces to one engine library reach the same engine; one loaded from another folder does
// not, and operations of a connection whose engine is not the current one are refused.
TEST_F(ExchangeTest, CurrentEngineMustBeTheConnectionsEngine) {
    EXPECT_NO_THROW(velmopy::requireCurrentEngine(api->engine(), "op"));
    auto sameLibrary = std::make_shared<binding_test::WideDimensionEngine>(2);
    velmopy::set_current_velmo_interface(sameLibrary);
    EXPECT_NO_THROW(velmopy::requireCurrentEngine(api->engine(), "op"));

    namespace fs = std::filesystem;
    const fs::path copy = fs::temp_directory_path() / ("velmopy_engine_copy_" + std::to_string(getpid()));
    fs::create_directories(copy);
    for (const char* file : {"libvelmo3.so", "libSignalHub.so"})
        fs::copy_file(fs::path(STANDIN_DIR) / file, copy / file, fs::copy_options::overwrite_existing);
    {
        auto other = velmoifc_2_21::createSharedWideInterface(true, copy.c_str());
        ASSERT_TRUE(other);
        velmopy::set_current_velmo_interface(other);
        const std::string message = failureOf([&] { velmopy::requireCurrentEngine(api->engine(), "op"); });
        EXPECT_EQ(message.rfind("[op] This connection's engine library is not the one", 0), 0u) << message;
    }
    velmopy::set_current_velmo_interface(velmoifc_2_21::createSharedWideInterface(true, STANDIN_DIR));
    fs::remove_all(copy);
}

}  // namespace
}  // namespace exchange_test
