// Assigns and reads back the rows of Big(i,j) through the engine interface in batches of 1024,
// and prints rows per second next to a baseline doing the same copies in plain memory.
// Usage: standin_bench [rows]   (default 1000000, at most 1000 x 1000)

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>
#include <vector>

#include "InterfaceFactory.h"
#include "StandinControl.h"
#include "iVelmo.h"

namespace {

using Engine = velmoifc_2_21::iVelmoT<wchar_t>;
using ValueRecord = velmoifc_2_21::VelmoValueRecord;
// Rows per engine call, and the size of every batch buffer here.
constexpr int kBatch = 1024;

// Wall time since `since`, in seconds, from the steady clock, so changes to the system clock
// cannot skew it.
double seconds(const std::chrono::steady_clock::time_point& since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Any failure prints its message and ends the process with exit code 1, without deleting open
// handles.
void check(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "standin_bench: %s\n", what);
    std::exit(1);
}

// The members of a set, in the engine's order.
std::vector<int> members(Engine& engine, const wchar_t* set) {
    int h = 0;
    check(engine.VelmoIdentifierHandleCreate(set, nullptr, nullptr, 0x48, &h) == 1, "no set handle");
    std::vector<int> out;
    std::vector<int> tuples(kBatch);
    std::vector<ValueRecord> values(kBatch);
    // A set's rows carry one position each, so kBatch ints hold a full batch. count is reset to
    // kBatch before every call, and the loop ends when a call fails or returns no rows.
    for (int count = kBatch; engine.VelmoValueNextMulti(h, &count, tuples.data(), values.data()) == 1 && count > 0;
         count = kBatch)
        out.insert(out.end(), tuples.begin(), tuples.begin() + count);
    engine.VelmoIdentifierHandleDelete(h);
    return out;
}

// Row r's positions are tuples[2r] and tuples[2r+1]. size() counts rows by values, so both vectors
// must cover the same rows.
struct Rows {
    std::vector<int> tuples;  // two per row
    std::vector<ValueRecord> values;
    std::size_t size() const { return values.size(); }
};

// Only the calls are timed. With 1,000,000 rows that is 976 batches of 1024 and a last batch of
// 576; a refused batch ends the process.
double assignAll(Engine& engine, int h, Rows& rows) {
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < rows.size(); at += kBatch) {
        const int n = static_cast<int>(std::min<std::size_t>(kBatch, rows.size() - at));
        check(engine.VelmoValueAssignMulti(h, n, rows.tuples.data() + 2 * at, rows.values.data() + at) == 1,
              "AssignMulti failed");
    }
    return seconds(start);
}

// Reads every row back; checks the count, the ascending order and the sum of the values.
double readAll(Engine& engine, int h, std::size_t expected, double sum) {
    std::vector<int> tuples(2 * kBatch);
    std::vector<ValueRecord> values(kBatch);
    const auto start = std::chrono::steady_clock::now();
    check(engine.VelmoValueResetHandle(h) == 1, "reset failed");
    std::size_t seen = 0;
    double total = 0;
    // ascending compares the first tuple of each batch with the last tuple of the batch before,
    // pair-wise as (first position, second position). Tuples inside one batch are not compared
    // with each other.
    std::pair<int, int> last{0, 0};
    bool ascending = true;
    for (int count = kBatch; engine.VelmoValueNextMulti(h, &count, tuples.data(), values.data()) == 1 && count > 0;
         count = kBatch) {
        for (int k = 0; k < count; ++k) total += values[static_cast<std::size_t>(k)].doubleValue;
        const std::pair<int, int> first{tuples[0], tuples[1]};
        ascending = ascending && (seen == 0 || last < first);
        last = {tuples[static_cast<std::size_t>(2 * count - 2)], tuples[static_cast<std::size_t>(2 * count - 1)]};
        seen += static_cast<std::size_t>(count);
    }
    const double elapsed = seconds(start);
    // The sum is compared exactly. Every value is a multiple of 0.5 below 500, so 1,000,000 rows
    // total at most 249,750,000 and every partial sum is exact in a double, in whatever order the
    // rows come back.
    check(seen == expected && total == sum && ascending, "read back other rows than assigned");
    return elapsed;
}

// Baselines: the same rows through a hash map of packed keys growing as rows arrive (as the
// engine's table does), and copied into batch buffers.
double baselineAssign(const Rows& rows) {
    const auto start = std::chrono::steady_clock::now();
    // Positions are widened through uint32_t so a negative one cannot sign-extend into the other
    // half; tuple (3, 7) packs to 3 << 32 | 7. The size check holds only if no two rows share a
    // tuple.
    std::unordered_map<std::uint64_t, double> map;
    for (std::size_t r = 0; r < rows.size(); ++r)
        map[(static_cast<std::uint64_t>(static_cast<std::uint32_t>(rows.tuples[2 * r])) << 32) |
            static_cast<std::uint32_t>(rows.tuples[2 * r + 1])] = rows.values[r].doubleValue;
    const double elapsed = seconds(start);
    check(map.size() == rows.size(), "baseline lost rows");
    return elapsed;
}

