#pragma once
// Engine to table: the rows of one or more identifiers, read through their buffered readers and
// merged by element tuple, written into the columns of a new Arrow table (index columns holding
// element names or calendar times, one column of values per identifier).

#include <climits>
#include <cstdint>
#include <ctime>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <arrow/memory_pool.h>
#include <arrow/type_fwd.h>
#include <tsl/robin_map.h>

#include "ArrowTable.h"
#include "ColumnMapping.h"

namespace velmopy {

// VelmoPyException "[<operation>] Failed to read values of identifier '<name>': <engine text>" for
// a read the mapping's reader reports as failed.
[[noreturn]] void refuseRead(const ColumnMapping& mapping, const char* operation);

// The start time of a calendar element (UTC, month from 1, full year) in the mapping's calendar;
// false for element 0 or a mapping that is no calendar. A conversion the engine refuses raises its
// error naming the element and the calendar.
bool calendarElementTime(const ColumnMapping& mapping, int element, std::tm& time, const char* operation);

// Codes of elements (positions in a list made once per distinct element), found by element number:
// a flat table for numbers below kFlat (engines number elements densely), a map beyond.
class ElementCodes {
public:
    static constexpr std::int32_t kUnknown = INT32_MIN;
    std::int32_t find(int element) const {
        const auto at = static_cast<std::size_t>(element);
        if (element > 0 && at < flat.size()) [[likely]]
            return flat[at];
        if (element > 0 && element < kFlat) return kUnknown;
        const auto known = beyond.find(element);
        return known != beyond.end() ? known->second : kUnknown;
    }
    void remember(int element, std::int32_t code);
    // The flat table alone, for a loop of the caller's own: kUnknown beyond it and at 0, for
    // elements it does not hold and for those the map holds. Valid until the next remember.
    std::span<const std::int32_t> flatCodes() const { return flat; }

private:
    static constexpr int kFlat = 1 << 22;
    std::vector<std::int32_t> flat;
    tsl::robin_map<int, std::int32_t> beyond;
};

// The writing side of one mapping while a table is built: its two cell steps, and the caches that
// keep engine calls and hash probes out of the per-cell path (element names and calendar times made
// once per distinct element; cells of whole columns staged and handed over a batch at a time).
class RowAppender {
public:
    // `indexColumn`: a calendar time that cannot be made is an error here, while a value column
    // leaves such a cell null. `expectedRows`: the rows the column is likely to get, for reserving
    // its text once the first name shows how long names are.
    // `everyRow`: the column gets a cell in every row (an index column, or the value column of a
    // single identifier), so its cells are staged and handed to the writer a batch at a time.
    // `operation` begins every refusal: the operation the caller asked for.
    RowAppender(ColumnMapping& mapping, bool indexColumn, std::int64_t expectedRows, bool everyRow,
                const char* operation);

    // Writes the element into the mapping's column: its name, or its time for a calendar column.
    // Staged cells take the inline path; everything else, and every refusal, the out-of-line one.
    void appendElementToRow(std::uint32_t row, int element) {
        if (staging == Staging::Names) {
            stage(row, element == 0 ? -1 : codeOf(element));
            return;
        }
        if (staging == Staging::Times) {
            const std::int32_t code = element == 0 ? -1 : timeCodeOf(element);
            if (code >= 0 || element == 0) {
                stage(row, code);
                return;
            }
        }
        appendOtherElement(row, element);
    }
    // Writes the value held by the mapping's reader (its record) into the mapping's column.
    void appendValueToRow(std::uint32_t row) {
        const VelmoValueHolder& held = mapping.handler->record;
        if (staging == Staging::Doubles && held.storage == velmoifc_2_21::Storage::Double) {
            stageNumber(row, stagedDoubles, held.value.doubleValue);
            return;
        }
        if (staging == Staging::Ints && held.storage == velmoifc_2_21::Storage::Integer) {
            stageNumber(row, stagedInts, held.value.intValue);
            return;
        }
        appendOtherValue(row);
    }
    // Hands the staged cells to the writer; needed before the table is finished.
    void flushStaged();
    // Rows first .. first + n - 1 at once, from one batch the reader handed out, each column in
    // one go: an index column's elements at tuples[0], tuples[stride], ..., or the values of the
    // single identifier's column.
    void appendElements(std::uint32_t first, const int* tuples, std::size_t stride, std::uint32_t n);
    void appendValues(std::uint32_t first, const VelmoValueRecord* values, std::uint32_t n);

