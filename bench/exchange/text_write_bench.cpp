// Texts into the engine: copyDataframeToVelmo of a text identifier over up to 1,000,000 rows, next
// to the raw engine loop from the same run (VelmoValueAssignMulti in batches of 1024 on texts
// already prepared wide), and the memory the write holds beyond the table: its peak resident size
// above what stays once it is done, against the bytes of the table's own buffers. The write keeps
// each text cell as a view of the table and widens it once, batch by batch, so that the peak stays
// well below a second copy of the texts (which, widened, would be four times their UTF-8 bytes).
//
// Usage: text_write_bench [rows] [rounds]; without them 1,000,000 rows, 5 rounds. Times are the
// median round in the CPU time of the benchmark's thread.

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <arrow/api.h>
#include <arrow/util/byte_size.h>

#include "BenchTiming.h"
#include "BigTables.h"
#include "CurrentInterface.h"
#include "ResidentMemory.h"
#include "TextConversions.h"

namespace {

using namespace exchange_bench;
using bench_timing::check;
using resident_memory::resetPeak;
using resident_memory::statusKilobytes;
using velmoifc_2_21::VelmoValueRecord;

constexpr int kBatch = 1024;

// Row r's text: 20 to 40 bytes, every seventh with letters beyond ASCII.
std::string textOf(int r) {
    std::string text = "row " + std::to_string(r) + " of the table, as text";
    text.resize(static_cast<std::size_t>(std::min(18 + r % 23, static_cast<int>(text.size()))));
    return r % 7 == 0 ? text + " Straße" : text;
}

}  // namespace

int main(int argc, char** argv) {
    const int rows = argc > 1 ? std::clamp(std::atoi(argv[1]), 1, kSide * kSide) : kSide * kSide;
    const int rounds = argc > 2 ? std::max(std::atoi(argv[2]), 1) : 5;
    try {
        auto api = connect();
        velmopy::EngineInterface& engine = *velmopy::get_velmo_interface();
        const std::vector<std::string> is = setNames(L"I"), js = setNames(L"J");

        arrow::StringBuilder i, j, text;
        for (int r = 0; r < rows; ++r) {
            const auto first = static_cast<std::size_t>(r / kSide), second = static_cast<std::size_t>(r % kSide);
            check(i.Append(is[first]).ok() && j.Append(js[second]).ok() && text.Append(textOf(r)).ok(),
                  "cannot fill the table");
        }
        const auto table = arrow::Table::Make(
            arrow::schema({arrow::field("i", arrow::utf8()), arrow::field("j", arrow::utf8()),
                           arrow::field("BigText", arrow::utf8())}),
            {i.Finish().ValueOrDie(), j.Finish().ValueOrDie(), text.Finish().ValueOrDie()});

        const auto open = [&](const wchar_t* name) {
            int handle = 0;
            check(engine.VelmoIdentifierHandleCreate(name, nullptr, nullptr, velmo_engine_codes::kHandleFlags, &handle) == 1,
                  "cannot open a handle");
            return handle;
        };
        const int target = open(L"BigText"), iSet = open(L"I"), jSet = open(L"J");
        const auto empty = [&] { engine.VelmoIdentifierEmpty(target); };

        // Memory first, before any round has left freed memory with the allocator: what the write
        // holds at its peak beyond what stays once it is done (the engine's own copy of the texts).
        const long before = statusKilobytes("VmRSS");
        resetPeak();
        writeTable(*api, table, true);
        const long peak = statusKilobytes("VmHWM"), after = statusKilobytes("VmRSS");
        int card = 0;
        engine.VelmoValueCard(target, &card);
        check(card == rows, "not every row reached the engine");

        const auto elementsOf = [&](int set, const std::vector<std::string>& names) {
            std::vector<int> elements;
            for (const std::string& name : names) {
                int e = 0;
                check(engine.VelmoSetNameToElement(set, velmopy::fromUtf8(name).c_str(), &e) == 1, "no element");
                elements.push_back(e);
            }
            return elements;
        };
        const std::vector<int> iElements = elementsOf(iSet, is), jElements = elementsOf(jSet, js);

        // The baseline's prepared rows: element tuples and wide texts, in the table's order.
        std::vector<int> tuples(static_cast<std::size_t>(rows) * 2);
        std::vector<std::wstring> wide(static_cast<std::size_t>(rows));
        std::vector<VelmoValueRecord> values(static_cast<std::size_t>(rows));
        for (int r = 0; r < rows; ++r) {
            tuples[2 * r] = iElements[static_cast<std::size_t>(r / kSide)];
            tuples[2 * r + 1] = jElements[static_cast<std::size_t>(r % kSide)];
            std::wstring& text = wide[static_cast<std::size_t>(r)];
            text = velmopy::fromUtf8(textOf(r));
            values[static_cast<std::size_t>(r)].stringValue = {static_cast<int>(text.size()), text.data()};
        }
        const double loop = bench_timing::threadTimes(rounds, empty, [&] {
            for (int start = 0; start < rows; start += kBatch) {
                const int n = std::min(kBatch, rows - start);
                check(engine.VelmoValueAssignMulti(target, n, tuples.data() + 2 * start, values.data() + start) == 1,
                      "the engine refused a batch");
            }
        }).median;
        wide = {};
        values = {};
        const double ours = bench_timing::threadTimes(rounds, empty, [&] { writeTable(*api, table, true); }).median;

        for (int handle : {target, iSet, jSet}) engine.VelmoIdentifierHandleDelete(handle);

        const double tableMegabytes = static_cast<double>(arrow::util::TotalBufferSize(*table)) / (1 << 20);
        std::printf("median of %d rounds, in the CPU time of the benchmark's thread\n", rounds);
        std::printf("table to engine, %7d rows, i, j strings; text      %8.3f ms | engine loop on wide texts %8.3f ms"
                    " %5.2fx\n",
                    rows, ours * 1e3, loop * 1e3, ours / loop);
        const auto megabytes = [](long kilobytes) { return static_cast<double>(kilobytes) / 1024; };
        std::printf("memory of the write: peak %.1f MB above the table, %.1f MB of it held by the write itself "
                    "(%.2fx the table's %.1f MB), %.1f MB stay with the engine\n",
                    megabytes(peak - before), megabytes(peak - after), megabytes(peak - after) / tableMegabytes,
                    tableMegabytes, megabytes(after - before));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "text_write_bench: %s\n", e.what());
        return 1;
    }
    return 0;
}
