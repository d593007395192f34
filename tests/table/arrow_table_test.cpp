/*
 * Exercises ArrowTable in both directions. For reading, setTable and setSchema are given a table,
 * and getColumnDescriptors and getColumn derive codes, kinds and readers from the schema. For
 * building, addColumn, the writers' setters and finish create a table, which getTable and
 * getSchema then return. Parameterised suites pin each Arrow type to its listed type code and
 * kind, and each type code, with or without a default, to the writer class and Arrow type it
 * produces. Further tests cover row counts beyond int32_t, failures in finish that must leave no
 * table behind, and readers and writers that outlive the wrapper.
 */
#include "fixtures.h"

#include <arrow/extension/bool8.h>
#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <set>
#include <typeindex>

namespace arrow4cxx {
namespace {

using testing::arrayOf;
using testing::civil;
using testing::int32s;
using testing::RefusingPool;
using testing::tableOf;

// ---- the type mapping -------------------------------------------------------------------------------

struct MappingCase {
    // Becomes the gtest parameter name, so it must stay unique and use only letters, digits and
    // underscores.
    const char* name;
    // Called once per test to make the Arrow type of the column under test;
    // TheTableCoversEveryArrowTypeId also calls it to read the type id.
    std::function<std::shared_ptr<arrow::DataType>()> type;
    // The typeCode that getColumnDescriptors must report for that column.
    int32_t typeCode;
    // The kind that must be reported; it also sets the getColumn expectation, which is a reader
    // exactly when this is not unsupported.
    int32_t kind;
};

// Marks a kind for which getColumn must hand out no reader.
constexpr int32_t unsupported = -1;

// Decimal128 appears three times because its kind depends on the scale: a positive scale gets the
// kind listed for Float and Double, while a zero or negative scale gets the kind of the integer
// rows. The four timestamp rows share one code whatever their unit or zone, while String and
// LargeString have different codes but the same kind.
const MappingCase mappingCases[] = {
    {"Null", [] { return arrow::null(); }, 140, 1},
    {"Bool", [] { return arrow::boolean(); }, 3, 3},
    {"UInt8", [] { return arrow::uint8(); }, 104, 2},
    {"Int8", [] { return arrow::int8(); }, 101, 2},
    {"UInt16", [] { return arrow::uint16(); }, 105, 2},
    {"Int16", [] { return arrow::int16(); }, 102, 2},
    {"UInt32", [] { return arrow::uint32(); }, 106, 2},
    {"Int32", [] { return arrow::int32(); }, 2, 2},
    {"UInt64", [] { return arrow::uint64(); }, 107, 2},
    {"Int64", [] { return arrow::int64(); }, 103, 2},
    {"HalfFloat", [] { return arrow::float16(); }, 10, unsupported},
    {"Float", [] { return arrow::float32(); }, 110, 1},
    {"Double", [] { return arrow::float64(); }, 1, 1},
    {"String", [] { return arrow::utf8(); }, 4, 4},
    {"Binary", [] { return arrow::binary(); }, 14, unsupported},
    {"FixedSizeBinary", [] { return arrow::fixed_size_binary(4); }, 15, unsupported},
    {"Date32", [] { return arrow::date32(); }, 124, 5},
    {"Date64", [] { return arrow::date64(); }, 125, 5},
    {"TimestampSecond", [] { return arrow::timestamp(arrow::TimeUnit::SECOND); }, 5, 5},
    {"TimestampMilli", [] { return arrow::timestamp(arrow::TimeUnit::MILLI); }, 5, 5},
    {"TimestampMicro", [] { return arrow::timestamp(arrow::TimeUnit::MICRO); }, 5, 5},
    {"TimestampNanoWithZone", [] { return arrow::timestamp(arrow::TimeUnit::NANO, "Asia/Tokyo"); }, 5, 5},
    {"Time32", [] { return arrow::time32(arrow::TimeUnit::SECOND); }, 19, unsupported},
    {"Time64", [] { return arrow::time64(arrow::TimeUnit::MICRO); }, 20, unsupported},
    {"MonthInterval", [] { return arrow::month_interval(); }, 21, unsupported},
    {"DayTimeInterval", [] { return arrow::day_time_interval(); }, 22, unsupported},
    {"Decimal128PositiveScale", [] { return arrow::decimal128(10, 2); }, 131, 1},
    {"Decimal128ZeroScale", [] { return arrow::decimal128(10, 0); }, 131, 2},
    {"Decimal128NegativeScale", [] { return arrow::decimal128(10, -2); }, 131, 2},
    {"Decimal256", [] { return arrow::decimal256(40, 2); }, 24, unsupported},
    {"List", [] { return arrow::list(arrow::int32()); }, 25, unsupported},
    {"Struct", [] { return arrow::struct_({arrow::field("a", arrow::int32())}); }, 26, unsupported},
    {"SparseUnion", [] { return arrow::sparse_union({arrow::field("a", arrow::int32())}); }, 27, unsupported},
    {"DenseUnion", [] { return arrow::dense_union({arrow::field("a", arrow::int32())}); }, 28, unsupported},
    {"Dictionary", [] { return arrow::dictionary(arrow::int32(), arrow::utf8()); }, 29, unsupported},
    {"Map", [] { return arrow::map(arrow::utf8(), arrow::int32()); }, 30, unsupported},
    {"Extension", [] { return arrow::extension::bool8(); }, 31, unsupported},
    {"FixedSizeList", [] { return arrow::fixed_size_list(arrow::int32(), 2); }, 32, unsupported},
    {"Duration", [] { return arrow::duration(arrow::TimeUnit::SECOND); }, 33, unsupported},
    {"LargeString", [] { return arrow::large_utf8(); }, 6, 4},
    {"LargeBinary", [] { return arrow::large_binary(); }, 35, unsupported},
    {"LargeList", [] { return arrow::large_list(arrow::int32()); }, 36, unsupported},
    {"MonthDayNanoInterval", [] { return arrow::month_day_nano_interval(); }, 37, unsupported},
    {"RunEndEncoded", [] { return arrow::run_end_encoded(arrow::int32(), arrow::utf8()); }, 38, unsupported},
    {"StringView", [] { return arrow::utf8_view(); }, 39, unsupported},
    {"BinaryView", [] { return arrow::binary_view(); }, 40, unsupported},
    {"ListView", [] { return arrow::list_view(arrow::int32()); }, 41, unsupported},
    {"LargeListView", [] { return arrow::large_list_view(arrow::int32()); }, 42, unsupported},
    {"Decimal32", [] { return arrow::decimal32(5, 2); }, 43, unsupported},
    {"Decimal64", [] { return arrow::decimal64(12, 2); }, 44, unsupported},
};

class TypeMapping : public ::testing::TestWithParam<MappingCase> {};

TEST_P(TypeMapping, ListsTheCodeAndKindAndHandsOutAReaderOnlyForSupportedTypes) {
    const MappingCase& c = GetParam();
    // Made once and used for both the schema field and the null array, so the two agree.
    auto type = c.type();
    // The column under test sits second, so that its index is seen to count from 0.
    auto schema = arrow::schema({arrow::field("first", arrow::int32()), arrow::field("Größe", type)});
    // MakeArrayOfNull builds a two-row column of any type, nested and extension types included,
    // without a type-specific builder; the int32 chunk gives the first column the same two rows.
    auto table = arrow::Table::Make(schema, {int32s({1, 2}), arrow::MakeArrayOfNull(type, 2).ValueOrDie()});
    ArrowTable wrapper;
    wrapper.setTable(table);
    // Both setters are needed: descriptors come from the schema, while getColumn also needs the
    // table, as the GetColumn tests show.
    wrapper.setSchema(schema);
    const auto descriptors = wrapper.getColumnDescriptors();
    ASSERT_EQ(descriptors.size(), 2u);
    EXPECT_EQ(descriptors[1].index, 1);
    EXPECT_EQ(descriptors[1].typeCode, c.typeCode);
    EXPECT_EQ(descriptors[1].kind, c.kind);
    // A non-ASCII name checks that the UTF-8 bytes pass through to the descriptor unchanged.
    EXPECT_EQ(descriptors[1].name, "Größe");
    EXPECT_EQ(wrapper.getColumn(1) != nullptr, c.kind != unsupported);
}

// Each case's name becomes the test name suffix, for example
// Table/TypeMapping.ListsTheCodeAndKindAndHandsOutAReaderOnlyForSupportedTypes/Decimal128ZeroScale.
INSTANTIATE_TEST_SUITE_P(Table, TypeMapping, ::testing::ValuesIn(mappingCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Fails for each Arrow type id from 0 to MAX_ID - 1 that no mappingCases row produces, so an Arrow
// library with a new type id fails here until a row for it is added.
TEST(TypeMapping, TheTableCoversEveryArrowTypeId) {
    std::set<int> covered;
    for (const MappingCase& c : mappingCases) covered.insert(c.type()->id());
    for (int id = 0; id < arrow::Type::MAX_ID; ++id) EXPECT_TRUE(covered.count(id)) << "type id " << id;
}

// ---- getColumn ----------------------------------------------------------------------------------------

TEST(GetColumn, OutsideTheColumnsOrWithoutTableIsEmpty) {
    // Two columns, so indices 0 and 1 are valid and 2 is the first index past the end.
    auto table = arrow::Table::Make(arrow::schema({arrow::field("a", arrow::int32()), arrow::field("b", arrow::int32())}),
                                    {int32s({1}), int32s({2})});
    ArrowTable wrapper;
    wrapper.setSchema(table->schema());
    // With a schema but no table there is still no reader.
    EXPECT_EQ(wrapper.getColumn(0), nullptr) << "no table yet";
    wrapper.setTable(table);
    // Each pair holds an index and whether a reader must come back; the int32_t extremes must be
    // rejected like any other out-of-range index.
    const std::pair<int32_t, bool> cases[] = {{INT32_MIN, false}, {-1, false}, {0, true}, {1, true}, {2, false}, {INT32_MAX, false}};
    for (auto [index, exists] : cases) EXPECT_EQ(wrapper.getColumn(index) != nullptr, exists) << index;
}

TEST(GetColumn, EveryCallMakesAReaderWithItsOwnPosition) {
    ArrowTable wrapper;
    auto table = tableOf(arrow::int32(), {int32s({1, 2}), int32s({3, 4})});
    wrapper.setTable(table);
    wrapper.setSchema(table->schema());
    auto first = wrapper.getColumn(0);
    auto second = wrapper.getColumn(0);
    int64_t v = 0;
    // Row 3 lies in the second chunk, so first has moved past chunk one; readers cannot return to
    // an earlier chunk, so second reading row 0 proves it has its own cursor.
    ASSERT_TRUE(first->getInt(3, &v));
    ASSERT_TRUE(second->getInt(0, &v));
    EXPECT_EQ(v, 1);
}

// Without setSchema there are no descriptors and no reader, yet numberOfRows still counts the
// table alone.
TEST(GetColumn, TheColumnListFollowsTheSchemaNotTheTable) {
    ArrowTable wrapper;
    wrapper.setTable(tableOf(int32s({1})));
    EXPECT_TRUE(wrapper.getColumnDescriptors().empty());
    EXPECT_EQ(wrapper.getColumn(0), nullptr);
    EXPECT_EQ(wrapper.numberOfRows(), 1);
}

// ---- numberOfRows ---------------------------------------------------------------------------------------

TEST(NumberOfRows, CountsTheHeldTable) {
    ArrowTable wrapper;
    // With no table the count is 0 rather than an error.
    EXPECT_EQ(wrapper.numberOfRows(), 0);
    wrapper.setTable(tableOf(arrow::int32(), {int32s({1, 2, 3}), int32s({4, 5})}));
    // Rows are summed over the chunks: 3 + 2 = 5.
    EXPECT_EQ(wrapper.numberOfRows(), 5);
    // A null array has no buffers, so tables of any length cost nothing here.
    wrapper.setTable(tableOf(std::make_shared<arrow::NullArray>(INT32_MAX)));
    // INT32_MAX is the largest count that is still returned.
    EXPECT_EQ(wrapper.numberOfRows(), INT32_MAX);
}

TEST(NumberOfRows, MoreRowsThanA32BitCountThrowsInsteadOfReportingNone) {
    ArrowTable wrapper;
    // 3000000000 exceeds INT32_MAX (2147483647), so numberOfRows must throw rather than truncate
    // or report 0.
    wrapper.setTable(tableOf(std::make_shared<arrow::NullArray>(3000000000)));
    try {
        (void)wrapper.numberOfRows();
        FAIL() << "no exception";
    } catch (const Exception& e) {
        // The message carries both the actual row count and the limit.
        EXPECT_STREQ(e.what(), "Table has 3000000000 rows; at most 2147483647 rows can be read");
    }
}

// ---- addColumn and finish --------------------------------------------------------------------------------

const struct tm eve1999 = civil(1999, 12, 31);

// One expectation for addColumn: the type code passed in, whether a default goes with it, the
// exact writer class expected, and the Arrow type of the column that finish must produce.
struct AddCase {
    int32_t typeCode;
    bool withDefault;
    std::optional<std::type_index> writer;  // nullopt: no writer
    // The expected field type after finish; the none factory is used only where no writer, and so
    // no column, is expected.
    std::function<std::shared_ptr<arrow::DataType>()> arrowType;
};

// Builds the gtest name from the code and the default flag; gtest names cannot hold a minus sign,
// so -1 becomes CodeMinus1, or CodeMinus1WithDefault.
std::string addCaseName(const ::testing::TestParamInfo<AddCase>& info) {
    const int32_t code = info.param.typeCode;
    return (code < 0 ? "CodeMinus" + std::to_string(-code) : "Code" + std::to_string(code)) +
           (info.param.withDefault ? "WithDefault" : "");
}

// Returns a default of the value family each code's writer takes. Code 3 gets bool, 4 and 6 get
// text, 5 gets time, and 1 and 110 get double. Every other code gets the integer 7, including
// codes that get no writer.
DefaultValue defaultFor(int32_t typeCode) {
    switch (typeCode) {
        case 3: return DefaultValue::ofBool(true);
        case 4:
        // The length 4 matches the four bytes of the text.
        case 6: return DefaultValue::ofText("dflt", 4);
        // eve1999 has static storage, so the pointer stays valid for the whole test whether or not
        // the default is copied.
        case 5: return DefaultValue::ofTime(&eve1999);
        case 1:
        case 110: return DefaultValue::ofDouble(0.5);
        default: return DefaultValue::ofInt(7);
    }
}

// Every integer code, whatever its width or sign, yields an int32 column. Codes 1 and 110 both
// yield float64, 4 and 6 both yield utf8, and 5 yields a millisecond timestamp. Codes 124 and 125
// get a Date64 writer only without a default.
std::vector<AddCase> addCases() {
    auto f64 = [] { return arrow::float64(); };
    auto i32 = [] { return arrow::int32(); };
    auto ms = [] { return arrow::timestamp(arrow::TimeUnit::MILLI); };
    auto d64 = [] { return arrow::date64(); };
    auto str = [] { return arrow::utf8(); };
    // An empty factory for the no-writer cases, in which arrowType is never called.
    auto none = [] { return std::shared_ptr<arrow::DataType>(); };
    std::vector<AddCase> cases;
    for (int32_t code : {1, 110}) {
        cases.push_back({code, false, typeid(WritableColumnDouble), f64});
        cases.push_back({code, true, typeid(WritableColumnDoubleWD), f64});
    }
    for (int32_t code : {2, 101, 102, 103, 104, 105, 106, 107}) {
        cases.push_back({code, false, typeid(WritableColumnInt), i32});
        cases.push_back({code, true, typeid(WritableColumnIntWD), i32});
    }
    cases.push_back({3, false, typeid(WritableColumnBool), [] { return arrow::boolean(); }});
    cases.push_back({3, true, typeid(WritableColumnBoolWD), [] { return arrow::boolean(); }});
    for (int32_t code : {4, 6}) {
        cases.push_back({code, false, typeid(WritableColumnString), str});
        cases.push_back({code, true, typeid(WritableColumnStringWD), str});
    }
    cases.push_back({5, false, typeid(WritableColumnTimestamp), ms});
    cases.push_back({5, true, typeid(WritableColumnTimestampWD), ms});
    for (int32_t code : {124, 125}) {
        cases.push_back({code, false, typeid(WritableColumnDate64), d64});
        cases.push_back({code, true, std::nullopt, none});
    }
    // Codes that never get a writer. These are 131 and 140, which mappingCases reports for
    // Decimal128 and Null, the HalfFloat code 10, and 0, 13, 999 and -1, which no mapping row
    // lists.
    for (int32_t code : {131, 140, 0, 10, 13, 999, -1}) {
        cases.push_back({code, false, std::nullopt, none});
        cases.push_back({code, true, std::nullopt, none});
    }
    return cases;
}

class AddColumn : public ::testing::TestWithParam<AddCase> {};

TEST_P(AddColumn, ChoosesTheWriterByTypeCodeAndDefault) {
    const AddCase& c = GetParam();
    ArrowTable wrapper;
    // A column added first, so the column under test must get index 1, and a failed add must leave
    // exactly one column.
    ASSERT_TRUE(wrapper.addColumn({0, 0, 2, "before"}, {}));
    // Index and kind are not read: arbitrary values change nothing.
    auto writer = wrapper.addColumn({-42, 99, c.typeCode, "Größe"}, c.withDefault ? defaultFor(c.typeCode) : DefaultValue{});
    // No cell is ever set, so both rows come from filling to the row count.
    wrapper.finish(2);
    auto table = wrapper.getTable();
    ASSERT_TRUE(table);
    // A code with no writer must add nothing to the table.
    if (!c.writer) {
        EXPECT_EQ(writer, nullptr);
        EXPECT_EQ(table->num_columns(), 1) << "nothing appended";
        return;
    }
    ASSERT_TRUE(writer);
    // Compares the dynamic type, so the exact subclass is checked and not only the base.
    EXPECT_EQ(std::type_index(typeid(*writer)), *c.writer);
    EXPECT_EQ(writer->getColumnIndex(), 1);
    ASSERT_EQ(table->num_columns(), 2);
    const auto field = table->schema()->field(1);
    EXPECT_EQ(field->name(), "Größe");
    EXPECT_TRUE(field->type()->Equals(*c.arrowType())) << field->type()->ToString();
    // Every built column is nullable and carries no field metadata.
    EXPECT_TRUE(field->nullable());
    EXPECT_EQ(field->metadata(), nullptr);
    // With a default both rows take it; without one both rows are null.
    EXPECT_EQ(table->column(1)->null_count(), c.withDefault ? 0 : 2);
    // ValidateFull also checks buffer contents, not just lengths and counts.
    EXPECT_TRUE(table->ValidateFull().ok());
}

INSTANTIATE_TEST_SUITE_P(Table, AddColumn, ::testing::ValuesIn(addCases()), addCaseName);

// A default with a null pointer is refused when it would have to be read, that is text of length 3
// and any time default; text of length 0 is accepted.
TEST(AddColumn, ADefaultThatPointsNowhereGivesNoWriter) {
    ArrowTable wrapper;
    EXPECT_EQ(wrapper.addColumn({0, 0, 4, "s"}, DefaultValue::ofText(nullptr, 3)), nullptr);
    EXPECT_EQ(wrapper.addColumn({0, 0, 5, "t"}, DefaultValue::ofTime(nullptr)), nullptr);
    auto empty = wrapper.addColumn({0, 0, 4, "s"}, DefaultValue::ofText(nullptr, 0));
    ASSERT_TRUE(empty);
    // The two refused adds used up no index, so the accepted one becomes column 0.
    EXPECT_EQ(empty->getColumnIndex(), 0);
}

TEST(Finish, WritesThenReadsBackThroughTheReaders) {
    auto built = createArrowTable();
    // Four columns with codes 1, 2, 4 and 5; only count has a default, -1, which fills its unset
    // rows 0 and 2.
    auto price = built->addColumn({0, 0, 1, "price"}, {});
    auto count = built->addColumn({0, 0, 2, "count"}, DefaultValue::ofInt(-1));
    auto city = built->addColumn({0, 0, 4, "city"}, {});
    auto when = built->addColumn({0, 0, 5, "when"}, {});
    const struct tm leap = civil(2000, 2, 29, 12, 34, 56);
    // Rows may be set sparsely and in any order; finish(3) fills the rest.
    price->setDouble(0, 1.25);
    count->setInt(1, 42);
    city->setString(0, "Zürich");
    // Each of the two characters takes three UTF-8 bytes, so the read length must be 6.
    city->setString(2, "東京");
    when->setTM(2, &leap);
    built->finish(3);
    ASSERT_TRUE(built->getTable()->ValidateFull().ok());
    // The schema kept by finish must be the one that the table carries.
    EXPECT_TRUE(built->getSchema()->Equals(*built->getTable()->schema()));

    // A second wrapper reads the built table back, so the written type codes must round-trip
    // through the schema.
    ArrowTable read;
    read.setTable(built->getTable());
    read.setSchema(built->getSchema());
    EXPECT_EQ(read.numberOfRows(), 3);
    const auto descriptors = read.getColumnDescriptors();
    ASSERT_EQ(descriptors.size(), 4u);
    EXPECT_EQ(descriptors[0].typeCode, 1);
    EXPECT_EQ(descriptors[1].typeCode, 2);
    EXPECT_EQ(descriptors[2].typeCode, 4);
    EXPECT_EQ(descriptors[3].typeCode, 5);
    double d = 0;
    EXPECT_TRUE(read.getColumn(0)->getDouble(0, &d));
    EXPECT_EQ(d, 1.25);
    auto counts = read.getColumn(1);
    int64_t i = 0;
    EXPECT_TRUE(counts->getInt(0, &i));
    EXPECT_EQ(i, -1);
    EXPECT_TRUE(counts->getInt(1, &i));
    EXPECT_EQ(i, 42);
    auto cities = read.getColumn(2);
    const char* text = nullptr;
    // Row 1 of city was never set, so it is null and reads as length 0.
    EXPECT_EQ(cities->getString(1, &text), 0);
    ASSERT_EQ(cities->getString(2, &text), 6);
    EXPECT_EQ(std::string_view(text, 6), "東京");
    double seconds = 0;
    struct tm* t = nullptr;
    auto whens = read.getColumn(3);  // the struct tm lives in the reader
    ASSERT_TRUE(whens->getTM(2, &seconds, &t));
    // 2000-02-29 12:34:56 in UTC: 951782400 seconds to that midnight plus 45296 seconds gives
    // 951827696.
    EXPECT_EQ(seconds, 951827696);
    // The broken-down time round-trips in the adapter's full-year, month-from-one convention on
    // both sides.
    EXPECT_EQ(std::tie(t->tm_year, t->tm_mon, t->tm_mday, t->tm_hour, t->tm_min, t->tm_sec),
              std::tie(leap.tm_year, leap.tm_mon, leap.tm_mday, leap.tm_hour, leap.tm_min, leap.tm_sec));
}

TEST(Finish, WithoutColumnsMakesAnEmptyTable) {
    ArrowTable wrapper;
    // With no columns the requested row count is ignored, and the table has 0 rows.
    wrapper.finish(5);
    ASSERT_TRUE(wrapper.getTable());
    EXPECT_EQ(wrapper.getTable()->num_columns(), 0);
    EXPECT_EQ(wrapper.getTable()->num_rows(), 0);
    EXPECT_EQ(wrapper.getSchema()->num_fields(), 0);
}

// Once finish has produced a table, later writes and a second finish with another row count change
// neither the table nor the schema.
TEST(Finish, ASecondFinishLeavesTheFirstTable) {
    ArrowTable wrapper;
    auto column = wrapper.addColumn({0, 0, 2, "n"}, {});
    column->setInt(0, 1);
    wrapper.finish(2);
    const auto table = wrapper.getTable();
    const auto schema = wrapper.getSchema();
    // Row 2 lies beyond the first finish's row count; the first table must keep 2 rows.
    column->setInt(2, 5);
    wrapper.finish(4);
    EXPECT_EQ(wrapper.getTable(), table);
    EXPECT_EQ(wrapper.getSchema(), schema);
    EXPECT_EQ(table->num_rows(), 2);
}

TEST(Finish, ABuilderThatCannotFinishThrowsWithTheColumnName) {
    RefusingPool pool;
    // The pool is handed to the wrapper, so the column builders allocate from it.
    ArrowTable wrapper(&pool);
    // A non-ASCII column name, checked in both the narrow and the wide message.
    auto column = wrapper.addColumn({0, 0, 1, "Größe €"}, {});
    ASSERT_TRUE(column->setDouble(0, 1.0));
    pool.armed = true;  // finishing shrinks the builder's buffers, which the pool now refuses
    try {
        wrapper.finish(1);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot finish column Größe €");
        EXPECT_STREQ(e.wideWhat(), L"Cannot finish column Größe €");
    }
    // A failed finish leaves neither a table nor a schema.
    EXPECT_EQ(wrapper.getTable(), nullptr);
    EXPECT_EQ(wrapper.getSchema(), nullptr);
}

TEST(Finish, ColumnsOfDifferentLengthsThrowInsteadOfMakingAnInvalidTable) {
    ArrowTable wrapper;
    auto first = wrapper.addColumn({0, 0, 2, "a"}, {});
    auto second = wrapper.addColumn({0, 0, 1, "b"}, {});
    first->setInt(0, 1);
    second->setDouble(3, 2.0);  // at and beyond the row count: the column keeps four rows
    try {
        // Column a is filled to the 2 rows requested while b keeps 4, so finish refuses instead of
        // padding or cutting.
        wrapper.finish(2);
        FAIL() << "no exception";
    } catch (const Exception& e) {
        EXPECT_STREQ(e.what(), "Cannot finish column b: it has 4 rows where column a has 2");
    }
    EXPECT_EQ(wrapper.getTable(), nullptr);
    EXPECT_EQ(wrapper.getSchema(), nullptr);
}

// ---- lifecycle --------------------------------------------------------------------------------------------

TEST(ArrowTable, CreatedEmpty) {
    // A fresh wrapper has no table, schema or descriptors, counts 0 rows, and both reserved
    // pointers are null.
    auto wrapper = createArrowTable();
    EXPECT_EQ(wrapper->getTable(), nullptr);
    EXPECT_EQ(wrapper->getSchema(), nullptr);
    EXPECT_TRUE(wrapper->getColumnDescriptors().empty());
    EXPECT_EQ(wrapper->numberOfRows(), 0);
    EXPECT_EQ(wrapper->getReservedA(), nullptr);
    EXPECT_EQ(wrapper->getReservedB(), nullptr);
}

TEST(ArrowTable, ClearDropsTableWritersAndColumnsButKeepsTheSchema) {
    auto table = tableOf(int32s({1, 2}));
    ArrowTable wrapper;
    wrapper.setTable(table);
    wrapper.setSchema(table->schema());
    // Converting straight to a weak_ptr leaves the wrapper as the only owner, so expiry after
    // clear shows that the wrapper released the writer.
    std::weak_ptr<WritableColumn> writer = wrapper.addColumn({0, 0, 2, "n"}, {});
    ASSERT_FALSE(writer.expired());
    wrapper.clear();
    EXPECT_TRUE(writer.expired());
    EXPECT_EQ(wrapper.getTable(), nullptr);
    EXPECT_TRUE(wrapper.getColumnDescriptors().empty());
    // The schema is kept, yet no descriptors are reported after clear.
    EXPECT_EQ(wrapper.getSchema(), table->schema());
    EXPECT_EQ(wrapper.numberOfRows(), 0);
}

// reader and writer are declared outside the block, so they outlive both the wrapper and the local
// table pointer.
TEST(ArrowTable, ReadersAndWritersOutliveIt) {
    std::shared_ptr<ReadableColumn> reader;
    std::shared_ptr<WritableColumn> writer;
    {
        auto wrapper = createArrowTable();
        auto table = tableOf(int32s({5}));
        wrapper->setTable(table);
        wrapper->setSchema(table->schema());
        reader = wrapper->getColumn(0);
        writer = wrapper->addColumn({0, 0, 2, "n"}, {});
    }
    int64_t v = 0;
    ASSERT_TRUE(reader->getInt(0, &v));
    EXPECT_EQ(v, 5);
    // The writer still accepts values with no wrapper left to finish it.
    EXPECT_TRUE(writer->setInt(0, 1));
}

}  // namespace
}  // namespace arrow4cxx
