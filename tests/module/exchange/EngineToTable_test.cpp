// Engine to table: the merge of several readers by tuple, and tables of that layout as dicts.

#include <algorithm>
#include <climits>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <arrow/api.h>

#include "ColumnMapping.h"
#include "CurrentInterface.h"
#include "EngineToTable.h"
#include "ExchangeFixture.h"
#include "fixtures.h"

namespace exchange_test {
namespace {

// The operation name that copyIdentifiersToTable puts in brackets at the start of its refusal
// messages.
constexpr const char* kOperation = "copyIdentifiersToDataframe";

// Adds helpers that write to the engine directly, to give the copy known values.
class EngineToTableTest : public ExchangeTest {
protected:
    // Through the engine itself, with handles of its own that it gives back.
    static int element(const std::wstring& set, const std::wstring& name) {
        velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
        int handle = 0, e = 0;
        // A handle per lookup, deleted at once, so this helper leaves no handle open.
        engine.VelmoIdentifierHandleCreate(set.c_str(), nullptr, nullptr, 0x48, &handle);
        engine.VelmoSetNameToElement(handle, name.c_str(), &e);
        engine.VelmoIdentifierHandleDelete(handle);
        return e;
    }

    // Empties the identifier, then assigns each value at its (Cities, Products) tuple, so only the
    // given tuples hold values.
    static void replaceValues(const std::wstring& identifier,
                              const std::vector<std::pair<std::wstring, std::wstring>>& tuples,
                              const std::vector<velmopy::VelmoValueRecord>& values) {
        velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
        int handle = 0;
        // ASSERT inside a helper returns from the helper only, and the calling test goes on.
        ASSERT_EQ(engine.VelmoIdentifierHandleCreate(identifier.c_str(), nullptr, nullptr, 0x48, &handle), 1);
        engine.VelmoIdentifierEmpty(handle);
        for (std::size_t i = 0; i < tuples.size(); ++i) {
            // Positions 0 and 1 hold the Cities and Products elements, and the other 30 are zero.
            int tuple[32] = {element(L"Cities", tuples[i].first), element(L"Products", tuples[i].second)};
            // A copy, since VelmoValueAssign takes a non-const pointer and values is const.
            velmopy::VelmoValueRecord value = values[i];
            EXPECT_EQ(engine.VelmoValueAssign(handle, tuple, &value), 1);
        }
        engine.VelmoIdentifierHandleDelete(handle);
    }
};

// Reads a named column over all its chunks, with nulls as nullopt. Any T but std::string is read
// from a double column when T is double, and from an int32 column otherwise.
template <class T>
std::vector<std::optional<T>> cells(const arrow::Table& table, const std::string& column) {
    std::vector<std::optional<T>> out;
    auto chunked = table.GetColumnByName(column);
    for (const auto& chunk : chunked->chunks()) {
        for (int64_t i = 0; i < chunk->length(); ++i) {
            auto scalar = chunk->GetScalar(i).ValueOrDie();
            if (!scalar->is_valid) {
                out.emplace_back();
            } else if constexpr (std::is_same_v<T, std::string>) {
                out.emplace_back(scalar->ToString());
            } else {
                out.emplace_back(static_cast<T>(std::static_pointer_cast<arrow::NumericScalar<
                                                    std::conditional_t<std::is_same_v<T, double>, arrow::DoubleType,
                                                                       arrow::Int32Type>>>(scalar)->value));
            }
        }
    }
    return out;
}

TEST_F(EngineToTableTest, ReadersMergeByTupleWithNullsWhereAnIdentifierHasNoValue) {
    // Flow at (Amsterdam, p1) and (Berlin, p2); Stock at (Amsterdam, p1) and (Paris, p3).
    velmopy::VelmoValueRecord flow[2] = {}, stock[2] = {};
    flow[0].doubleValue = 1.5, flow[1].doubleValue = 2.5;
    stock[0].intValue = 4, stock[1].intValue = 6;
    replaceValues(L"Flow", {{L"Amsterdam", L"p1"}, {L"Berlin", L"p2"}}, {flow[0], flow[1]});
    replaceValues(L"Stock", {{L"Amsterdam", L"p1"}, {L"Paris", L"p3"}}, {stock[0], stock[1]});

    velmopy::ColumnLayout m = map({L"c", L"p", L"Flow", L"Stock"});
    auto table = velmopy::copyIdentifiersToTable(m, kOperation);
    // The rows are the union of both tuple sets: (Amsterdam, p1) is shared, (Berlin, p2) comes
    // from Flow only and (Paris, p3) from Stock only. So Flow is null at Paris and Stock at
    // Berlin.
    ASSERT_EQ(table->num_rows(), 3);
    using S = std::optional<std::string>;
    EXPECT_EQ(cells<std::string>(*table, "c"), (std::vector<S>{"Amsterdam", "Berlin", "Paris"}));
    EXPECT_EQ(cells<std::string>(*table, "p"), (std::vector<S>{"p1", "p2", "p3"}));
    EXPECT_EQ(cells<double>(*table, "Flow"), (std::vector<std::optional<double>>{1.5, 2.5, std::nullopt}));
    EXPECT_EQ(cells<int>(*table, "Stock"), (std::vector<std::optional<int>>{4, std::nullopt, 6}));
}

TEST_F(EngineToTableTest, NamesOfEveryLengthCrossBatchesInRowOrderAndMaxRowsCutsWithinOne) {
    // More rows than a read batch holds, over names shorter than, exactly at and beyond the block
    // that short names are copied in, multi-byte ones among them.
    velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
    int cities = 0, demand = 0;
    ASSERT_EQ(engine.VelmoIdentifierHandleCreate(L"Cities", nullptr, nullptr, 0x48, &cities), 1);
    ASSERT_EQ(engine.VelmoIdentifierHandleCreate(L"Demand", nullptr, nullptr, 0x48, &demand), 1);
    engine.VelmoIdentifierEmpty(demand);
    // Names are c plus four digits, 5 bytes, followed by no suffix, 11 or 12 letters, or a
    // multi-byte suffix. That makes 5, 16, 17 and more bytes, since ü takes two.
    const std::string suffixes[] = {"", std::string(11, 'x'), std::string(12, 'y'), "-über-lange-Stadt"};
    std::vector<std::optional<std::string>> names;
    std::vector<std::optional<double>> values;
    // 2100 elements, each added to Cities and given the Demand value k + 0.5 at once.
    for (int k = 0; k < 2100; ++k) {
        std::string name = "c" + std::to_string(1000 + k) + suffixes[k % 4];
        int tuple[32] = {};
        // VelmoSetAddElement writes the new element into tuple[0], which then serves as Demand's
        // tuple.
        ASSERT_EQ(engine.VelmoSetAddElement(cities, velmopy::fromUtf8(name).c_str(), &tuple[0]), 1);
        velmopy::VelmoValueRecord value{};
        value.doubleValue = k + 0.5;
        ASSERT_EQ(engine.VelmoValueAssign(demand, tuple, &value), 1);
        names.emplace_back(std::move(name));
        values.emplace_back(k + 0.5);
    }
    engine.VelmoIdentifierHandleDelete(demand);
    engine.VelmoIdentifierHandleDelete(cities);
    // Guards the lengths this test is about: 16 and 17 bytes.
    ASSERT_EQ(names[1]->size(), 16u);
    ASSERT_EQ(names[2]->size(), 17u);

    // UINT32_MAX sets no limit, while 1500 ends the table inside the rows. The expected columns
    // are the first min(2100, maxRows) entries in insertion order.
    for (const std::uint32_t maxRows : {UINT32_MAX, 1500u}) {
        SCOPED_TRACE(maxRows);
        const auto rows = std::min<std::size_t>(names.size(), maxRows);
        velmopy::ColumnLayout m = map({L"c", L"Demand"});
        auto table = velmopy::copyIdentifiersToTable(m, kOperation, maxRows);
        // ValidateFull checks the table's buffers and offsets in full.
        ASSERT_TRUE(table->ValidateFull().ok());
        EXPECT_EQ(cells<std::string>(*table, "c"), decltype(names)(names.begin(), names.begin() + rows));
        EXPECT_EQ(cells<double>(*table, "Demand"), decltype(values)(values.begin(), values.begin() + rows));
    }
}

// Capital and OddElement range over Cities: their columns read names through one handler of it,
// whose cache asks the engine once for a name both hold.
TEST_F(EngineToTableTest, ColumnsOfOneRangeSetReadEachNameOnce) {
    velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
    int capital = 0;
    ASSERT_EQ(engine.VelmoIdentifierHandleCreate(L"Capital", nullptr, nullptr, 0x48, &capital), 1);
    velmopy::VelmoValueRecord berlin{};
    // Capital is scalar: it is assigned with a null tuple and holds the element Berlin.
    berlin.intValue = element(L"Cities", L"Berlin");
    EXPECT_EQ(engine.VelmoValueAssign(capital, nullptr, &berlin), 1);
    engine.VelmoIdentifierHandleDelete(capital);

    velmopy::ColumnLayout m = map({L"Capital", L"OddElement"});
    // Logging covers only the copy, so the count below sees the copy's name lookups alone.
    control().log_clear();
    control().log_enable(1);
    auto table = velmopy::copyIdentifiersToTable(m, kOperation);
    control().log_enable(0);
    using S = std::optional<std::string>;
    EXPECT_EQ(cells<std::string>(*table, "Capital"), std::vector<S>{"Berlin"});
    EXPECT_EQ(cells<std::string>(*table, "OddElement"), std::vector<S>{"Berlin"});
    // Both columns hold Berlin, yet the engine was asked for its name once.
    EXPECT_EQ(control().log_count("VelmoSetElementToNameW"), 1);
}

TEST_F(EngineToTableTest, IndexColumnsFollowTheDomainWhereverTheyStand) {
    velmopy::ColumnLayout m = map({L"Flow", L"p", L"c"});
    auto table = velmopy::copyIdentifiersToTable(m, kOperation);
    // The schema keeps the given column order, Flow first, while the index values still follow the
    // domain.
    EXPECT_EQ(table->schema()->field_names(), (std::vector<std::string>{"Flow", "p", "c"}));
    using S = std::optional<std::string>;
    EXPECT_EQ(cells<std::string>(*table, "c"), (std::vector<S>{"Amsterdam", "Berlin", "Paris"}));
    EXPECT_EQ(cells<std::string>(*table, "p"), (std::vector<S>{"p1", "p2", "p3"}));
}

TEST_F(EngineToTableTest, AColumnThatCannotGetItsMemoryIsRefusedNamingIt) {
    velmopy::ColumnLayout m = map({L"c", L"Demand"});
    arrow4cxx::testing::RefusingPool pool;
    pool.armed = true;
    const std::string message =
        failureOf([&] { velmopy::copyIdentifiersToTable(m, kOperation, UINT32_MAX, &pool); });
    // The message names column c and the 2 rows it was asked to hold.
    EXPECT_EQ(message, "[copyIdentifiersToDataframe] Column 'c' cannot hold 2 rows: test pool refuses");
}

TEST_F(EngineToTableTest, AWriterRefusingCellsPartwayRaisesNamingColumnAndRows) {
    // Names are reserved for by the first one's length: a much longer third one needs more memory.
    velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
    int cities = 0, demand = 0, element = 0;
    // 600 characters, far longer than the first name, whose length sets what is reserved.
    const std::wstring longName(600, L'z');
    ASSERT_EQ(engine.VelmoIdentifierHandleCreate(L"Cities", nullptr, nullptr, 0x48, &cities), 1);
    ASSERT_EQ(engine.VelmoSetAddElement(cities, longName.c_str(), &element), 1);
    ASSERT_EQ(engine.VelmoIdentifierHandleCreate(L"Demand", nullptr, nullptr, 0x48, &demand), 1);
    int tuple[32] = {element};
    velmopy::VelmoValueRecord value{};
    value.doubleValue = 30;
    EXPECT_EQ(engine.VelmoValueAssign(demand, tuple, &value), 1);
    engine.VelmoIdentifierHandleDelete(demand);
    engine.VelmoIdentifierHandleDelete(cities);

    const std::vector<std::string> refusals = refusalsPartway([&](arrow::MemoryPool* pool) {
        velmopy::ColumnLayout m = map({L"c", L"Demand"});
        velmopy::copyIdentifiersToTable(m, "get_values", UINT32_MAX, pool);
    });
    // The failure inside column c names the rows it refused, 0 to 2, and then Demand reports that
    // it cannot finish.
    EXPECT_EQ(refusals, (std::vector<std::string>{
                            "[get_values] Column 'c' refused the cells of rows 0 to 2: test pool refuses",
                            "[get_values] Cannot finish column Demand"}));
}

TEST(RowCount, ATablePastTheLargestInt32IsRefused) {
    // INT32_MAX - 1 rows is the most accepted, and INT32_MAX is refused.
    EXPECT_NO_THROW(velmopy::checkRowCount(INT32_MAX - 1, "get_values"));
    try {
        velmopy::checkRowCount(INT32_MAX, "get_values");
        // FAIL is fine here: nothing follows it in the test.
        FAIL() << "no refusal";
    } catch (const velmopy::VelmoPyException& e) {
        EXPECT_STREQ(e.what(), "[get_values] The identifiers have more than 2147483647 rows");
    }
}

}  // namespace
}  // namespace exchange_test
