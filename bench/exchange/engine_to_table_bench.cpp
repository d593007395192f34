// Engine identifiers out as Arrow tables: the engine-to-table road of get_values_dataframe_arrow
// over up to 1,000,000 rows in four shapes, next to its baseline from the same run: the raw engine
// calls on prepared data (VelmoValueNextMulti in batches of 1024, element numbers turned into set
// positions through a prepared array, and one read of the name or date of each element the rows
// name, which any reader asks of the engine) plus Arrow's own take doing the name work (each index
// column's names, or calendar times, taken by position). All of it reads the stand-in engine in
// this process.
//
// Usage: engine_to_table_bench [rows] [rounds]. Without them two passes, judged: 1,000,000 rows in
// 11 rounds, held to 1.00x the baseline, and 10,000 rows in 41 rounds, held to 1.35x. At 10,000 rows
// each name stands for about ten rows, and a name costs the exchange more than the engine's read of
// it: it is encoded as UTF-8 and kept in the column's list of names; take on a column of times
// costs less than on one of names, so the calendar shape comes closest to its bound. The median
// round of each figure is printed, in the CPU time of the benchmark's thread, with the floor (the
// engine calls plus copying the finished table's bytes) and the fixed cost of a call (reading one
// row).

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <stdexcept>
#include <vector>

#include <arrow/compute/api.h>
#include <arrow/util/byte_size.h>

#include "BenchTiming.h"
#include "BigTables.h"
#include "ColumnMapping.h"
#include "CurrentInterface.h"
#include "EngineToTable.h"
#include "TableToEngine.h"
#include "TextConversions.h"