    ColumnMapping& mapping;

private:
    // The element's position in `names`, its name fetched on first use.
    std::int32_t codeOf(int element) {
        const std::int32_t code = nameCodes.find(element);
        return code != ElementCodes::kUnknown ? code : newCode(element);
    }
    std::int32_t newCode(int element);
    // Room for the text of a name column once a longer name was met, projected from the `rows`
    // rows and `bytes` bytes of the batch in hand onto the rows expected.
    void reserveText(std::uint32_t rows, std::int64_t bytes);
    // The element's position in `times`, its time fetched on first use; -1 when it has none.
    std::int32_t timeCodeOf(int element) {
        const std::int32_t code = timeCodes.find(element);
        return code != ElementCodes::kUnknown ? code : newTimeCode(element);
    }
    std::int32_t newTimeCode(int element);
    void appendOtherElement(std::uint32_t row, int element);
    void appendOtherValue(std::uint32_t row);
    void stage(std::uint32_t row, std::int32_t code) { stageNumber(row, stagedCodes, code); }
    template <class Number>
    void stageNumber(std::uint32_t row, std::vector<Number>& staged, Number value) {
        if (stagedCount == 0) stagedFirst = row;
        staged[static_cast<std::size_t>(stagedCount++)] = value;
        if (stagedCount == stageRows) flushStaged();
    }
    // Scratch for a batch of n cells: the staging vector, grown when a batch is larger.
    template <class Number>
    static Number* scratch(std::vector<Number>& staged, std::uint32_t n) {
        if (staged.size() < n) staged.resize(n);
        return staged.data();
    }
    [[noreturn]] void refuseCell(std::uint32_t row) const;
    // Out of line and by value, so that the loops calling it keep the element in a register.
    [[noreturn]] void refuseDateless(int element) const;
    [[noreturn]] void refuseCells(std::uint32_t first, std::uint32_t last) const;

    arrow4cxx::WritableColumn* writer;
    const char* operation;
    bool indexColumn;
    std::int64_t expectedRows;
    bool textReserved = false;
    bool longerName = false;       // a name longer than any before it since the last reserveText
    std::size_t longestName = 0;   // the longest name met
    std::int64_t textWritten = 0;  // bytes of names handed to the writer in batches
    ElementCodes nameCodes;
    std::vector<std::string> names;
    ElementCodes timeCodes;
    std::vector<std::tm> times;
    // Staged cells of consecutive rows from stagedFirst on: positions in `names`, or numbers;
    // at most stageRows of them (no more than the rows expected: small reads stay small). The
    // same vectors hold a batch's cells.
    static constexpr int kStage = 1024;
    enum class Staging { None, Names, Times, Doubles, Ints } staging;
    int stageRows;
    int stagedCount = 0;
    std::uint32_t stagedFirst = 0;
    std::vector<std::int32_t> stagedCodes;
    std::vector<double> stagedDoubles;
    std::vector<std::int32_t> stagedInts;
    std::string text;  // one UTF-8 scratch buffer for text values
};

// One plain writer per mapping, of its columnTypeCode (none for code 0), each with room for
// `expectedRows` rows; kept as the mapping's writableColumn.
void addWritableColumns(arrow4cxx::ArrowTable& table, std::vector<ColumnMapping>& mappings, std::int64_t expectedRows,
                        const char* operation);

// Reads the value columns' identifiers and lays their rows out in new columns, one per mapping
// (each mapping's writableColumn is set here). Rows come in the readers' order, merged by tuple:
// one row per distinct tuple, nulls where an identifier has no value there; no more than `maxRows`
// rows are read. Throws VelmoPyException, its text beginning "[<operation>]", for a read the engine
// refuses, a cell a writer refuses, an element without a name and a table past 2^31 - 1 rows.
std::shared_ptr<arrow::Table> copyIdentifiersToTable(ColumnLayout& layout, const char* operation,
                                                     std::uint32_t maxRows = UINT32_MAX,
                                                     arrow::MemoryPool* pool = arrow::default_memory_pool());

// The identifiers' values as a new table: the identifiers preceded by every index of their common
// domain that is not among them (mapIdentifiers), then copyIdentifiersToTable. The layout stays
// with the table: it says which column holds what.
struct IdentifierTable {
    ColumnLayout layout;
    std::shared_ptr<arrow::Table> table;
};
IdentifierTable copyIdentifiersToDataframe(Connection& connection, std::vector<TerminatedText> names,
                                           const char* operation, std::uint32_t maxRows = UINT32_MAX,
                                           arrow::MemoryPool* pool = arrow::default_memory_pool());

// The table of `table`'s writers, `rows` rows long; a writer that cannot finish its column (memory)
// raises VelmoPyException "[<operation>] Cannot finish column <name>".
std::shared_ptr<arrow::Table> finishTable(arrow4cxx::ArrowTable& table, std::int32_t rows, const char* operation);

// Refuses a table that would pass 2^31 - 1 rows (`rows` is the count so far); checked every row,
// so only the refusal is out of line.
[[noreturn]] void refuseRowCount(const char* operation);
inline void checkRowCount(std::uint32_t rows, const char* operation) {
    if (rows >= static_cast<std::uint32_t>(INT32_MAX)) [[unlikely]]
        refuseRowCount(operation);
}

}  // namespace velmopy
