#pragma once
// Engine to table: the rows of one or more identifiers, read through their buffered readers and
// merged by element tuple, written into the columns of a new Arrow table (index columns holding
// element names or calendar times, one column of values per identifier).

#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include <arrow/type_fwd.h>
#include <tsl/robin_map.h>

#include "ArrowTable.h"
#include "ColumnMapping.h"

namespace velmopy {

// The start time of a calendar element (UTC, month from 1, full year) through `calendar`, the
// reader of a calendar set or index; false when it is none or the engine cannot convert.
bool calendarElementTime(ExchangeHandler& calendar, int element, std::tm& time, const char* operation);

// The writing side of one mapping while a table is built: its two cell steps, and the caches that
// keep engine calls and hash probes out of the per-cell path (the previous element of the column,
// since engine rows come sorted and repeat their leading elements; calendar times per element).
class RowAppender {
public:
    // `indexColumn`: a calendar time that cannot be made is an error here, while a value column
    // leaves such a cell null.
    RowAppender(ColumnMapping& mapping, bool indexColumn);

    // Writes the element into the mapping's column: its name, or its time for a calendar column.
    void appendElementToRow(std::uint32_t row, int element);
    // Writes the value held by the mapping's reader (its record) into the mapping's column.
    void appendValueToRow(std::uint32_t row);

    ColumnMapping& mapping;

private:
    const std::string& nameOf(int element);
    // The element's calendar time; null when the engine cannot convert it.
    const std::tm* timeOf(int element);
    [[noreturn]] void refuseCell(std::uint32_t row) const;

    arrow4cxx::WritableColumn* writer;
    bool indexColumn;
    int memoElement = 0;
    std::string memoName;
    std::string text;  // one UTF-8 scratch buffer for text values
    int memoTimeElement = 0;
    const std::tm* memoTime = nullptr;
    tsl::robin_map<int, std::tm> timeByElement;
    tsl::robin_map<int, bool> timeMissing;  // elements the engine could not convert, asked once
};

// One plain writer per mapping, of its columnTypeCode (none for code 0), each with room for
// `expectedRows` rows; kept as the mapping's writableColumn.
void addWritableColumns(arrow4cxx::ArrowTable& table, std::vector<ColumnMapping>& mappings, std::int64_t expectedRows,
                        const char* operation);

// Reads the value columns' identifiers and lays their rows out in new columns, one per mapping
// (each mapping's writableColumn is set here). Rows come in the readers' order, merged by tuple:
// one row per distinct tuple, nulls where an identifier has no value there. Throws
// VelmoPyException for a read the engine refuses, a cell a writer refuses, an element without a
// name and a table past 2^31 - 1 rows.
std::shared_ptr<arrow::Table> copyIdentifiersToTable(std::vector<ColumnMapping>& mappings,
                                                     const std::vector<int>& indexColumns,
                                                     const std::vector<int>& valueColumns);

}  // namespace velmopy
