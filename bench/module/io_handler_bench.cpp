// Reading and writing the 1,000,000 rows of Big(i, j) through the buffered reader and writer, next
// to the same rows moved through the raw engine interface in batches of 1024 (the least any
// caller of the engine has to do). Both go to the stand-in engine in this process; the figures
// show what the handler adds on top of the engine calls.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>
#include <vector>

#include "BenchTiming.h"
#include "CurrentInterface.h"
#include "InterfaceFactory.h"
#include "StandinControl.h"
#include "VelmoIOHandler.h"

namespace {

using velmopy::EngineInterface;
using velmoifc_2_21::VelmoValueRecord;
using Handler = velmopy::VelmoIOHandler<1024, 1024>;

// Rows per VelmoValueAssignMulti or VelmoValueNextMulti call in the raw baseline. The raw read's
// tuple buffer holds 2 * kBatch positions because each row of Big has two.
constexpr int kBatch = 1024;
// Rows and rounds of this run: 1,000,000 rows (all of Big) and 5 rounds unless given.
int rowCount = 1'000'000;
int rounds = 5;

// Row r of Big is held as positions tuples[2r] and tuples[2r+1] with value values[r], so both
// vectors are indexed by the same row.
struct Rows {
    std::vector<int> tuples;  // two positions per row
    std::vector<VelmoValueRecord> values;
};

// Opens a handle on a named identifier and deletes it when the object leaves scope, so each timed
// round opens and releases its own. A failed open throws, and main reports that and returns 1.
class RawHandle {
public:
    RawHandle(EngineInterface& engine, const wchar_t* name) : engine_(engine) {
        if (engine.VelmoIdentifierHandleCreate(name, nullptr, nullptr, 0x48, &handle_) != 1)
            throw std::runtime_error("cannot open Big");
    }
    ~RawHandle() { engine_.VelmoIdentifierHandleDelete(handle_); }
    // Lets the object be passed wherever the engine takes a handle id.
    operator int() const { return handle_; }

private:
    EngineInterface& engine_;
    int handle_ = 0;
};

// Every figure goes through this with the same global round count, so reads and writes are
// measured over the same number of rounds.
template <class Body>
double best(Body&& body) {
    return bench_timing::best(rounds, body);
}
using bench_timing::check;

// Engine to caller.
double readThroughHandler() {
    // Each round builds a fresh handler on Big, so opening it is part of the time, and reads until
    // readNext returns something other than Row. The sum adds the row's second position to its
    // value so both are used; the check fails if any row is missing.
    return best([] {
        Handler big(velmopy::checkedName(L"Big", "io_handler_bench"), 1024, true, 0);
        int rows = 0;
        double sum = 0;
        while (big.readNext(big.record) == velmopy::ReadResult::Row) {
            sum += big.record.value.doubleValue + big.record.tuple[1];
            ++rows;
        }
        check(rows == rowCount && sum > 0, "handler read lost rows");
    });
}

// The batch buffers are made once, outside the rounds. count goes in as the buffer's capacity and
// comes back as the rows delivered, so it is set to kBatch again before each call; a failed call
// or a zero count ends the read.
double readRaw(EngineInterface& engine) {
    std::vector<int> tuples(2 * kBatch);
    std::vector<VelmoValueRecord> values(kBatch);
    return best([&] {
        RawHandle big(engine, L"Big");
        engine.VelmoValueResetHandle(big);
        int rows = 0;
        double sum = 0;
        for (;;) {
            int count = kBatch;
            if (engine.VelmoValueNextMulti(big, &count, tuples.data(), values.data()) != 1 || count == 0) break;
            for (int r = 0; r < count; ++r) sum += values[r].doubleValue + tuples[2 * r + 1];
            rows += count;
        }
        check(rows == rowCount && sum > 0, "raw read lost rows");
    });
}

// Caller to engine: the same rows, written into an emptied Big.
double writeThroughHandler(EngineInterface& engine, const Rows& data) {
    return best([&] {
        {
            RawHandle big(engine, L"Big");
            engine.VelmoIdentifierEmpty(big);
        }
        Handler big(velmopy::checkedName(L"Big", "io_handler_bench"), 1024, true, 0);
        for (int r = 0; r < rowCount; ++r) big.write(&data.tuples[2 * static_cast<std::size_t>(r)], &data.values[r], true);
        // Rows still buffered in the handler reach the engine here; a failed flush fails the run.
        check(big.flush(), "handler write failed");
    });
}

double writeRaw(EngineInterface& engine, const Rows& data) {
    return best([&] {
        RawHandle big(engine, L"Big");
        engine.VelmoIdentifierEmpty(big);
        for (int first = 0; first < rowCount; first += kBatch) {
            const int count = std::min(kBatch, rowCount - first);
            // VelmoValueAssignMulti takes non-const pointers, hence the casts on the shared
            // prepared rows. The last batch is the remainder: 1,000,000 rows give 976 full batches
            // and one of 576.
            check(engine.VelmoValueAssignMulti(big, count, const_cast<int*>(&data.tuples[2 * static_cast<std::size_t>(first)]),
                                               const_cast<VelmoValueRecord*>(&data.values[first])) == 1,
                  "raw write failed");
        }
    });
}

// Untimed: reads Big once so both writers get the same rows, in the engine's order. count is
// capped at what is left, so with 1500 rows the second call asks for 476 and cannot run past the
// vectors.
Rows rowsOfBig(EngineInterface& engine) {
    Rows data;
    data.tuples.resize(2 * static_cast<std::size_t>(rowCount));
    data.values.resize(rowCount);
    RawHandle big(engine, L"Big");
    engine.VelmoValueResetHandle(big);
    int rows = 0;
    while (rows < rowCount) {
        int count = std::min(kBatch, rowCount - rows);
        if (engine.VelmoValueNextMulti(big, &count, &data.tuples[2 * static_cast<std::size_t>(rows)], &data.values[rows]) != 1 ||
            count == 0)
            break;
        rows += count;
    }
    check(rows == rowCount, "Big has fewer rows than expected");
    return data;
}

// Both rates are rowCount over the best time. The last figure is raw / handler, so 0.80 means the
// handler took 0.5 s where the raw calls took 0.4 s.
void print(const char* what, double handler, double raw) {
    std::printf("%-6s handler %12.0f rows/s   raw interface, batches of %d: %12.0f rows/s   handler/raw %.2f\n", what,
                rowCount / handler, kBatch, rowCount / raw, raw / handler);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1) rowCount = std::clamp(std::atoi(argv[1]), 1, 1'000'000);
    if (argc > 2) rounds = std::max(std::atoi(argv[2]), 1);
    try {
        std::shared_ptr<EngineInterface> interface = velmoifc_2_21::createSharedWideInterface(true, STANDIN_DIR);
        check(interface != nullptr, "no stand-in engine in " STANDIN_DIR);
        velmopy::set_current_velmo_interface(interface);
        auto& control = standin_test::Control::get();
        check(control.load_model_file(STANDIN_SAMPLE_MODEL) == 1, "cannot load the sample model");
        // Big is filled with exactly rowCount rows, which rowsOfBig and every read check expect.
        check(control.fill("Big", rowCount) == 1, "cannot fill Big");
        EngineInterface& engine = *interface;
        const Rows data = rowsOfBig(engine);

        std::printf("Big(i, j), %d rows of doubles, best of %d rounds\n", rowCount, rounds);
        const double readHandler = readThroughHandler();
        const double readBaseline = readRaw(engine);
        print("read", readHandler, readBaseline);
        // Writes run after the reads. Each write round empties Big and writes the same rows back,
        // so Big ends with rowCount rows again.
        const double writeHandler = writeThroughHandler(engine, data);
        const double writeBaseline = writeRaw(engine, data);
        print("write", writeHandler, writeBaseline);
        velmopy::release_current_velmo_interface();
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "io_handler_bench: %s\n", e.what());
        return 1;
    }
}
