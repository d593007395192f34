// Tables into the engine through copyDataframeToVelmo: a large round trip, the order of batches,
// and what happens to pending batches when a row fails midway.

#include <arrow/api.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "AllocationCount.h"
#include "ArrowTable.h"
#include "ColumnMapping.h"
#include "ExchangeFixture.h"
#include "TableToEngine.h"
#include "TransferBuffer.h"
#include "ValueCells.h"

namespace exchange_test {
namespace {

std::shared_ptr<arrow::Array> strings(const std::vector<std::string>& cells) {
    arrow::StringBuilder b;
    for (const std::string& c : cells) EXPECT_TRUE(b.Append(c).ok());
    return b.Finish().ValueOrDie();
}
template <class Builder, class T>
std::shared_ptr<arrow::Array> numbers(const std::vector<T>& cells) {
    Builder b;
    for (T c : cells) EXPECT_TRUE(b.Append(c).ok());
    return b.Finish().ValueOrDie();
}

std::shared_ptr<arrow::Table> tableOf(
    const std::vector<std::pair<std::string, std::shared_ptr<arrow::ChunkedArray>>>& columns) {
    std::vector<std::shared_ptr<arrow::Field>> fields;
    std::vector<std::shared_ptr<arrow::ChunkedArray>> arrays;
    for (const auto& [name, array] : columns) {
        fields.push_back(arrow::field(name, array->type()));
        arrays.push_back(array);
    }
    return arrow::Table::Make(arrow::schema(fields), arrays);
}

std::shared_ptr<arrow::Table> tableOf(const std::vector<std::pair<std::string, std::shared_ptr<arrow::Array>>>& columns) {
    std::vector<std::pair<std::string, std::shared_ptr<arrow::ChunkedArray>>> whole;
    for (const auto& [name, array] : columns) whole.emplace_back(name, std::make_shared<arrow::ChunkedArray>(array));
    return tableOf(whole);
}

// The cells as one array cut into chunks at `cuts`; a cell without a value is a null.
template <class Builder, class T>
std::shared_ptr<arrow::ChunkedArray> chunked(const std::vector<std::optional<T>>& cells, std::vector<int> cuts,
                                             std::shared_ptr<arrow::DataType> type = nullptr) {
    std::shared_ptr<arrow::Array> whole;
    if constexpr (std::is_same_v<Builder, arrow::TimestampBuilder>) {
        Builder b(type, arrow::default_memory_pool());
        for (const auto& c : cells) EXPECT_TRUE((c ? b.Append(*c) : b.AppendNull()).ok());
        whole = b.Finish().ValueOrDie();
    } else {
        Builder b;
        for (const auto& c : cells) EXPECT_TRUE((c ? b.Append(*c) : b.AppendNull()).ok());
        whole = b.Finish().ValueOrDie();
    }
    cuts.insert(cuts.begin(), 0);
    cuts.push_back(static_cast<int>(cells.size()));
    arrow::ArrayVector chunks;
    for (std::size_t k = 1; k < cuts.size(); ++k) chunks.push_back(whole->Slice(cuts[k - 1], cuts[k] - cuts[k - 1]));
    return std::make_shared<arrow::ChunkedArray>(chunks, whole->type());
}


class TableToEngineTest : public ExchangeTest {
protected:
    void write(const std::shared_ptr<arrow::Table>& table,
               velmopy::ValidationMode validation = velmopy::ValidationMode::Report,
               velmopy::ElementMode extend = velmopy::ElementMode::Extend) {
        std::vector<std::wstring> names;
        for (const auto& f : table->schema()->fields()) names.push_back(velmopy::fromUtf8(f->name()));
        velmopy::ExchangeHandlers handlers;
        velmopy::copyDataframeToVelmo(*api, handlers, table, optionsFor(names, validation, extend),
                                      "copyDataframeToVelmo");
    }
    static std::vector<StandinCall> log() {
        std::vector<StandinCall> calls(static_cast<std::size_t>(control().log_size()));
        for (std::size_t i = 0; i < calls.size(); ++i) control().log_entry(static_cast<int>(i), &calls[i]);
        return calls;
    }
    // The identifier's values by the names of their tuples' elements, read from the engine.
    static std::map<std::vector<std::string>, double> valuesOf(const wchar_t* identifier,
                                                               const std::vector<const wchar_t*>& sets) {
        velmopy::ExchangeHandler h(velmopy::checkedName(identifier, "test"), 1024, true, 0);
        std::vector<std::unique_ptr<velmopy::ExchangeHandler>> names;
        for (const wchar_t* set : sets)
            names.push_back(
                std::make_unique<velmopy::ExchangeHandler>(velmopy::checkedName(set, "test"), 1024, true, 0));
        std::map<std::vector<std::string>, double> out;
        while (h.readNext(h.record) == velmopy::ReadResult::Row) {
            std::vector<std::string> tuple;
            for (std::size_t k = 0; k < sets.size(); ++k) tuple.push_back(names[k]->elementName(h.record.tuple[k]));
            out[tuple] = h.storage == velmoifc_2_21::Storage::Integer ? h.record.value.intValue : h.record.value.doubleValue;
        }
        return out;
    }
    // The values of an identifier over the cities, by city, shown as text.
    static std::map<std::string, std::string> shownValues(const std::wstring& identifier) {
        velmopy::ExchangeHandler h(velmopy::checkedName(identifier, "test"), 1024, true, 0),
            cities(velmopy::checkedName(L"Cities", "test"), 1024, true, 0);
        std::map<std::string, std::string> out;
        while (h.readNext(h.record) == velmopy::ReadResult::Row) {
            char number[32];
            std::snprintf(number, sizeof number, "%g", h.record.value.doubleValue);
            out[cities.elementName(h.record.tuple[0])] = h.isString ? velmopy::toUtf8(h.record.text) : number;
        }
        return out;
    }
    static std::vector<std::string> batchCalls() {
        std::vector<std::string> out;
        for (const StandinCall& c : log()) {
            const std::string f = c.function;
            if (f == "VelmoSetAddElementRecursiveMulti" || f == "VelmoValueAssignMultiW")
                out.push_back(f + ":" + std::to_string(c.count));
        }
        return out;
    }
};

// Every row of a 100,000-row table comes back from the engine exactly: tuples and values.
TEST_F(TableToEngineTest, OneHundredThousandRowsRoundTripExactly) {
    constexpr int kRows = 100'000;
    std::vector<std::string> is, js;
    std::vector<double> values;
    std::map<std::pair<std::string, std::string>, double> expected;
    for (int r = 0; r < kRows; ++r) {
        // Rows out of order, with both names changing: no memo carries a whole stretch.
        const int n = (r * 7919) % kRows;
        char i[8], j[8];
        std::snprintf(i, sizeof i, "i%04d", n / 1000 + 1);
        std::snprintf(j, sizeof j, "j%04d", n % 1000 + 1);
        is.push_back(i);
        js.push_back(j);
        values.push_back(std::ldexp(static_cast<double>(n) - 31.0, -7) + 1e-9 * r);
        expected[{i, j}] = values.back();
    }
    control().log_clear();
    control().log_enable(1);
    write(tableOf({{"j", strings(js)}, {"Big", numbers<arrow::DoubleBuilder>(values)}, {"i", strings(is)}}));
    EXPECT_EQ(control().log_count("VelmoValueAssignMultiW"), (kRows + 1023) / 1024);
    EXPECT_EQ(control().log_count("VelmoSetNameToElementW"), 100 + 1000) << "one look-up per distinct name";

    velmopy::ExchangeHandler big(velmopy::checkedName(L"Big", "test"), 1024, true, 0);
    velmopy::ExchangeHandler iSet(velmopy::checkedName(L"I", "test"), 1024, true, 0),
        jSet(velmopy::checkedName(L"J", "test"), 1024, true, 0);
    std::map<std::pair<std::string, std::string>, double> got;
    while (big.readNext(big.record) == velmopy::ReadResult::Row)
        got[{iSet.elementName(big.record.tuple[0]), jSet.elementName(big.record.tuple[1])}] = big.record.value.doubleValue;
    EXPECT_EQ(got, expected);
}

// Capital and OddElement range over Cities: their columns look names up through one handler of it,
// whose cache asks the engine once for a name both hold, whatever the mode.
TEST_F(TableToEngineTest, ColumnsOfOneRangeSetLookEachNameUpOnce) {
    for (const auto mode : {velmopy::ElementMode::Extend, velmopy::ElementMode::Filter, velmopy::ElementMode::Error}) {
        SCOPED_TRACE(static_cast<int>(mode));
        control().log_clear();
        control().log_enable(1);
        write(tableOf({{"Capital", strings({"Berlin", "Paris"})}, {"OddElement", strings({"Paris", "Berlin"})}}),
              velmopy::ValidationMode::Report, mode);
        control().log_enable(0);
        EXPECT_EQ(control().log_count("VelmoSetNameToElementW"), 2);
        EXPECT_EQ(control().log_count("VelmoSetElementNumberW"), 0);
    }
}

// The index sets' new elements are all handed over (c's 1100, in batches with room kept for the
// writer's own hand-over; p's existing p1 is only looked up) before any value, then the values.
TEST_F(TableToEngineTest, BatchesGoOverIndexSetsFirst) {
    std::vector<std::string> cs, ps;
    std::vector<double> flows;
    for (int r = 0; r < 1100; ++r) {
        cs.push_back("C" + std::to_string(r));
        ps.push_back("p1");
        flows.push_back(r + 0.5);
    }
    control().log_clear();
    control().log_enable(1);
    write(tableOf({{"c", strings(cs)}, {"p", strings(ps)}, {"Flow", numbers<arrow::DoubleBuilder>(flows)}}));
    EXPECT_EQ(batchCalls(), (std::vector<std::string>{"VelmoSetAddElementRecursiveMulti:1023",
                                                      "VelmoSetAddElementRecursiveMulti:77", "VelmoValueAssignMultiW:1024",
                                                      "VelmoValueAssignMultiW:76"}));
    EXPECT_EQ(card(L"Flow"), 1100);
}

// A cell refused in the last row changes nothing: every cell is read and every element looked up
// before a set or an identifier is touched.
TEST_F(TableToEngineTest, ACellRefusedInTheLastRowChangesNothing) {
    const std::vector<std::string> cs{"Oslo", "Rome", "Lima"};
    const std::vector<std::string> ps{"p1", "p2", "p3"};
    const std::vector<double> flows{1.5, 2.5, 3.5};
    const std::vector<int64_t> stocks{1, 2, int64_t{1} << 40};
    const int cities = card(L"Cities"), stock = card(L"Stock"), flow = card(L"Flow");
    control().log_clear();
    control().log_enable(1);
    EXPECT_EQ(failureOf([&] {
                  write(tableOf({{"Stock", numbers<arrow::Int64Builder>(stocks)}, {"c", strings(cs)},
                                 {"Flow", numbers<arrow::DoubleBuilder>(flows)}, {"p", strings(ps)}}));
              }),
              "[getValueFromRow] Value 1099511627776 in row 2 does not fit the integer identifier 'Stock'");
    EXPECT_EQ(batchCalls(), std::vector<std::string>{});
    EXPECT_EQ(control().log_count("VelmoIdentifierEmpty"), 0);
    EXPECT_EQ(card(L"Cities"), cities);
    EXPECT_EQ(card(L"Stock"), stock);
    EXPECT_EQ(card(L"Flow"), flow);
}

// A batch the engine refuses midway raises naming the identifier and the state it left it in. Each
// identifier is emptied and written before the next is touched: the ones after the refused one
// keep their values, and nothing more is handed over.
TEST_F(TableToEngineTest, ARefusedBatchStopsTheWriteNamingTheIdentifierItLeftEmptied) {
    control().log_clear();
    control().log_enable(1);
    ASSERT_EQ(control().inject_failure("VelmoValueAssignMultiW", 1, 0, "refused"), 1);
    const int flow = card(L"Flow");
    EXPECT_EQ(failureOf([&] {
                  write(tableOf({{"Stock", numbers<arrow::Int64Builder>(std::vector<int64_t>{1, 2})},
                                 {"c", strings({"Oslo", "Rome"})},
                                 {"Flow", numbers<arrow::DoubleBuilder>(std::vector<double>{1.5, 2.5})},
                                 {"p", strings({"p1", "p2"})}}));
              }),
              "[copyDataframeToVelmo] Failed to assign values to identifier 'Stock': refused (error 499); identifier "
              "'Stock' was emptied and holds only the rows written before the refusal");
    EXPECT_EQ(batchCalls(), (std::vector<std::string>{"VelmoSetAddElementRecursiveMulti:2", "VelmoValueAssignMultiW:2"}));
    EXPECT_EQ(control().log_count("VelmoIdentifierEmpty"), 1);
    EXPECT_EQ(card(L"Stock"), 0) << "the refused batch is not written";
    EXPECT_EQ(card(L"Flow"), flow) << "an identifier after the refused one is not touched";
}

// The rows of a refused batch are handed over again from what the batch held, texts included.
TEST_F(TableToEngineTest, UnderSkipARefusedBatchIsHandedOverRowByRow) {
    const std::string longText = "\u65e5\u672c \U0001D11E " + std::string(3000, 'x');
    const struct {
        const char* column;
        std::shared_ptr<arrow::Array> cells;
        std::map<std::string, std::string> kept;  // by city, shown as text
    } cases[] = {
        {"Demand", numbers<arrow::DoubleBuilder>(std::vector<double>{1, 2, 3}), {{"Amsterdam", "1"}, {"Paris", "3"}}},
        {"Label", strings({"canal \u00e9", "Spree", longText}), {{"Amsterdam", "canal \u00e9"}, {"Paris", longText}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.column);
        control().log_clear();
        control().log_enable(1);
        ASSERT_EQ(control().inject_failure("VelmoValueAssignMultiW", 1, 0, ""), 1);
        ASSERT_EQ(control().inject_failure("VelmoValueAssignMultiW", 3, 0, ""), 1);  // Berlin's row alone
        write(tableOf({{"c", strings({"Amsterdam", "Berlin", "Paris"})}, {c.column, c.cells}}),
              velmopy::ValidationMode::Skip);
        // The cities exist already: they are only looked up.
        EXPECT_EQ(batchCalls(), (std::vector<std::string>{"VelmoValueAssignMultiW:3", "VelmoValueAssignMultiW:1",
                                                          "VelmoValueAssignMultiW:1", "VelmoValueAssignMultiW:1"}));
        EXPECT_EQ(shownValues(velmopy::fromUtf8(c.column)), c.kept);
    }
}

TEST_F(TableToEngineTest, UnderSkipARefusedSetAdditionIsHandedOverElementByElement) {
    control().log_clear();
    control().log_enable(1);
    ASSERT_EQ(control().inject_failure("VelmoSetAddElementRecursiveMulti", 1, 0, ""), 1);
    ASSERT_EQ(control().inject_failure("VelmoSetAddElementRecursiveMulti", 3, 0, ""), 1);  // "Rome" alone
    write(tableOf({{"c", strings({"Oslo", "Rome", "Lima"})}, {"Demand", numbers<arrow::DoubleBuilder>(
                                                                          std::vector<double>{1, 2, 3})}}),
          velmopy::ValidationMode::Skip);
    EXPECT_EQ(batchCalls(), (std::vector<std::string>{"VelmoSetAddElementRecursiveMulti:3",
                                                      "VelmoSetAddElementRecursiveMulti:1",
                                                      "VelmoSetAddElementRecursiveMulti:1",
                                                      "VelmoSetAddElementRecursiveMulti:1", "VelmoValueAssignMultiW:3"}));
    // The look-up made the elements members already; the values are all taken.
    EXPECT_EQ(card(L"Demand"), 3);
}

// Once a column is warm its cells are read without an allocation each, whatever the conversion: a
// rounded double is printed only for a message, a text for a number is decoded into the column's
// kept buffer, a text for a text identifier is a view of the table's bytes.
TEST_F(TableToEngineTest, ValueCellsAreReadWithoutAnAllocationEach) {
    constexpr int kRows = 200;
    std::vector<double> doubles;
    std::vector<std::string> integers, reals, texts;
    for (int r = 0; r < kRows; ++r) {
        doubles.push_back(1234.1 + r);  // prints as 17 digits: longer than a string keeps inline
        integers.push_back(std::to_string(1'000'000 + r));
        reals.push_back(std::to_string(1000 + r) + ".25e-1");
        texts.push_back("a title longer than kept inline " + std::to_string(100 + r));
    }
    struct Case {
        const wchar_t* identifier;
        std::shared_ptr<arrow::Array> column;
    } cases[] = {
        {L"Count", numbers<arrow::DoubleBuilder>(doubles)},
        {L"Count", strings(integers)},
        {L"Rate", strings(reals)},
        {L"Title", strings(texts)},
    };
    for (const Case& c : cases) {
        const std::string label = velmopy::toUtf8(c.identifier) + " from " + c.column->type()->ToString();
        velmopy::ColumnLayout layout = map({c.identifier});
        auto table = std::make_shared<arrow4cxx::ArrowTable>();
        table->setTable(tableOf({{"x", c.column}}));
        table->setSchema(table->getTable()->schema());
        velmopy::assignTransferTypes(table->getColumnDescriptors(), layout.mappings);
        velmopy::ColumnMapping& m = layout.mappings[0];
        m.readableColumn = table->getColumn(0);
        velmopy::VelmoValueHolder& holder = m.handler->record;
        velmopy::ValueCells cells(m, true);
        // A text is handed out as it stands in the table; a number lands in the holder.
        const auto readCell = [&](int r) {
            std::string_view text;
            return m.handler->isString ? cells.getTextFromRow(r, text) : cells.getValueFromRow(r, holder) != 0;
        };

        ASSERT_TRUE(readCell(0)) << label;
        const long before = allocationsSoFar();
        int read = 0;
        for (int r = 1; r < kRows; ++r) read += readCell(r);
        EXPECT_EQ(allocationsSoFar() - before, 0) << label;
        EXPECT_EQ(read, kRows - 1) << label;
    }
}

// Blocks of rows end at every chunk boundary of every column and at 1024 rows: names repeated
// across a boundary, names first met in the middle of a block or at its start, null and empty
// names (rows left out) and null values (cells left out) all give what the rows say, the last row
// of a tuple winning.
TEST_F(TableToEngineTest, RowsCutIntoBlocksAndChunksAreWrittenAsTheyStand) {
    constexpr int kRows = 3000;
    std::vector<std::optional<std::string>> is, js;
    std::vector<std::optional<double>> values;
    for (int r = 0; r < kRows; ++r) {
        char i[8], j[8];
        std::snprintf(i, sizeof i, "i%04d", r / 3 % 1000 + 1);  // rows 1023 to 1025 share their name
        std::snprintf(j, sizeof j, "j%04d", r % 7 + 1);
        is.emplace_back(i);
        js.emplace_back(j);
        values.emplace_back(r + 0.25);
    }
    is[500] = "";
    is[501] = std::nullopt;
    is[1200] = is[2047] = "new_a";
    js[2048] = "new_b";
    values[1300] = values[2500] = std::nullopt;
    std::map<std::vector<std::string>, double> expected;
    for (int r = 0; r < kRows; ++r)
        if (is[r] && !is[r]->empty() && values[r]) expected[{*is[r], *js[r]}] = *values[r];

    write(tableOf({{"i", chunked<arrow::StringBuilder>(is, {700, 2100})},
                   {"j", chunked<arrow::LargeStringBuilder>(js, {1029})},
                   {"Big", chunked<arrow::DoubleBuilder>(values, {1500, 1500})}}));
    EXPECT_EQ(valuesOf(L"Big", {L"I", L"J"}), expected);
}

// Whatever column holds it, the first refused row in table order is the one reported, and the
// refused table changes nothing.
TEST_F(TableToEngineTest, TheFirstRefusedRowIsReportedWhicheverColumnHoldsIt) {
    struct Case {
        int badValueRow;
        int badNameRow;
        const char* expected;
    } cases[] = {
        {1500, 1600, "[getValueFromRow] Value 3000000000 in row 1500 does not fit the integer identifier 'Stock'"},
        {1600, 1500, "Element 'p9' not found in set"},
        {1023, 1024, "[getValueFromRow] Value 3000000000 in row 1023 does not fit the integer identifier 'Stock'"},
        {1025, 1024, "Element 'p9' not found in set"},
    };
    const char* cities[] = {"Amsterdam", "Berlin", "Paris"};
    const int stock = card(L"Stock");
    for (const Case& c : cases) {
        std::vector<std::optional<std::string>> cs, ps;
        std::vector<std::optional<double>> values;
        for (int r = 0; r < 2000; ++r) {
            cs.emplace_back(cities[r / 100 % 3]);
            ps.emplace_back(r % 2 ? "p1" : "p2");
            values.emplace_back(r * 0.5);
        }
        values[static_cast<std::size_t>(c.badValueRow)] = 3e9;
        ps[static_cast<std::size_t>(c.badNameRow)] = "p9";
        const std::string message = failureOf([&] {
            write(tableOf({{"c", chunked<arrow::StringBuilder>(cs, {})},
                           {"p", chunked<arrow::StringBuilder>(ps, {700})},
                           {"Stock", chunked<arrow::DoubleBuilder>(values, {})}}),
                  velmopy::ValidationMode::Report, velmopy::ElementMode::Error);
        });
        EXPECT_NE(message.find(c.expected), std::string::npos)
            << message << " / rows " << c.badValueRow << ", " << c.badNameRow;
        EXPECT_EQ(card(L"Stock"), stock);
    }
}

// Dates in milliseconds over a calendar index, rounded doubles into an integer identifier: the
// fraction of a second is dropped, halves round away from zero; under "skip" a cell out of the
// integer range is dropped alone, and a null date or one outside the calendar is refused naming it.
TEST_F(TableToEngineTest, DatesAndRoundedNumbersGoThroughTheBlocks) {
    using namespace std::chrono;
    constexpr int kRows = 1500;
    const sys_days first = year{2024} / January / 1;
    auto dayName = [&](int day) {
        const year_month_day d{first + days{day}};
        char text[16];
        std::snprintf(text, sizeof text, "%04d-%02u-%02u", static_cast<int>(d.year()), static_cast<unsigned>(d.month()),
                      static_cast<unsigned>(d.day()));
        return std::string(text);
    };
    const auto inMilliseconds = arrow::timestamp(arrow::TimeUnit::MILLI);
    auto table = [&](const std::vector<std::optional<int64_t>>& times,
                     const std::vector<std::optional<double>>& values) {
        return tableOf({{"t", chunked<arrow::TimestampBuilder>(times, {1100}, inMilliseconds)},
                        {"DailyCount", chunked<arrow::DoubleBuilder>(values, {})}});
    };
    std::vector<std::optional<int64_t>> times;
    std::vector<std::optional<double>> values;
    std::map<std::vector<std::string>, double> expected;
    for (int r = 0; r < kRows; ++r) {
        const int day = r / 5 % 366;
        times.emplace_back(duration_cast<milliseconds>((first + days{day}).time_since_epoch()).count() + 999);
        values.emplace_back(r % 4 == 1 ? -(r * 0.5) : r * 0.5);
        if (r == 1034) values.back() = 1e12;  // the last of its day: the day keeps row 1033's value
        else expected[{dayName(day)}] = std::round(*values.back());
    }
    write(table(times, values), velmopy::ValidationMode::Skip);
    EXPECT_EQ(valuesOf(L"DailyCount", {L"Days"}), expected);

    times[1100] = std::nullopt;
    EXPECT_EQ(failureOf([&] { write(table(times, values), velmopy::ValidationMode::Skip); }),
              "[getElementFromRow] Error reading datetime element from row 1100 of column 't': the cell is null");
    times[1100] = times[1099];
    times[1200] = duration_cast<milliseconds>(sys_days{year{2030} / March / 5}.time_since_epoch()).count();
    EXPECT_EQ(failureOf([&] { write(table(times, values), velmopy::ValidationMode::Skip); }),
              "Date '2030-03-05 00:00:00' not found in calendar Days");
}

// Tables the write cannot take as they stand are refused before anything is emptied: row numbers
// are 32-bit, and a table put together by hand (through the C data interface) may have a column
// shorter than itself, whose missing cells would read as nulls and drop their rows.
TEST_F(TableToEngineTest, TablesThatCannotBeTakenAsTheyStandAreRefused) {
    auto nulls = arrow::MakeArrayOfNull(arrow::null(), int64_t{1} << 31).ValueOrDie();  // no buffers at all
    const auto shorter = arrow::Table::Make(
        arrow::schema({arrow::field("c", arrow::utf8()), arrow::field("Demand", arrow::float64())}),
        {strings({"Amsterdam", "Berlin"}), numbers<arrow::DoubleBuilder>(std::vector<double>{1.0})}, 2);
    struct Case {
        std::shared_ptr<arrow::Table> table;
        const char* shown;  // a part of the message after "[copyDataframeToVelmo] "
    } cases[] = {
        {tableOf({{"Demand", nulls}}), "2147483648"},
        {shorter, "Column 'Demand' has 1 rows, but the table has 2"},
    };
    for (const Case& c : cases) {
        const int before = card(L"Demand");
        const std::string message = failureOf([&] { write(c.table); });
        EXPECT_EQ(message.rfind("[copyDataframeToVelmo] ", 0), 0u) << message;
        EXPECT_NE(message.find(c.shown), std::string::npos) << message;
        EXPECT_EQ(card(L"Demand"), before);
    }
}

// Only writers that batch take a transfer block: numbers go to the engine straight from the staged
// rows, sets whose names all exist are only looked up, and a set that gets a new element batches
// it; the process-wide pool grows by the blocks one call uses at once.
TEST_F(TableToEngineTest, OnlyBatchingWritersTakeTransferBlocks) {
    struct Case {
        velmopy::ElementMode extendType;
        const char* city;
        std::size_t blocks;
    } cases[] = {{velmopy::ElementMode::Filter, "Paris", 0},
                 {velmopy::ElementMode::Extend, "Paris", 0},
                 {velmopy::ElementMode::Extend, "Oslo", 1}};
    for (const Case& c : cases) {
        std::vector<velmopy::TransferBuffer*> held;
        while (velmopy::transferBufferPool::freeBlocks() > 0) held.push_back(velmopy::transferBufferPool::acquire());
        write(tableOf({{"c", strings({c.city})}, {"p", strings({"p1"})},
                       {"Flow", numbers<arrow::DoubleBuilder>(std::vector<double>{1})}}),
              velmopy::ValidationMode::Report, c.extendType);
        EXPECT_EQ(velmopy::transferBufferPool::freeBlocks(), c.blocks)
            << "extendType " << static_cast<int>(c.extendType);
        for (velmopy::TransferBuffer* block : held) velmopy::transferBufferPool::release(block);
    }
}

}  // namespace
}  // namespace exchange_test
