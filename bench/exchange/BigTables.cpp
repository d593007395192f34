/*
 * Builds the benchmarks' shared tables and the parts every table benchmark runs around them.
 * `bigTable` fills one Arrow column at a time through `build`, naming the first and second index
 * positions from the row number. `setNames`, `connect` and `writeTable` go to the engine and
 * through the exchange. `copyTime` times the memory-speed floor. `runShapes` runs `run` for every
 * shape in each pass and prints through `printFigure`, whose judged ratios feed the exit status.
 */
#include "BigTables.h"

#include <optional>

#include "TableToEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <arrow/compute/api.h>
#include <stdexcept>

#include "BenchTiming.h"
#include "CurrentInterface.h"
#include "TextConversions.h"

namespace exchange_bench {

namespace {

// Reserves all `rows` first, then appends `valueOf(r)` for r from 0 up. A failed reserve or append
// throws rather than leaving a short column.
template <class Builder, class Value>
std::shared_ptr<arrow::Array> build(int rows, Builder builder, Value valueOf) {
    if (!builder.Reserve(rows).ok()) throw std::runtime_error("cannot reserve a column");
    for (int r = 0; r < rows; ++r)
        if (!builder.Append(valueOf(r)).ok()) throw std::runtime_error("cannot fill a column");
    return builder.Finish().ValueOrDie();
}

// The prefix and the ordinal, zero-padded to four digits: name('i', 7) gives "i0007" and name('j',
// 1000) gives "j1000".
std::string name(char prefix, int ordinal) {
    char text[16];
    std::snprintf(text, sizeof text, "%c%04d", prefix, ordinal);
    return text;
}

}  // namespace

std::shared_ptr<arrow::Table> bigTable(const ShapeInfo& shape, int rows) {
    // Row r names ordinals (r / 1000 + 1, r % 1000 + 1). For example, r = 1234 gives (2, 235), so
    // the first position changes slowest.
    const auto first = [](int r) { return r / kSide + 1; };
    const auto second = [](int r) { return r % kSide + 1; };
    std::vector<std::shared_ptr<arrow::Field>> fields;
    std::vector<std::shared_ptr<arrow::Array>> columns;
    switch (shape.shape) {
    case Shape::Strings:
    case Shape::Int32:
    case Shape::DoubleToInt32:
        fields.push_back(arrow::field("i", arrow::utf8()));
        columns.push_back(build(rows, arrow::StringBuilder(), [&](int r) { return name('i', first(r)); }));
        break;
    case Shape::Integer:
        fields.push_back(arrow::field("n", arrow::int64()));
        columns.push_back(build(rows, arrow::Int64Builder(), [&](int r) { return int64_t{first(r)}; }));
        break;
    case Shape::Calendar: {
        const int64_t start = 1577836800000;  // 2020-01-01 00:00:00 UTC in milliseconds
        fields.push_back(arrow::field("d", arrow::timestamp(arrow::TimeUnit::MILLI)));
        columns.push_back(build(rows, arrow::TimestampBuilder(arrow::timestamp(arrow::TimeUnit::MILLI),
                                                              arrow::default_memory_pool()),
                                [&](int r) { return start + int64_t{first(r) - 1} * 86'400'000; }));
        break;
    }
    }
    fields.push_back(arrow::field("j", arrow::utf8()));
    columns.push_back(build(rows, arrow::StringBuilder(), [&](int r) { return name('j', second(r)); }));
    const std::string value = velmopy::toUtf8(shape.identifier);
    // The value column is named after the identifier. Int32 holds r itself and every other shape
    // holds r * 0.5, so r = 3 gives 1.5.
    if (shape.shape == Shape::Int32) {
        fields.push_back(arrow::field(value, arrow::int32()));
        columns.push_back(build(rows, arrow::Int32Builder(), [](int r) { return r; }));
    } else {
        fields.push_back(arrow::field(value, arrow::float64()));
        columns.push_back(build(rows, arrow::DoubleBuilder(), [](int r) { return r * 0.5; }));
    }
    return arrow::Table::Make(arrow::schema(fields), columns);
}

std::vector<std::string> setNames(const wchar_t* set) {
    velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
    int handle = 0;
    // Only the handle's creation is checked; the count and the name reads that follow are not.
    if (engine.VelmoIdentifierHandleCreate(set, nullptr, nullptr, velmo_engine_codes::kHandleFlags, &handle) != 1)
        throw std::runtime_error("cannot open a set");
    int count = 0;
    engine.VelmoValueCard(handle, &count);
    std::vector<std::string> names;
    wchar_t buffer[256];
    // Ordinals run from 1 to count, so each name lands at [ordinal - 1]. The one 256-wide buffer
    // is reused for every name.
    for (int ordinal = 1; ordinal <= count; ++ordinal) {
        velmoifc_2_21::VelmoStringRecord record{256, buffer};
        engine.VelmoSetOrdinalToName(handle, ordinal, &record);
        names.push_back(velmopy::toUtf8(buffer));
    }
    engine.VelmoIdentifierHandleDelete(handle);
    return names;
}

std::unique_ptr<velmopy::Connection> connect() {
    return std::make_unique<velmopy::Connection>(STANDIN_DIR, velmopy::fromUtf8(BENCH_MODEL), false);
}

void writeTable(velmopy::Connection& connection, const std::shared_ptr<arrow::Table>& table, bool update) {
    std::vector<std::wstring> names;
    for (const auto& field : table->schema()->fields()) names.push_back(velmopy::fromUtf8(field->name()));
    // Elements are extended, failures reported, and `update` is passed on. The lambda gives every
    // column an empty optional.
    const auto options =
        velmopy::createColumnOptions(names, {velmopy::ElementMode::Extend, velmopy::ValidationMode::Report, update},
                                     [](const std::wstring&) { return std::optional<std::wstring>(); },
                                     "table_to_engine_bench");
    velmopy::ExchangeHandlers handlers;
    velmopy::copyDataframeToVelmo(connection, handlers, table, options, "table_to_engine_bench");
}

double copyTime(int64_t bytes, int rounds) {
    // Both buffers written once before the rounds, so that no page fault is timed.
    std::vector<char> from(static_cast<std::size_t>(bytes), 'x'), to(static_cast<std::size_t>(bytes), 0);
    // Only the memcpy is timed. The comparison afterwards stops the run if `to` did not end up
    // equal to `from`.
    const double median =
        bench_timing::threadTimes(rounds, [&] { std::memcpy(to.data(), from.data(), from.size()); }).median;
    bench_timing::check(to == from, "the copy did not arrive");
    return median;
}

// Whole blocks of 1000 rows plus one for a partial block: 0 rows gives 0, 1000 gives 1, 1001 gives
// 2, and 10,000 gives 10.
int firstPositionElements(int rows) { return rows <= 0 ? 0 : (rows - 1) / kSide + 1; }

// Any row count from 1000 up names all 1000 second elements.
int secondPositionElements(int rows) { return std::min(rows, kSide); }

void printFigure(const char* direction, const ShapeInfo& shape, const Pass& pass, const Figures& figures,
                 const char* kernel, bench_bounds::Bounds& bounds) {
    // The baseline adds Arrow's kernel to the engine calls, and the floor adds the copy instead.
    // Only ours / baseline goes to `verdict`; the floor's ratio is printed unjudged.
    const double calls = figures.engineLoop + figures.names;
    const double baseline = calls + figures.kernel, floor = calls + figures.copy;
    const double ratio = figures.ours / baseline;
    constexpr double ms = 1e3, us = 1e6;
    std::printf("%s, %7d rows, %-32s %8.3f ms | baseline %8.3f ms (loop %.3f + names %.3f + %s %.3f) %5.2fx%s"
                " | floor %8.3f ms (loop + names + copy %.3f) %5.2fx | fixed cost per call %.0f us\n",
                direction, pass.rows, shape.label, figures.ours * ms, baseline * ms, figures.engineLoop * ms,
                figures.names * ms, kernel, figures.kernel * ms, ratio, bounds.verdict(ratio, pass.bound).c_str(),
                floor * ms, figures.copy * ms, figures.ours / floor, figures.oneRow * us);
}

int runShapes(int argc, char** argv, const char* program, double largeBound, double smallBound, const RunShape& run) {
    // The large count shows the pace per row; the small one a call in which each element is named
    // only about ten times, where the names cost as much as the rows. A small round is quick, so it
    // gets more of them.
    std::vector<Pass> passes{{kSide * kSide, 11, largeBound}, {10'000, 41, smallBound}};
    // Bounds are judged only when no argument is given.
    bench_bounds::Bounds bounds(argc <= 1);
    if (argc > 1) {
        // The row count is clamped to between 1 and 1,000,000 rows. Rounds default to 5 and are at
        // least 1. The bound 0 is never judged, because `bounds` is unjudged here.
        const int rows = std::clamp(std::atoi(argv[1]), 1, kSide * kSide);
        passes = {{rows, argc > 2 ? std::max(std::atoi(argv[2]), 1) : 5, 0}};
    }
    try {
        // Arrow's compute functions are initialised before any shape runs `Take`.
        if (!arrow::compute::Initialize().ok()) throw std::runtime_error("cannot initialise Arrow's compute functions");
        auto api = connect();
        std::printf("median round, in the CPU time of the benchmark's thread, each figure's rounds taken in turn"
                    " with the others'%s\n", bounds.note());
        for (const Pass& pass : passes) {
            std::printf("%d rounds of %d rows\n", pass.rounds, pass.rows);
            for (const ShapeInfo& shape : kShapes) run(*api, shape, pass, bounds);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", program, e.what());
        // Any exception ends the run with 1, whatever the bounds showed.
        return 1;
    }
    return bounds.exitCode();
}

}  // namespace exchange_bench
