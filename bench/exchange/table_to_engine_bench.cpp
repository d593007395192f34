// Arrow tables into the engine: copyDataframeToVelmo over up to 1,000,000 rows in five shapes,
// next to its baseline from the same run: the raw engine calls on prepared data (VelmoValueAssignMulti
// on prepared tuples in batches of 1024, and one look-up of each name or day the table holds,
// which any writer asks of the engine) plus Arrow's own index_in doing the name work (each index
// column against its set's names). All of it writes to the stand-in engine in this process.
//
// Usage: table_to_engine_bench [rows] [rounds]. Without them two passes, judged: 1,000,000 rows in
// 11 rounds, held to 1.15x the baseline, and 10,000 rows in 41 rounds, held to 1.30x. At 10,000 rows
// each name stands for about ten rows, and a name costs the exchange more than the engine's look-up
// and index_in's hash of it: it is checked as UTF-8, widened and kept in the column's cache, and
// its row leaves the batched path. The median round of each figure is printed, in the CPU time of
// the benchmark's thread (the identifier emptied before each round, untimed), with the floor (the
// engine calls plus copying the table's bytes) and the fixed cost of a call (a one-row table).

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <stdexcept>
#include <vector>

#include <arrow/compute/api.h>
#include <arrow/util/byte_size.h>

#include "BenchTiming.h"
#include "BigTables.h"
#include "ColumnMapping.h"
#include "CurrentInterface.h"
#include "TableToEngine.h"
#include "TextConversions.h"

