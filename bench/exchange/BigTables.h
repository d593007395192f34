#pragma once
// The shared fixture of the table exchange benchmarks: a connection to the stand-in engine on
// big.json and deterministic tables of up to 1,000,000 rows over 1000 x 1000 tuples, sorted as a
// table read out of the engine is (first index slowest), in five shapes:
//   Strings:  i, j (string), Big (double)
//   Int32:    i, j (string), BigInt (int32)
//   DoubleToInt32: i, j (string), BigInt (double: rounded and range-checked per cell)
//   Integer:  n (int64, element names "1".."1000"), j (string), BigN (double)
//   Calendar: d (timestamp ms, days from 2020-01-01), j (string), BigD (double)

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <arrow/api.h>
#include "Bounds.h"
#include "Connection.h"

namespace exchange_bench {

enum class Shape { Strings, Int32, DoubleToInt32, Integer, Calendar };

struct ShapeInfo {
    Shape shape;
    const char* label;
    const wchar_t* identifier;
    const char* firstIndex;   // column and index name of the first position
    const wchar_t* firstSet;  // its set
};

inline const ShapeInfo kShapes[] = {
    {Shape::Strings, "i, j strings; double", L"Big", "i", L"I"},
    {Shape::Int32, "i, j strings; int32", L"BigInt", "i", L"I"},
    {Shape::DoubleToInt32, "i, j strings; double into int32", L"BigInt", "i", L"I"},
    {Shape::Integer, "n int64, j string; double", L"BigN", "n", L"N"},
    {Shape::Calendar, "d timestamp, j string; double", L"BigD", "d", L"D"},
};

inline constexpr int kSide = 1000;

// Whether the first index column holds element names as text.
inline bool firstIndexIsText(const ShapeInfo& shape) {
    return shape.shape == Shape::Strings || shape.shape == Shape::Int32 || shape.shape == Shape::DoubleToInt32;
}

// Row r holds the tuple (r / 1000 + 1, r % 1000 + 1) in element ordinals; value r * 0.5 (or r for
// Int32); the integer identifier of DoubleToInt32 receives llround(r * 0.5).
std::shared_ptr<arrow::Table> bigTable(const ShapeInfo& shape, int rows);

// The set's element names by ordinal (1-based positions at [ordinal - 1]).
std::vector<std::string> setNames(const wchar_t* set);

// A connection on big.json.
std::unique_ptr<velmopy::Connection> connect();

// The table into the engine through the exchange, every column standing for the identifier or
// index of its name; with `update`, nothing is emptied first.
void writeTable(velmopy::Connection& connection, const std::shared_ptr<arrow::Table>& table, bool update);

// The medians of one shape's rounds, in seconds of the thread's CPU time.
struct Figures {
    double ours;        // the exchange
    double engineLoop;  // the raw engine loop over the values
    double names;       // the raw engine calls for each element the table names, once each
    double kernel;      // Arrow's kernel doing the name work
    double copy;        // a copy of as many bytes as the table's buffers hold
    double oneRow;      // the exchange of a table of one row: the fixed cost of a call
};

// Rounds of the one-row call that shows the fixed cost of a call, taken one after another so
// that it is measured warm, as a program calling in a loop meets it.
inline constexpr int kFixedCostRounds = 41;

// The median time of copying `bytes` between two buffers already in memory: the table's bytes
// moved at memory speed, the part of the physical floor that is not the engine's.
double copyTime(int64_t bytes, int rounds);

// How many distinct elements the first rows of a table of `rows` name in its first and in its
// second index position.
int firstPositionElements(int rows);
int secondPositionElements(int rows);

// One pass of a benchmark: tables of `rows` rows, `rounds` rounds, and the bound the ratio of our
// time to the baseline's is held to.
struct Pass {
    int rows;
    int rounds;
    double bound;
};

// One figure line: our time next to the baseline (the engine's calls on prepared data, values and
// names, plus Arrow's `kernel`), with the ratio held to the pass's bound, next to the floor (the
// engine's calls plus the copy), and the fixed cost of a call.
void printFigure(const char* direction, const ShapeInfo& shape, const Pass& pass, const Figures& figures,
                 const char* kernel, bench_bounds::Bounds& bounds);

// The body of a benchmark's main: Arrow's compute functions, a connection, then `run` for every
// shape in two passes, 1,000,000 rows held to `largeBound` and 10,000 rows held to `smallBound`
// (bounds judged), or in one pass of the row count given ([rows] [rounds] on the command line, at
// most 1000 x 1000 rows; nothing judged). A failure ends it with a line naming `program`; the exit
// status, non-zero also when a judged figure missed its bound.
using RunShape = std::function<void(velmopy::Connection&, const ShapeInfo&, const Pass&, bench_bounds::Bounds&)>;
int runShapes(int argc, char** argv, const char* program, double largeBound, double smallBound, const RunShape& run);

}  // namespace exchange_bench