double baselineRead(const Rows& rows) {
    // Does the read's copying without an engine: tuples by memcpy, values field by field into
    // batch buffers. The copies are then summed so that they are used.
    std::vector<int> tuples(2 * kBatch);
    std::vector<ValueRecord> values(kBatch);
    double total = 0;
    const auto start = std::chrono::steady_clock::now();
    for (std::size_t at = 0; at < rows.size(); at += kBatch) {
        const std::size_t n = std::min<std::size_t>(kBatch, rows.size() - at);
        std::memcpy(tuples.data(), rows.tuples.data() + 2 * at, sizeof(int) * 2 * n);
        for (std::size_t k = 0; k < n; ++k) values[k].doubleValue = rows.values[at + k].doubleValue;
        for (std::size_t k = 0; k < n; ++k) total += values[k].doubleValue;
    }
    const double elapsed = seconds(start);
    check(total > 0, "baseline read nothing");
    return elapsed;
}

void line(const char* what, std::size_t rows, double engineSeconds, const char* baseline, double baselineSeconds) {
    // Each rate is rows over seconds, printed beside its baseline rather than as a ratio.
    std::printf("%-34s %12.0f rows/s   | baseline %-30s %12.0f rows/s\n", what, rows / engineSeconds, baseline,
                rows / baselineSeconds);
}

}  // namespace

int main(int argc, char** argv) {
    const long requested = argc > 1 ? std::strtol(argv[1], nullptr, 10) : 1'000'000;
    // strtol gives 0 for text that is not a number, and this check rejects 0.
    check(requested > 0 && requested <= 1'000'000, "rows: 1 to 1000000");
    const auto rowCount = static_cast<std::size_t>(requested);

    const std::shared_ptr<Engine> engine = velmoifc_2_21::createSharedWideInterface(false, STANDIN_DIR);
    check(engine != nullptr, "no engine interface for " STANDIN_DIR);
    standin_test::Control& control = standin_test::Control::get();
    // On failure, the control's last error becomes the message.
    check(control.load_model_file(STANDIN_SAMPLE_MODEL) == 1, control.last_error());

    // Setup, not timed: the tuples of the first rows of I x J in ascending order, and a shuffle.
    const std::vector<int> is = members(*engine, L"I"), js = members(*engine, L"J");
    Rows ascending;
    ascending.tuples.reserve(2 * rowCount);
    ascending.values.resize(rowCount);
    double sum = 0;
    for (std::size_t r = 0; r < rowCount; ++r) {
        ascending.tuples.push_back(is[r / js.size()]);
        ascending.tuples.push_back(js[r % js.size()]);
        ascending.values[r].doubleValue = static_cast<double>(r % 1000) * 0.5;
        sum += ascending.values[r].doubleValue;
    }
    Rows shuffled = ascending;
    std::uint64_t seed = 12345;
    // Fisher–Yates shuffle from the last row down, using a fixed-seed linear congruential step
    // whose upper bits pick the partner. The value and both positions move together so each row
    // keeps its pair, and the order is the same in every run.
    for (std::size_t r = rowCount - 1; r > 0; --r) {
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        const std::size_t other = static_cast<std::size_t>(seed >> 33) % (r + 1);
        std::swap(shuffled.values[r], shuffled.values[other]);
        std::swap(shuffled.tuples[2 * r], shuffled.tuples[2 * other]);
        std::swap(shuffled.tuples[2 * r + 1], shuffled.tuples[2 * other + 1]);
    }
    int big = 0;
    check(engine->VelmoIdentifierHandleCreate(L"Big", nullptr, nullptr, 0x48, &big) == 1, "no handle for Big");

    std::printf("stand-in engine: Big(i,j), %zu rows in batches of %d through iVelmoW_uni_314\n", rowCount, kBatch);
    const double assignSorted = assignAll(*engine, big, ascending);
    const double readSorted = readAll(*engine, big, rowCount, sum);
    // The baselines run after the engine's figures and do not touch the engine.
    const double mapInsert = baselineAssign(ascending);
    const double arrayRead = baselineRead(ascending);
    line("assign, ascending tuples", rowCount, assignSorted, "unordered_map insert", mapInsert);
    line("read back", rowCount, readSorted, "copy into batch buffers", arrayRead);

    // Emptied so the shuffled rows go into an empty Big, as the ascending rows did.
    check(engine->VelmoIdentifierEmpty(big) == 1, "empty failed");
    const double assignShuffled = assignAll(*engine, big, shuffled);
    const double readFirst = readAll(*engine, big, rowCount, sum);   // sorts once
    const double readAgain = readAll(*engine, big, rowCount, sum);   // order kept
    // The shuffled baseline is timed inline here. The read lines reuse arrayRead, because copying
    // into buffers does not depend on the order the engine keeps.
    line("assign, shuffled tuples", rowCount, assignShuffled, "unordered_map insert", baselineAssign(shuffled));
    line("read back (sorts once)", rowCount, readFirst, "copy into batch buffers", arrayRead);
    line("read back again", rowCount, readAgain, "copy into batch buffers", arrayRead);

    engine->VelmoIdentifierHandleDelete(big);
    return 0;
}