namespace {

using namespace exchange_bench;
using velmoifc_2_21::VelmoValueRecord;

constexpr int kBatch = 1024;

using bench_timing::check;

struct Handle {
    explicit Handle(const wchar_t* name) {
        check(engine().VelmoIdentifierHandleCreate(name, nullptr, nullptr, velmo_engine_codes::kHandleFlags, &id) == 1,
              "cannot open a handle");
    }
    ~Handle() { engine().VelmoIdentifierHandleDelete(id); }
    static velmopy::EngineInterface& engine() { return *velmopy::get_velmo_interface(); }
    int id = 0;
};

std::vector<int> elementsOf(const wchar_t* set, const std::vector<std::string>& names) {
    Handle h(set);
    std::vector<int> elements;
    for (const std::string& name : names) {
        int e = 0;
        check(Handle::engine().VelmoSetNameToElement(h.id, velmopy::fromUtf8(name).c_str(), &e) == 1, "no element");
        elements.push_back(e);
    }
    return elements;
}

// The value set index_in looks a column up in: the set's names, as the column's type has them.
std::shared_ptr<arrow::Array> valueSet(const ShapeInfo& shape, const std::vector<std::string>& names, bool first) {
    if (!first || firstIndexIsText(shape)) {
        arrow::StringBuilder b;
        for (const std::string& n : names) check(b.Append(n).ok(), "value set");
        return b.Finish().ValueOrDie();
    }
    if (shape.shape == Shape::Integer) {
        arrow::Int64Builder b;
        for (const std::string& n : names) check(b.Append(std::atoll(n.c_str())).ok(), "value set");
        return b.Finish().ValueOrDie();
    }
    arrow::TimestampBuilder b(arrow::timestamp(arrow::TimeUnit::MILLI), arrow::default_memory_pool());
    for (std::size_t k = 0; k < names.size(); ++k)
        check(b.Append(1577836800000 + static_cast<int64_t>(k) * 86'400'000).ok(), "value set");
    return b.Finish().ValueOrDie();
}

// Row r's first index element holds day r / 1000 from 2020-01-01, as a calendar cell gives it to
// the engine: the full year and the month from 1.
std::tm dayOf(int day) {
    const std::time_t seconds = 1577836800 + static_cast<std::time_t>(day) * 86'400;
    std::tm t{};
    gmtime_r(&seconds, &t);
    t.tm_year += 1900;
    t.tm_mon += 1;
    return t;
}

void runShape(velmopy::Connection& api, const ShapeInfo& shape, const Pass& pass, bench_bounds::Bounds& bounds) {
    const int rowCount = pass.rows, rounds = pass.rounds;
    const std::shared_ptr<arrow::Table> table = bigTable(shape, rowCount);
    const std::vector<std::string> firstNames = setNames(shape.firstSet), secondNames = setNames(L"J");
    const std::vector<int> firstElements = elementsOf(shape.firstSet, firstNames);
    const std::vector<int> secondElements = elementsOf(L"J", secondNames);

    // The baseline's prepared rows: element tuples and values, in the table's order.
    std::vector<int> tuples(static_cast<std::size_t>(rowCount) * 2);
    std::vector<VelmoValueRecord> values(static_cast<std::size_t>(rowCount));
    for (int r = 0; r < rowCount; ++r) {
        tuples[2 * r] = firstElements[static_cast<std::size_t>(r / kSide)];
        tuples[2 * r + 1] = secondElements[static_cast<std::size_t>(r % kSide)];
        if (shape.shape == Shape::Int32)
            values[static_cast<std::size_t>(r)].intValue = r;
        else if (shape.shape == Shape::DoubleToInt32)
            values[static_cast<std::size_t>(r)].intValue = static_cast<int>(std::llround(r * 0.5));
        else
            values[static_cast<std::size_t>(r)].doubleValue = r * 0.5;
    }
    // The names (and days) the table holds, prepared as the engine takes them: any writer of the
    // table asks the engine once for each.
    std::vector<std::wstring> firstWide, secondWide;
    std::vector<std::tm> firstDays;
    for (int k = 0; k < firstPositionElements(rowCount); ++k) {
        if (shape.shape == Shape::Calendar)
            firstDays.push_back(dayOf(k));
        else
            firstWide.push_back(velmopy::fromUtf8(firstNames[static_cast<std::size_t>(k)]));
    }
    for (int k = 0; k < secondPositionElements(rowCount); ++k)
        secondWide.push_back(velmopy::fromUtf8(secondNames[static_cast<std::size_t>(k)]));

    Handle target(shape.identifier), firstSet(shape.firstSet), secondSet(L"J");
    velmopy::EngineInterface& engine = Handle::engine();
    const auto empty = [&] { engine.VelmoIdentifierEmpty(target.id); };
    const auto engineLoop = [&] {
        for (int start = 0; start < rowCount; start += kBatch) {
            const int n = std::min(kBatch, rowCount - start);
            check(engine.VelmoValueAssignMulti(target.id, n, tuples.data() + 2 * start, values.data() + start) == 1,
                  "the engine refused a batch");
        }
    };
    const auto lookUpNames = [&] {
        int e = 0;
        for (const std::tm& t : firstDays)
            check(engine.VelmoSetDateToElement(firstSet.id, t.tm_year, t.tm_mon, t.tm_mday, 0, 0, 0, &e) == 1 && e != 0,
                  "no element for a day");
        for (const std::wstring& name : firstWide)
            check(engine.VelmoSetNameToElement(firstSet.id, name.c_str(), &e) == 1 && e != 0, "no element");
        for (const std::wstring& name : secondWide)
            check(engine.VelmoSetNameToElement(secondSet.id, name.c_str(), &e) == 1 && e != 0, "no element");
    };
    const auto firstSetValues = valueSet(shape, firstNames, true);
    const auto secondSetValues = valueSet(shape, secondNames, false);
    const auto nameWork = [&] {
        for (int column = 0; column < 2; ++column) {
            arrow::compute::SetLookupOptions options(column == 0 ? firstSetValues : secondSetValues);
            auto found = arrow::compute::IndexIn(table->column(column), options);
            check(found.ok(), "index_in failed");
        }
    };
    const auto ours = [&] { writeTable(api, table, true); };
    const std::shared_ptr<arrow::Table> oneRowTable = table->Slice(0, 1);
    const auto oneRow = [&] { writeTable(api, oneRowTable, true); };
    const std::vector<double> medians =
        bench_timing::interleavedMedians(rounds, {{empty, engineLoop}, {nullptr, lookUpNames}, {nullptr, nameWork},
                                                  {empty, ours}});
    int card = 0;
    engine.VelmoValueCard(target.id, &card);
    check(card == rowCount, "not every row reached the engine");
    const double fixedCost = bench_timing::threadTimes(kFixedCostRounds, empty, oneRow).median;

    const double copy = copyTime(arrow::util::TotalBufferSize(*table), rounds);
    printFigure("table to engine", shape, pass, {medians[3], medians[0], medians[1], medians[2], copy, fixedCost},
                "index_in", bounds);
}

}  // namespace

int main(int argc, char** argv) {
    return runShapes(argc, argv, "table_to_engine_bench", 1.15, 1.30, runShape);
}
