// Arrow tables into the engine: copyDataframeToVelmo over up to 1,000,000 rows in five shapes,
// next to its baseline from the same run: the raw engine-call loop (VelmoValueAssignMulti on
// prepared tuples in batches of 1024) plus Arrow's own index_in doing the name work (each index
// column against its set's names). Both write to the stand-in engine in this process.
//
// Usage: table_to_engine_bench [rows] [rounds]; without them 1,000,000 and 10,000 rows, 5 rounds.
// The median round of each is printed, in the CPU time of the benchmark's thread (the identifier
// emptied before each round, untimed), with the floor: the engine loop plus copying the table's
// bytes.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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
constexpr double kRequiredRatio = 1.15;
int rowCount = 0;  // both set by runShapes before each pass
int rounds = 0;

template <class Setup, class Body>
double median(Setup setup, Body body) {
    return bench_timing::threadTimes(rounds, setup, body).median;
}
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

void runShape(velmopy::Connection& api, const ShapeInfo& shape) {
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
    Handle target(shape.identifier);
    velmopy::EngineInterface& engine = Handle::engine();
    const auto empty = [&] { engine.VelmoIdentifierEmpty(target.id); };

    const double engineLoop = median(empty, [&] {
        for (int start = 0; start < rowCount; start += kBatch) {
            const int n = std::min(kBatch, rowCount - start);
            check(engine.VelmoValueAssignMulti(target.id, n, tuples.data() + 2 * start, values.data() + start) == 1,
                  "the engine refused a batch");
        }
    });
    const auto firstSet = valueSet(shape, firstNames, true), secondSet = valueSet(shape, secondNames, false);
    const double nameWork = median([] {}, [&] {
        for (int column = 0; column < 2; ++column) {
            arrow::compute::SetLookupOptions options(column == 0 ? firstSet : secondSet);
            auto found = arrow::compute::IndexIn(table->column(column), options);
            check(found.ok(), "index_in failed");
        }
    });

    const double ours = median(empty, [&] { writeTable(api, table, true); });
    int card = 0;
    engine.VelmoValueCard(target.id, &card);
    check(card == rowCount, "not every row reached the engine");

    const double copy = copyTime(arrow::util::TotalBufferSize(*table), rounds);
    printFigure("table to engine", shape, rowCount, {ours, engineLoop, nameWork, copy}, "index_in", kRequiredRatio);
}

}  // namespace

int main(int argc, char** argv) {
    return runShapes(argc, argv, "table_to_engine_bench", rowCount, rounds, runShape);
}