namespace {

using namespace exchange_bench;
using velmoifc_2_21::VelmoValueRecord;

constexpr int kBatch = 1024;

using bench_timing::check;
using velmoifc_2_21::VelmoStringRecord;

constexpr int kNameCapacity = 256;

velmopy::EngineInterface& engine() { return *velmopy::get_velmo_interface(); }

struct Handle {
    explicit Handle(const wchar_t* name) {
        check(engine().VelmoIdentifierHandleCreate(name, nullptr, nullptr, 0x48, &id) == 1, "cannot open a handle");
    }
    ~Handle() { engine().VelmoIdentifierHandleDelete(id); }
    int id = 0;
};

// Set position of each element number of the set, at [element - first]: the lookup a caller
// that knows the set's numbering makes in place of a name look-up.
struct Positions {
    int first = 0;
    std::vector<int32_t> at;
    std::vector<int> elements;  // by position
};

Positions positionsOf(const wchar_t* set, const std::vector<std::string>& names) {
    Handle h(set);
    std::vector<int> elements;
    for (const std::string& name : names) {
        int e = 0;
        check(engine().VelmoSetNameToElement(h.id, velmopy::fromUtf8(name).c_str(), &e) == 1, "no element");
        elements.push_back(e);
    }
    Positions p;
    p.elements = elements;
    p.first = *std::min_element(elements.begin(), elements.end());
    p.at.assign(static_cast<std::size_t>(*std::max_element(elements.begin(), elements.end()) - p.first + 1), -1);
    for (std::size_t k = 0; k < elements.size(); ++k) p.at[static_cast<std::size_t>(elements[k] - p.first)] = int32_t(k);
    return p;
}

// What take picks from: the set's names, or its periods' times for the calendar.
std::shared_ptr<arrow::Array> namesArray(const ShapeInfo& shape, const std::vector<std::string>& names, bool first) {
    if (first && shape.shape == Shape::Calendar) {
        arrow::TimestampBuilder b(arrow::timestamp(arrow::TimeUnit::MILLI), arrow::default_memory_pool());
        for (std::size_t k = 0; k < names.size(); ++k)
            check(b.Append(1577836800000 + static_cast<int64_t>(k) * 86'400'000).ok(), "times");
        return b.Finish().ValueOrDie();
    }
    arrow::StringBuilder b;
    for (const std::string& n : names) check(b.Append(n).ok(), "names");
    return b.Finish().ValueOrDie();
}

void runShape(velmopy::Connection& api, const ShapeInfo& shape, const Pass& pass, bench_bounds::Bounds& bounds) {
    const int rowCount = pass.rows, rounds = pass.rounds;
    // Its identifier, once written, reads out as the Int32 shape's does: a second figure of the same.
    if (shape.shape == Shape::DoubleToInt32) return;
    {
        // The identifier's rows, written once through the table-to-engine road.
        writeTable(api, bigTable(shape, rowCount), false);
    }
    const std::vector<std::string> firstNames = setNames(shape.firstSet), secondNames = setNames(L"J");
    const Positions firstPositions = positionsOf(shape.firstSet, firstNames);
    const Positions secondPositions = positionsOf(L"J", secondNames);
    const bool integer = shape.shape == Shape::Int32;

    std::vector<int> tuples(2 * kBatch);
    std::vector<VelmoValueRecord> batch(kBatch);
    std::vector<int32_t> firstAt(static_cast<std::size_t>(rowCount)), secondAt(static_cast<std::size_t>(rowCount));
    std::vector<double> doubles(static_cast<std::size_t>(rowCount));
    std::vector<int32_t> ints(static_cast<std::size_t>(rowCount));
    Handle source(shape.identifier), firstSet(shape.firstSet), secondSet(L"J");
    int64_t delivered = 0;
    const auto engineLoop = [&] {
        check(engine().VelmoValueResetHandle(source.id) == 1, "cannot reset the handle");
        delivered = 0;
        for (;;) {
            int count = kBatch;
            if (engine().VelmoValueNextMulti(source.id, &count, tuples.data(), batch.data()) != 1 || count <= 0) break;
            for (int k = 0; k < count; ++k, ++delivered) {
                const auto r = static_cast<std::size_t>(delivered);
                firstAt[r] = firstPositions.at[static_cast<std::size_t>(tuples[2 * k] - firstPositions.first)];
                secondAt[r] = secondPositions.at[static_cast<std::size_t>(tuples[2 * k + 1] - secondPositions.first)];
                if (integer)
                    ints[r] = batch[static_cast<std::size_t>(k)].intValue;
                else
                    doubles[r] = batch[static_cast<std::size_t>(k)].doubleValue;
            }
        }
    };
    // The elements the identifier's rows name, each asked once for its name (or, in a calendar,
    // its date): any reader of the identifier asks the engine so.
    const std::vector<int> firstNamed(firstPositions.elements.begin(),
                                      firstPositions.elements.begin() + firstPositionElements(rowCount));
    const std::vector<int> secondNamed(secondPositions.elements.begin(),
                                       secondPositions.elements.begin() + secondPositionElements(rowCount));
    std::vector<wchar_t> name(kNameCapacity);
    const auto readNames = [&] {
        VelmoStringRecord record{};
        for (const int element : firstNamed) {
            if (shape.shape == Shape::Calendar) {
                int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
                check(engine().VelmoSetElementToDate(firstSet.id, element, &year, &month, &day, &hour, &minute,
                                                     &second) == 1,
                      "no date");
                continue;
            }
            record = {kNameCapacity, name.data()};
            check(engine().VelmoSetElementToName(firstSet.id, element, &record) == 1, "no name");
        }
        for (const int element : secondNamed) {
            record = {kNameCapacity, name.data()};
            check(engine().VelmoSetElementToName(secondSet.id, element, &record) == 1, "no name");
        }
    };

    const auto firstNamesArray = namesArray(shape, firstNames, true), secondNamesArray = namesArray(shape, secondNames, false);
    const auto wrap = [](std::vector<int32_t>& v) {
        return std::make_shared<arrow::Int32Array>(static_cast<int64_t>(v.size()), arrow::Buffer::Wrap(v));
    };
    const auto firstIndices = wrap(firstAt), secondIndices = wrap(secondAt);
    const auto nameWork = [&] {
        check(arrow::compute::Take(firstNamesArray, firstIndices).ok(), "take failed");
        check(arrow::compute::Take(secondNamesArray, secondIndices).ok(), "take failed");
    };

    std::shared_ptr<arrow::Table> out;
    const velmopy::TerminatedText identifier = velmopy::checkedName(shape.identifier, "engine_to_table_bench");
    const auto ours = [&] {
        out = velmopy::copyIdentifiersToDataframe(api, {identifier}, "engine_to_table_bench").table;
    };
    const auto oneRow = [&] { velmopy::copyIdentifiersToDataframe(api, {identifier}, "engine_to_table_bench", 1); };
    // The take above reads the positions the loop wrote: the loop runs first in every round.
    const std::vector<double> medians =
        bench_timing::interleavedMedians(rounds, {{nullptr, engineLoop}, {nullptr, readNames}, {nullptr, nameWork},
                                                  {nullptr, ours}});
    const double fixedCost = bench_timing::threadTimes(kFixedCostRounds, oneRow).median;
    check(delivered == rowCount, "the raw loop did not read every row");
    check(out && out->num_rows() == rowCount && out->num_columns() == 3, "the table lost rows or columns");

    const double copy = copyTime(arrow::util::TotalBufferSize(*out), rounds);
    printFigure("engine to table", shape, pass, {medians[3], medians[0], medians[1], medians[2], copy, fixedCost},
                "take", bounds);
}

}  // namespace

int main(int argc, char** argv) {
    return runShapes(argc, argv, "engine_to_table_bench", 1.00, 1.35, runShape);
}
