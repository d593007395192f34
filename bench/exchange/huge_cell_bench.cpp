// One huge cell into the engine: the peak resident growth of copyDataframeToVelmo, as a multiple
// of the cell's bytes, for an element cell far longer than any element name (refused) and for a
// text value cell (written). The limit of each figure: one wide copy of the cell (4x its ASCII
// bytes), which the engine needs to be asked about a name or given a text, plus for a written
// text what the engine keeps of it.
//
// Usage: huge_cell_bench [megabytes]; without it a cell of 256 MiB of ASCII, each figure judged
// against its limit, which stands beside it (MISSED on its line, and a non-zero exit, when above
// it). A run with a size judges no limit and prints none.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <arrow/api.h>

#include "BigTables.h"
#include "Bounds.h"
#include "ResidentMemory.h"
#include "TextConversions.h"
#include "VelmoException.h"

namespace {

using resident_memory::resetPeak;
using resident_memory::statusKilobytes;

// The table has an index column "c" and one value column; the huge cell stands in one of them.
struct Case {
    const char* label;
    bool hugeIndex;  // in "c" (the value column holds 1.0), else in the value column ("c" holds Paris)
    const char* valueColumn;
    bool written;  // the engine takes the cell
};

constexpr Case kCases[] = {
    {"over-long element cell, index column 'c'", true, "Demand", false},
    {"over-long element cell, element column 'HubOf'", false, "HubOf", false},
    {"text value cell, column 'Label'", false, "Label", true},
};

std::shared_ptr<arrow::Array> strings(const std::vector<std::string_view>& cells) {
    arrow::StringBuilder builder;
    for (std::string_view cell : cells)
        if (!builder.Append(cell).ok()) throw std::runtime_error("cannot fill a column");
    return builder.Finish().ValueOrDie();
}

std::shared_ptr<arrow::Table> tableOf(const Case& c, std::string_view huge) {
    std::shared_ptr<arrow::Array> value;
    if (c.hugeIndex) {
        arrow::DoubleBuilder numbers;
        if (!numbers.Append(1.0).ok()) throw std::runtime_error("cannot fill a column");
        value = numbers.Finish().ValueOrDie();
    } else {
        value = strings({huge});
    }
    const auto schema = arrow::schema({arrow::field("c", arrow::utf8()), arrow::field(c.valueColumn, value->type())});
    return arrow::Table::Make(schema, {strings({c.hugeIndex ? huge : std::string_view("Paris")}), value});
}

// The table into the engine as the module writes one; whether the engine took it.
bool write(velmopy::Connection& connection, const std::shared_ptr<arrow::Table>& table) {
    try {
        exchange_bench::writeTable(connection, table, false);
    } catch (const velmopy::VelmoException& refused) {
        std::printf("  refused: %.160s\n", refused.what());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const long megabytes = argc > 1 ? std::max(std::atol(argv[1]), 1L) : 256;
    try {
        velmopy::Connection connection(STANDIN_DIR, velmopy::fromUtf8(SAMPLE_MODEL), false);
        const std::string huge(static_cast<std::size_t>(megabytes) << 20, 'x');
        const auto cellKilobytes = static_cast<double>(huge.size()) / 1024;
        bench_bounds::Bounds bounds(argc <= 1);
        std::printf("peak resident growth of the write, as a multiple of a cell of %ld MiB%s\n", megabytes,
                    bounds.note());
        for (const Case& c : kCases) {
            const auto table = tableOf(c, huge);
            const long before = statusKilobytes("VmRSS");
            resetPeak();
            const bool written = write(connection, table);
            const long peak = statusKilobytes("VmHWM"), after = statusKilobytes("VmRSS");
            if (written != c.written) throw std::runtime_error(std::string("unexpected outcome: ") + c.label);
            const double growth = static_cast<double>(peak - before) / cellKilobytes;
            const double kept = std::max(0.0, static_cast<double>(after - before) / cellKilobytes);
            // The limit stands beside a figure only where it is judged.
            char beside[128] = "";
            if (bounds.judged() && c.written)
                std::snprintf(beside, sizeof beside, " | one wide copy 4.00x + %.2fx the engine keeps%s", kept,
                              bounds.verdict(growth, 4 + kept).c_str());
            else if (bounds.judged())
                std::snprintf(beside, sizeof beside, " | one wide copy 4.00x%s", bounds.verdict(growth, 4).c_str());
            else if (c.written)
                std::snprintf(beside, sizeof beside, " | the engine keeps %.2fx", kept);
            std::printf("%-48s %6.2fx%s\n", c.label, growth, beside);
        }
        return bounds.exitCode();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "huge_cell_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
