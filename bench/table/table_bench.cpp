// Reads and writes double, int32, string and timestamp columns through the adapter and, on the same
// data, through Arrow's own typed accessors and builders. Prints cells per second for both and the
// time ratio; exits 1 when the two roads disagree on the data.
//
//   table_bench [rows = 1000000] [repetitions = 5]

#include "ArrowTable.h"

#include <arrow/api.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

using namespace arrow4cxx;

namespace {

// Columns are cut into chunks of this many rows, so reads cross chunk boundaries: 1,000,000 rows
// make 15 full chunks and a last chunk of 16,960. The Arrow write baseline builds a single chunk
// instead.
constexpr int64_t chunkRows = 65536;  // tables that arrive from Python come in chunks

// Depends only on its argument, so Data and the name picks hold the same values in every run and
// on both paths.
uint64_t mix(uint64_t x) {  // splitmix64: deterministic, well spread
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The source data, with nulls at a different stride per column.
struct Data {
    // Row count; every vector below holds one entry per row.
    int64_t rows;
    std::vector<double> doubles;
    std::vector<int32_t> ints;
    std::vector<std::string> strings;
    std::vector<int64_t> millis;  // whole seconds, so that a struct tm holds them exactly
    std::vector<struct tm> times;  // the same times, month from 1 and full year
    // One validity flag per row and column; a false flag becomes a null on both paths.
    std::vector<bool> doubleValid, intValid, stringValid, timeValid;

    explicit Data(int64_t n) : rows(n) {
        // The 180-byte tail of the long strings.
        const std::string longTail(180, 'x');
        for (int64_t i = 0; i < n; ++i) {
            const uint64_t r = mix(static_cast<uint64_t>(i));
            // r % 2000001 - 1000000 lies in -1,000,000..1,000,000 and is divided by 64, so every
            // double is exact; a remainder of 64 gives -999,936 / 64 = -15,624.0.
            doubles.push_back(static_cast<double>(static_cast<int64_t>(r % 2000001) - 1000000) / 64.0);
            ints.push_back(static_cast<int32_t>(r >> 32));
            // Rows cycle through a short ASCII text, a text with characters beyond ASCII, and a
            // text longer than 180 bytes.
            switch (i % 3) {
                case 0: strings.push_back("row" + std::to_string(i)); break;
                case 1: strings.push_back("Zürich–東京 " + std::to_string(r % 1000)); break;
                default: strings.push_back("long " + std::to_string(i) + longTail); break;
            }
            // 1900 to 2100.
            const int64_t seconds = -2208988800 + static_cast<int64_t>(r % 6311433600);
            // Milliseconds for the Arrow column. Because they are whole seconds, dividing by 1000
            // gives them back without loss, which the timestamp baselines rely on.
            millis.push_back(seconds * 1000);
            struct tm t {};
            const time_t tt = seconds;
            // gmtime_r fills the UTC fields, which are then shifted to month from 1 and full year.
            gmtime_r(&tt, &t);
            t.tm_mon += 1;
            t.tm_year += 1900;
            times.push_back(t);
            // Null strides 13, 17, 19 and 23 put each column's nulls on different rows: row 5 is
            // null only in the double column, and row 3 only in int32.
            doubleValid.push_back(i % 13 != 5);
            intValid.push_back(i % 17 != 3);
            stringValid.push_back(i % 19 != 7);
            timeValid.push_back(i % 23 != 11);
        }
    }
};

// Builds one array per chunkRows rows and joins them into a column. make turns a stored value into
// what Append takes (a string becomes a string_view); a failed append aborts.
template <class Builder, class Values, class Make>
std::shared_ptr<arrow::ChunkedArray> chunked(std::shared_ptr<arrow::DataType> type, const Values& values,
                                             const std::vector<bool>& valid, Make make) {
    arrow::ArrayVector chunks;
    const int64_t n = static_cast<int64_t>(valid.size());
    for (int64_t start = 0; start < n; start += chunkRows) {
        Builder builder(type, arrow::default_memory_pool());
        for (int64_t i = start; i < std::min(n, start + chunkRows); ++i) {
            // An invalid row gets a null and its stored value goes unused.
            const arrow::Status s = valid[i] ? builder.Append(make(values[i])) : builder.AppendNull();
            if (!s.ok()) std::abort();
        }
        chunks.push_back(builder.Finish().ValueOrDie());
    }
    return std::make_shared<arrow::ChunkedArray>(chunks, type);
}

// The column order is double, int32, string, timestamp in milliseconds; benchRead reads them as
// columns 0 to 3.
std::shared_ptr<arrow::Table> makeTable(const Data& d) {
    // same passes numbers through unchanged; view hands each string to Append without copying it.
    auto same = [](const auto& v) { return v; };
    auto view = [](const std::string& s) { return std::string_view(s); };
    auto ms = arrow::timestamp(arrow::TimeUnit::MILLI);
    return arrow::Table::Make(
        arrow::schema({arrow::field("double", arrow::float64()), arrow::field("int32", arrow::int32()),
                       arrow::field("string", arrow::utf8()), arrow::field("timestamp", ms)}),
        {chunked<arrow::DoubleBuilder>(arrow::float64(), d.doubles, d.doubleValid, same),
         chunked<arrow::Int32Builder>(arrow::int32(), d.ints, d.intValid, same),
         chunked<arrow::StringBuilder>(arrow::utf8(), d.strings, d.stringValid, view),
         chunked<arrow::TimestampBuilder>(ms, d.millis, d.timeValid, same)});
}

// Best time of `reps` runs, in seconds; `run` returns a checksum that must be the same every time.
double best(int reps, const std::function<uint64_t()>& run, uint64_t* checksum) {
    // Starts above any real time, so the first round always sets it. *checksum keeps only the last
    // round's value, and that is what report compares.
    double fastest = 1e300;
    for (int r = 0; r < reps; ++r) {
        const auto start = std::chrono::steady_clock::now();
        *checksum = run();
        const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
        fastest = std::min(fastest, took.count());
    }
    return fastest;
}

// Order-sensitive and wrapping modulo 2^64: fold(fold(0, 2), 3) = 65 but fold(fold(0, 3), 2) = 95,
// so the same cells in another order give another sum.
uint64_t fold(uint64_t sum, uint64_t v) {
    return sum * 31 + v;
}

// Folds a double by its exact bit pattern, so any difference in the value changes the sum.
uint64_t bitsOf(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// Packs the fields into one number by decimal place: 2020-03-04 05:06:07, with tm_year 2020 and
// tm_mon 3, gives 20,200,304,050,607 plus tm_yday 63. Both paths must set tm_yday alike for the
// sums to match.
uint64_t foldTime(uint64_t sum, const struct tm& t) {
    return fold(sum, static_cast<uint64_t>(t.tm_year * 10000000000LL + t.tm_mon * 100000000LL + t.tm_mday * 1000000LL +
                                           t.tm_hour * 10000 + t.tm_min * 100 + t.tm_sec + t.tm_yday));
}

// Counts every mismatch and every failed write across all benchmarks; main exits 1 when it is not
// zero.
int failures = 0;

void expectWritten(bool ok) {
    if (!ok) ++failures;
}

// Rates are cells over the best time, in millions per second. The ratio is adapter time over
// baseline time, so a value above 1 means the adapter is slower; unequal checksums add a failure
// and print a marker.
void report(const char* what, int64_t cells, double adapter, uint64_t adapterSum, double baseline,
            uint64_t baselineSum, const char* baselineName) {
    const bool same = adapterSum == baselineSum;
    if (!same) ++failures;
    std::printf("%-22s %9.1f M/s   %-26s %9.1f M/s   %5.2fx%s\n", what, cells / adapter / 1e6, baselineName,
                cells / baseline / 1e6, adapter / baseline, same ? "" : "   RESULTS DIFFER");
}

// ---- reading ------------------------------------------------------------------------------------------

template <class ArrayType, class Visit>
uint64_t arrowRead(const arrow::ChunkedArray& column, Visit visit) {
    uint64_t sum = 0;
    for (const auto& chunk : column.chunks()) {
        // The cast relies on the column having ArrayType's type, as makeTable builds it. Nulls are
        // skipped, so the adapter's sum matches only if its getter reports those same rows as
        // having no value.
        const auto& array = static_cast<const ArrayType&>(*chunk);
        const int64_t n = array.length();
        for (int64_t i = 0; i < n; ++i)
            if (array.IsValid(i)) sum = visit(sum, array, i);
    }
    return sum;
}

// Wraps the already built table, so the adapter reads the same chunks the baseline walks.
void benchRead(const std::shared_ptr<arrow::Table>& table, int reps) {
    ArrowTable wrapper;
    wrapper.setTable(table);
    wrapper.setSchema(table->schema());
    const int64_t rows = wrapper.numberOfRows();
    uint64_t a, b;
    double ta, tb;

    ta = best(reps, [&] {
        // The reader is taken inside the timed round, so the cost of getting it counts against the
        // adapter.
        auto reader = wrapper.getColumn(0);
        uint64_t sum = 0;
        double v;
        for (int64_t row = 0; row < rows; ++row)
            if (reader->getDouble(row, &v)) sum = fold(sum, bitsOf(v));
        return sum;
    }, &a);
    tb = best(reps, [&] {
        return arrowRead<arrow::DoubleArray>(*table->column(0), [](uint64_t s, const arrow::DoubleArray& x, int64_t i) {
            return fold(s, bitsOf(x.Value(i)));
        });
    }, &b);
    report("read double", rows, ta, a, tb, b, "Arrow accessor");

    ta = best(reps, [&] {
        auto reader = wrapper.getColumn(1);
        uint64_t sum = 0;
        int64_t v;
        // The int32 value arrives widened to int64_t, and the baseline widens the same way before
        // folding, so -1 folds as the same 64-bit pattern on both paths.
        for (int64_t row = 0; row < rows; ++row)
            if (reader->getInt(row, &v)) sum = fold(sum, static_cast<uint64_t>(v));
        return sum;
    }, &a);
    tb = best(reps, [&] {
        return arrowRead<arrow::Int32Array>(*table->column(1), [](uint64_t s, const arrow::Int32Array& x, int64_t i) {
            return fold(s, static_cast<uint64_t>(int64_t{x.Value(i)}));
        });
    }, &b);
    report("read int32", rows, ta, a, tb, b, "Arrow accessor");

    ta = best(reps, [&] {
        auto reader = wrapper.getColumn(2);
        uint64_t sum = 0;
        const char* text = nullptr;
        // Folds the length times 256 plus the last byte, and only when the length is positive. The
        // baseline folds only valid, non-empty views, so the sums agree only if null rows also
        // yield no positive length.
        for (int64_t row = 0; row < rows; ++row) {
            const int32_t n = reader->getString(row, &text);
            if (n > 0) sum = fold(sum, static_cast<uint64_t>(n) * 256 + static_cast<unsigned char>(text[n - 1]));
        }
        return sum;
    }, &a);
    tb = best(reps, [&] {
        return arrowRead<arrow::StringArray>(*table->column(2), [](uint64_t s, const arrow::StringArray& x, int64_t i) {
            const std::string_view v = x.GetView(i);
            return v.empty() ? s : fold(s, v.size() * 256 + static_cast<unsigned char>(v.back()));
        });
    }, &b);
    report("read string", rows, ta, a, tb, b, "Arrow accessor");

    ta = best(reps, [&] {
        auto reader = wrapper.getColumn(3);
        uint64_t sum = 0;
        double seconds;
        struct tm* t;
        for (int64_t row = 0; row < rows; ++row)
            if (reader->getTM(row, &seconds, &t)) sum = foldTime(sum, *t);
        return sum;
    }, &a);
    tb = best(reps, [&] {
        return arrowRead<arrow::TimestampArray>(*table->column(3), [](uint64_t s, const arrow::TimestampArray& x, int64_t i) {
            const time_t seconds = x.Value(i) / 1000;
            struct tm t;
            gmtime_r(&seconds, &t);
            t.tm_mon += 1;
            t.tm_year += 1900;
            return foldTime(s, t);
        });
    }, &b);
    report("read timestamp -> tm", rows, ta, a, tb, b, "Arrow accessor + gmtime_r");
    // Saved for the extra line, which sets the adapter's calendar read against Arrow returning the
    // raw counts. Those two sums fold different things and are not compared.
    const double tAdapterTime = ta;
    tb = best(reps, [&] {
        return arrowRead<arrow::TimestampArray>(*table->column(3), [](uint64_t s, const arrow::TimestampArray& x, int64_t i) {
            return fold(s, static_cast<uint64_t>(x.Value(i)));
        });
    }, &b);
    std::printf("%-22s %9.1f M/s   %-26s %9.1f M/s   %5.2fx   (raw counts, no calendar)\n", "", rows / tAdapterTime / 1e6,
                "Arrow accessor only", rows / tb / 1e6, tAdapterTime / tb);
}

// ---- writing --------------------------------------------------------------------------------------------

// Finished column of a fresh table written through the adapter.
template <class Set>
std::shared_ptr<arrow::ChunkedArray> adapterWrite(int32_t typeCode, int32_t rows, Set set) {
    // Builds a one-column table of the given type code (the calls below use 1 for double, 2 int32,
    // 4 string, 5 timestamp) and returns its finished column. Rows the setter skips must come out
    // null for the comparison with Arrow's column to pass.
    ArrowTable wrapper;
    auto writer = wrapper.addColumn({0, 0, typeCode, "c"}, {});
    for (int32_t row = 0; row < rows; ++row) set(*writer, row);
    wrapper.finish(rows);
    return wrapper.getTable()->column(0);
}

template <class Builder, class Append>
std::shared_ptr<arrow::ChunkedArray> arrowWrite(std::shared_ptr<arrow::DataType> type, const std::vector<bool>& valid,
                                                Append append) {
    // A single chunk of all rows. ChunkedArray::Equals compares values, not chunk layout, so this
    // can still equal the adapter's column.
    Builder builder(type, arrow::default_memory_pool());
    // The same head start as the adapter's writers get.
    if (!builder.Reserve(131072).ok()) std::abort();
    const int64_t n = static_cast<int64_t>(valid.size());
    for (int64_t i = 0; i < n; ++i)
        if (!(valid[i] ? append(builder, i) : builder.AppendNull()).ok()) std::abort();
    return std::make_shared<arrow::ChunkedArray>(builder.Finish().ValueOrDie());
}

void benchWrite(const Data& d, int reps) {
    const auto rows = static_cast<int32_t>(d.rows);
    std::shared_ptr<arrow::ChunkedArray> ours, theirs;
    uint64_t a, b;
    double ta, tb;
    // Stands in for the adapter's checksum: 1 when the adapter's last column equals Arrow's, set
    // against a fixed 1 for Arrow, so report flags any difference. The checksums best returns are
    // unused on this side.
    auto same = [&] { return static_cast<uint64_t>(ours->Equals(*theirs)); };

    ta = best(reps, [&] {
        ours = adapterWrite(1, rows, [&](WritableColumn& w, int32_t row) {
            if (d.doubleValid[row]) w.setDouble(row, d.doubles[row]);
        });
        return 0;
    }, &a);
    tb = best(reps, [&] {
        theirs = arrowWrite<arrow::DoubleBuilder>(arrow::float64(), d.doubleValid,
                                                  [&](arrow::DoubleBuilder& b, int64_t i) { return b.Append(d.doubles[i]); });
        return 0;
    }, &b);
    // same() runs after both timings, on the last column each side produced.
    report("write double", rows, ta, same(), tb, 1, "Arrow builder");

    ta = best(reps, [&] {
        ours = adapterWrite(2, rows, [&](WritableColumn& w, int32_t row) {
            if (d.intValid[row]) w.setInt(row, d.ints[row]);
        });
        return 0;
    }, &a);
    tb = best(reps, [&] {
        theirs = arrowWrite<arrow::Int32Builder>(arrow::int32(), d.intValid,
                                                 [&](arrow::Int32Builder& b, int64_t i) { return b.Append(d.ints[i]); });
        return 0;
    }, &b);
    report("write int32", rows, ta, same(), tb, 1, "Arrow builder");

    ta = best(reps, [&] {
        ours = adapterWrite(4, rows, [&](WritableColumn& w, int32_t row) {
            if (d.stringValid[row]) w.setString(row, d.strings[row]);
        });
        return 0;
    }, &a);
    tb = best(reps, [&] {
        theirs = arrowWrite<arrow::StringBuilder>(arrow::utf8(), d.stringValid,
                                                  [&](arrow::StringBuilder& b, int64_t i) { return b.Append(d.strings[i]); });
        return 0;
    }, &b);
    report("write string", rows, ta, same(), tb, 1, "Arrow builder");

    const auto ms = arrow::timestamp(arrow::TimeUnit::MILLI);
    ta = best(reps, [&] {
        ours = adapterWrite(5, rows, [&](WritableColumn& w, int32_t row) {
            if (d.timeValid[row]) w.setTM(row, &d.times[row]);
        });
        return 0;
    }, &a);
    tb = best(reps, [&] {
        theirs = arrowWrite<arrow::TimestampBuilder>(ms, d.timeValid, [&](arrow::TimestampBuilder& b, int64_t i) {
            // Undoes the shift to month from 1 and full year before timegm, then scales seconds to
            // milliseconds.
            struct tm t = d.times[i];
            t.tm_mon -= 1;
            t.tm_year -= 1900;
            return b.Append(static_cast<int64_t>(timegm(&t)) * 1000);
        });
        return 0;
    }, &b);
    report("write tm -> timestamp", rows, ta, same(), tb, 1, "Arrow builder + timegm");
    const double tAdapterTime = ta;
    // Arrow's column built straight from the stored milliseconds, with no calendar work. The
    // equality check still runs against it, so the adapter's column written from tm must equal
    // these raw counts.
    tb = best(reps, [&] {
        theirs = arrowWrite<arrow::TimestampBuilder>(ms, d.timeValid,
                                                     [&](arrow::TimestampBuilder& b, int64_t i) { return b.Append(d.millis[i]); });
        return 0;
    }, &b);
    if (!same()) ++failures;
    std::printf("%-22s %9.1f M/s   %-26s %9.1f M/s   %5.2fx   (raw counts, no calendar)\n", "", rows / tAdapterTime / 1e6,
                "Arrow builder only", rows / tb / 1e6, tAdapterTime / tb);

    // Names of a set, as the engine's rows hand them over: batches of positions in a list of
    // about a thousand short names, some of them not ASCII.
    std::vector<std::string> names;
    // A thousand names. Those with k % 7 == 3 start with "Zü", which takes three bytes in UTF-8.
    for (int k = 0; k < 1000; ++k) {
        const uint64_t r = mix(static_cast<uint64_t>(k) + 77);
        std::string name = k % 7 == 3 ? "Zü" : "el";
        name += std::to_string(k);
        // Adds r % 6 copies of one letter picked by r % 26, so 0 to 5 letters.
        name.append(static_cast<std::size_t>(r % 6), static_cast<char>('a' + r % 26));  // 5 to 12 bytes
        names.push_back(std::move(name));
    }
    // Each row picks a name by mix(row + 5) % 1000, so names repeat in no order and in the same
    // way every run.
    std::vector<int32_t> picks(static_cast<std::size_t>(rows));
    for (int32_t row = 0; row < rows; ++row)
        picks[static_cast<std::size_t>(row)] = static_cast<int32_t>(mix(static_cast<uint64_t>(row) + 5) % names.size());
    constexpr int32_t batch = 1024;
    const std::vector<bool> allValid(static_cast<std::size_t>(rows), true);
    ta = best(reps, [&] {
        ArrowTable wrapper;
        auto writer = wrapper.addColumn({0, 0, 4, "c"}, {});
        // Each call hands over a span of up to 1024 positions together with the whole name list;
        // with 1,000,000 rows the last span holds 576.
        for (int32_t first = 0; first < rows; first += batch) {
            const auto n = static_cast<std::size_t>(std::min(batch, rows - first));
            expectWritten(writer->setStrings(first, names, std::span<const int32_t>(picks.data() + first, n)));
        }
        wrapper.finish(rows);
        ours = wrapper.getTable()->column(0);
        return 0;
    }, &a);
    // The baseline appends the same picked names one at a time into a single builder, with no
    // nulls.
    tb = best(reps, [&] {
        theirs = arrowWrite<arrow::StringBuilder>(arrow::utf8(), allValid, [&](arrow::StringBuilder& b, int64_t i) {
            return b.Append(names[static_cast<std::size_t>(picks[static_cast<std::size_t>(i)])]);
        });
        return 0;
    }, &b);
    report("write picked names", rows, ta, same(), tb, 1, "Arrow builder");
}

// ---- a table of two rows -------------------------------------------------------------------------------

// The fixed cost of a table, as a read of two values pays it: a text and a double column of two rows,
// through the adapter and through Arrow's builders, schema and Table::Make. What Arrow takes here is
// the least that any call handing over such a table costs.
void benchSmallTable(int reps) {
    // Tables per round. The printed figure is the round's best time divided by this, in
    // microseconds per table.
    constexpr int tables = 20000;
    const std::string first = "Amsterdam", second = "Berlin";
    uint64_t a = 0, b = 0;
    const double ta = best(reps, [&] {
        uint64_t rows = 0;
        for (int k = 0; k < tables; ++k) {
            // A fresh wrapper and two fresh columns each time, so the whole setup of a table is
            // timed.
            ArrowTable wrapper;
            auto names = wrapper.addColumn({0, 0, 4, "c"}, {});
            auto values = wrapper.addColumn({1, 0, 1, "v"}, {});
            expectWritten(names->reserve(2, 16) && values->reserve(2));
            expectWritten(names->setString(0, first) && names->setString(1, second));
            expectWritten(values->setDouble(0, 10.0) && values->setDouble(1, 20.0));
            wrapper.finish(2);
            // Each side's checksum is the number of rows it made, 2 per table and 40,000 per
            // round, so equality shows only that every table had two rows.
            rows += static_cast<uint64_t>(wrapper.getTable()->num_rows());
        }
        return rows;
    }, &a);
    const double tb = best(reps, [&] {
        uint64_t rows = 0;
        for (int k = 0; k < tables; ++k) {
            arrow::StringBuilder names;
            arrow::DoubleBuilder values;
            std::shared_ptr<arrow::Array> c, v;
            const bool ok = names.Reserve(2).ok() && names.Append(first).ok() && names.Append(second).ok() &&
                            names.Finish(&c).ok() && values.Reserve(2).ok() && values.Append(10.0).ok() &&
                            values.Append(20.0).ok() && values.Finish(&v).ok();
            expectWritten(ok);
            // Arrow's side also pays for the schema and for wrapping each array as a one-chunk
            // column.
            const auto table =
                arrow::Table::Make(arrow::schema({arrow::field("c", arrow::utf8()), arrow::field("v", arrow::float64())}),
                                   {std::make_shared<arrow::ChunkedArray>(c), std::make_shared<arrow::ChunkedArray>(v)}, 2);
            rows += static_cast<uint64_t>(table->num_rows());
        }
        return rows;
    }, &b);
    const bool same = a == b;
    if (!same) ++failures;
    std::printf("%-22s %9.2f us     %-26s %9.2f us     %5.2fx%s\n", "table of two rows", ta / tables * 1e6,
                "Arrow builders + Table::Make", tb / tables * 1e6, ta / tb, same ? "" : "   RESULTS DIFFER");
}

}  // namespace

int main(int argc, char** argv) {
    // Text that is not a number reads as 0, which the check below rejects.
    const int64_t rows = argc > 1 ? std::atoll(argv[1]) : 1000000;
    const int reps = argc > 2 ? std::atoi(argv[2]) : 5;
    // Rows must fit int32_t, because benchWrite and the adapter's writers take row numbers of that
    // type.
    if (rows <= 0 || rows > INT32_MAX || reps <= 0) {
        std::fprintf(stderr, "usage: table_bench [rows 1..2147483647] [repetitions >= 1]\n");
        return 2;
    }
    // Built once and not timed. Reading uses the chunked table; writing uses the source vectors.
    const Data data(rows);
    const auto table = makeTable(data);
    std::printf("arrow4cxx adapter vs Arrow alone: %lld rows in chunks of %lld, nulls in every column, "
                "best of %d; cells per second (nulls included), time ratio adapter/baseline\n",
                static_cast<long long>(rows), static_cast<long long>(chunkRows), reps);
    benchRead(table, reps);
    benchWrite(data, reps);
    benchSmallTable(reps);
    // Mismatches are reported only after every figure is printed, and they make the exit code 1.
    if (failures) std::printf("%d result(s) differ between the adapter and Arrow\n", failures);
    return failures ? 1 : 0;
}
