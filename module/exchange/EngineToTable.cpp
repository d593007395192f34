/*
 * Reads engine identifiers into an Arrow table with one column per mapping: index columns take
 * each tuple position's element, and value columns take the identifier's value.
 * copyIdentifiersToTable sizes the table by the largest value count, capped at maxRows, gives each
 * mapping that carries a type a column writer, and builds one RowAppender per column. A single
 * numeric reader with index positions hands its batches straight to appendElements and
 * appendValues; otherwise readers go row by row, and several readers are merged by their smallest
 * current tuple. RowAppender keeps each element's name or date once, under a code into its own
 * list, and stages numbers and codes for the writers' span setters, so staged rows must be flushed
 * before the table is finished.
 */
#include "EngineToTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <span>

#include <arrow/table.h>

#include "Arrow4cxxException.h"
#include "EngineStatus.h"
#include "Refusal.h"
#include "TextConversions.h"

namespace velmopy {

using namespace velmo_engine_codes;

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

// The held value as an element number or integer: whole numbers travel as ints, doubles are
// rounded to nearest.
int heldInteger(VelmoValueHolder& held) {
    // Integer storage is used as it is, with no conversion asked of the holder.
    if (held.storage == Integer) return held.value.intValue;
    // Rounds to nearest, halves away from zero: 2.5 gives 3 and -2.5 gives -3.
    if (held.storage == Double) return static_cast<int>(std::lround(held.value.doubleValue));
    // Any other storage is converted by the holder; the converted record's first eight bytes are
    // read as a 64-bit integer, then narrowed to int.
    std::int64_t converted;
    std::memcpy(&converted, held.convert(Integer), sizeof converted);
    return static_cast<int>(converted);
}

}  // namespace

// The row count handed to finishTable is an int32, so a table stops at 2147483647 rows.
void refuseRowCount(const char* operation) { refuse(operation, "The identifiers have more than 2147483647 rows"); }

// Seals every column at `rows` rows and returns the Arrow table; a failure of the column library
// becomes a refusal of `operation` that carries its message.
std::shared_ptr<arrow::Table> finishTable(arrow4cxx::ArrowTable& table, std::int32_t rows, const char* operation) {
    try {
        table.finish(rows);
    } catch (const arrow4cxx::Exception& e) {
        refuse(operation, e.what());
    }
    return table.getTable();
}

// Appends the engine's own text for the failed read, as kept by the identifier's handler.
void refuseRead(const ColumnMapping& mapping, const char* operation) {
    refuse(operation, "Failed to read values of identifier ", quoted(mapping.identifierName), ": ",
           engineFailure(*mapping.handler));
}

// Elements from 1 to kFlat - 1 go in the flat vector, indexed by element; 0, negatives and larger
// ones go in the map, a second remember replacing the first. The vector grows to at least twice
// its size, with new slots kUnknown: with 4 slots, element 5 grows it to 8 and element 10 to 11.
// Slot 0 is never written, so it always reads kUnknown.
void ElementCodes::remember(int element, std::int32_t code) {
    if (element <= 0 || element >= kFlat) {
        beyond.insert_or_assign(element, code);
        return;
    }
    const auto at = static_cast<std::size_t>(element);
    if (at >= flat.size()) flat.resize(std::max<std::size_t>(at + 1, 2 * flat.size()), kUnknown);
    flat[at] = code;
}

// Gives false without asking the engine for element 0 or for a set that is no calendar; an engine
// failure for any other element is refused.
bool calendarElementTime(const ColumnMapping& mapping, int element, std::tm& time, const char* operation) {
    if (element == 0 || !mapping.calendar) return false;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    EngineInterface& engine = currentEngine(operation);
    if (engine.VelmoSetElementToDate(mapping.elementHandler().calendarHandle(), element, &year, &month, &day, &hour,
                                     &minute, &second) != 1)
        refuseEngineFailure(engine, operation, [&] {
            return message("Element ", element, " of calendar ", messageName(mapping), " has no date");
        });
    // Zeroes the fields the engine does not give, then copies the date unchanged: the full year
    // and the month from 1, as the columns' broken-down times take them.
    time = {};
    time.tm_year = year;
    time.tm_mon = month;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return true;
}

// Only a column written at every row stages. Index columns of calendar dates or element names
// stage codes into `times` or `names`, and a lone value column of plain numbers stages doubles or
// ints. Every other column writes cell by cell.
RowAppender::RowAppender(ColumnMapping& m, bool isIndexColumn, std::int64_t rows, bool everyRow, const char* op)
    : mapping(m), writer(m.writableColumn.get()), operation(op), indexColumn(isIndexColumn), expectedRows(rows) {
    const bool numbers = everyRow && !m.elementValued;
    staging = everyRow && isIndexColumn && m.calendar && m.transferType == TransferType::DateTime  ? Staging::Times
              : everyRow && isIndexColumn && m.elementValued && m.transferType == TransferType::String ? Staging::Names
              : numbers && m.transferType == TransferType::Double                                 ? Staging::Doubles
              : numbers && m.transferType == TransferType::Integer                                ? Staging::Ints
                                                                                                  : Staging::None;
    // Staging buffers hold at most kStage rows and at least one: 0 expected rows gives 1, 10 gives
    // 10.
    stageRows = static_cast<int>(std::clamp<std::int64_t>(expectedRows, 1, kStage));
    const auto stage = static_cast<std::size_t>(stageRows);
    if (staging == Staging::Names || staging == Staging::Times) stagedCodes.resize(stage);
    if (staging == Staging::Doubles) stagedDoubles.resize(stage);
    if (staging == Staging::Ints) stagedInts.resize(stage);
}

// `tuples` points at this column's position in the first tuple; each following tuple is `stride`
// ints further on.
void RowAppender::appendElements(std::uint32_t first, const int* tuples, std::size_t stride, std::uint32_t n) {
    // Rows staged one by one lie before `first`, so they are written first and the writer sees its
    // rows in order.
    flushStaged();
    const auto firstRow = static_cast<std::int32_t>(first);
    // The codes come from the flat table held in locals: only a miss (an element met first, or
    // one the table does not hold) leaves the loop's fast path, and it may grow the table.
    if (staging == Staging::Names) {
        // Codes and the bytes of their names in one pass: the writer need not walk them again.
        std::int32_t* codes = scratch(stagedCodes, n);
        std::span<const std::int32_t> flat = nameCodes.flatCodes();
        std::int64_t bytes = 0;
        bool anyNull = false;
        for (std::uint32_t k = 0; k < n; ++k, tuples += stride) {
            const int element = *tuples;
            const auto at = static_cast<std::size_t>(element);
            // An element beyond the vector reads as kUnknown, and so does a negative one, which
            // wraps to a huge index; both take the miss path.
            std::int32_t code = at < flat.size() ? flat[at] : ElementCodes::kUnknown;
            if (code == ElementCodes::kUnknown) [[unlikely]] {
                // Element 0 always lands here, as its slot is never filled, and becomes a null
                // cell (code -1).
                if (element == 0) {
                    codes[k] = -1;
                    anyNull = true;
                    continue;
                }
                code = codeOf(element);
                // The view is taken again, as the old one may no longer point at the vector's
                // storage.
                flat = nameCodes.flatCodes();
            }
            codes[k] = code;
            // The batch's name bytes are summed here and handed to the writer with the codes.
            bytes += static_cast<std::int64_t>(names[static_cast<std::size_t>(code)].size());
        }
        // After a name longer than any before it, text room is taken again before this batch is
        // written.
        if (longerName) [[unlikely]]
            reserveText(first + n, bytes);
        textWritten += bytes;
        // A failed span is reported as a range of rows: a batch of 50 at row 100 names rows 100 to
        // 149.
        if (!writer->setStrings(firstRow, names, std::span<const std::int32_t>(codes, n), {bytes, anyNull}))
            [[unlikely]]
            refuseCells(first, first + n - 1);
        return;
    }
    if (staging == Staging::Times) {
        std::int32_t* codes = scratch(stagedCodes, n);
        std::span<const std::int32_t> flat = timeCodes.flatCodes();
        // A calendar position repeats its element over long runs: looked up once a run.
        int lastElement = 0;
        std::int32_t lastCode = -1;
        for (std::uint32_t k = 0; k < n; ++k, tuples += stride) {
            const int element = *tuples;
            if (element == lastElement) {
                codes[k] = lastCode;
                continue;
            }
            const auto at = static_cast<std::size_t>(element);
            std::int32_t code = at < flat.size() ? flat[at] : ElementCodes::kUnknown;
            if (code == ElementCodes::kUnknown) [[unlikely]] {
                code = element == 0 ? -1 : timeCodeOf(element);
                flat = timeCodes.flatCodes();
            }
            // An index position needs a date: a non-zero element without one is refused.
            if (code < 0 && element != 0) [[unlikely]]
                refuseDateless(element);
            codes[k] = code;
            lastElement = element;
            lastCode = code;
        }
        if (!writer->setTMs(firstRow, times, std::span<const std::int32_t>(codes, n))) [[unlikely]]
            refuseCells(first, first + n - 1);
        return;
    }
    // Without code staging, each position is written cell by cell through appendOtherElement.
    for (std::uint32_t k = 0; k < n; ++k, tuples += stride) appendOtherElement(first + k, *tuples);
}

void RowAppender::appendValues(std::uint32_t first, const VelmoValueRecord* values, std::uint32_t n) {
    flushStaged();
    VelmoValueHolder& held = mapping.handler->record;
    const auto firstRow = static_cast<std::int32_t>(first);
    // Batches hold doubles or integers, as the identifier stores them.
    const bool doubles = held.storage == Double;
    bool written = true;
    // A staged column converts the batch into a scratch span and writes it in one call; integers
    // become doubles exactly.
    if (staging == Staging::Doubles && (doubles || held.storage == Integer)) {
        double* out = scratch(stagedDoubles, n);
        if (doubles)
            for (std::uint32_t k = 0; k < n; ++k) out[k] = values[k].doubleValue;
        else
            for (std::uint32_t k = 0; k < n; ++k) out[k] = values[k].intValue;
        written = writer->setDoubles(firstRow, std::span<const double>(out, n));
    } else if (staging == Staging::Ints && (doubles || held.storage == Integer)) {
        std::int32_t* out = scratch(stagedInts, n);
        if (doubles)
            for (std::uint32_t k = 0; k < n; ++k) out[k] = static_cast<int>(std::lround(values[k].doubleValue));
        else
            for (std::uint32_t k = 0; k < n; ++k) out[k] = values[k].intValue;
        written = writer->setInts(firstRow, std::span<const std::int32_t>(out, n));
    } else {
        // Elements, dates and the like: cell by cell through the holder.
        for (std::uint32_t k = 0; k < n; ++k) {
            // Each record goes into the handler's holder, so appendValueToRow reads it as a
            // row-by-row read would.
            held.value = values[k];
            appendValueToRow(first + k);
        }
        return;
    }
    if (!written) [[unlikely]]
        refuseCells(first, first + n - 1);
}

// Writes the run of stagedCount rows staged from stagedFirst, in one call to the writer setter
// that matches the staging.
void RowAppender::flushStaged() {
    if (stagedCount == 0) return;
    const auto n = static_cast<std::size_t>(stagedCount);
    const auto first = static_cast<std::int32_t>(stagedFirst);
    bool written = true;
    switch (staging) {
    case Staging::Names:
        written = writer->setStrings(first, names, std::span<const std::int32_t>(stagedCodes.data(), n));
        break;
    case Staging::Times:
        written = writer->setTMs(first, times, std::span<const std::int32_t>(stagedCodes.data(), n));
        break;
    case Staging::Doubles:
        written = writer->setDoubles(first, std::span<const double>(stagedDoubles.data(), n));
        break;
    case Staging::Ints:
        written = writer->setInts(first, std::span<const std::int32_t>(stagedInts.data(), n));
        break;
    case Staging::None:
        break;
    }
    // The run is cleared before a refusal is raised, so no later flush hands the same rows over
    // again.
    stagedCount = 0;
    if (!written) refuseCells(stagedFirst, stagedFirst + static_cast<std::uint32_t>(n) - 1);
}

void RowAppender::refuseCell(std::uint32_t row) const {
    refuse(operation, "Column ", quoted(writer->getName()), " refused the cell of row ", row, ": ", writer->getError());
}

void RowAppender::refuseDateless(int element) const {
    refuse(operation, "Element ", element, " of calendar ", messageName(mapping), " has no date");
}

void RowAppender::refuseCells(std::uint32_t first, std::uint32_t last) const {
    refuse(operation, "Column ", quoted(writer->getName()), " refused the cells of rows ", first, " to ", last, ": ",
           writer->getError());
}

// A new element's name takes the next index of `names`, and that index is its code: element 7, met
// after three names, gets code 3.
std::int32_t RowAppender::newCode(int element) {
    ExchangeHandler& set = mapping.elementHandler();
    // Read straight into the column's list of names: the codes are this appender's cache, and
    // the handler's only serves a set that another column names too.
    const auto code = static_cast<std::int32_t>(names.size());
    std::string& name = names.emplace_back();
    bool named = true;  // false: the engine failed to give it (an empty name says so too)
    // A shared handler answers through its own cache; otherwise the name is read straight in, and
    // the call says whether that worked.
    if (mapping.sharesElementHandler)
        name = set.elementName(element);
    else
        named = set.readElementName(element, name);
    if (!named || name.empty()) {
        // The engine's reason, read before messageName asks the engine again.
        const std::string reason = set.lastErrorCode != 0 || !set.lastErrorText.empty() ? ": " + engineFailure(set) : "";
        refuse(operation, "Element ", element, " of set ", messageName(mapping), " has no name", reason);
    }
    // The first name sizes the text: 1000 expected rows and a 3-byte name reserve 3000 bytes. The
    // result of the reserve is ignored.
    if (!textReserved) {
        // Names of one set are alike in length: room for a column of them, taken once. Only a
        // hint: without it the builder grows as it goes.
        textReserved = true;
        longestName = name.size();
        (void)writer->reserve(expectedRows, expectedRows * static_cast<std::int64_t>(name.size()));
    } else if (name.size() > longestName) {
        longestName = name.size();
        longerName = true;
    }
    nameCodes.remember(element, code);
    return code;
}

// Worked example: 1000 rows expected, 100 rows reached, 150 bytes written before this batch, a
// batch of 190 bytes and a longest name of 3. That gives rest 900 and restText 2700, so 150 + 190
// + 2700 + 337 = 3377 bytes are reserved.
void RowAppender::reserveText(std::uint32_t rows, std::int64_t bytes) {
    // Sets numbered by name ("1" .. "1000") meet longer names as they go: room again for the rows
    // still expected at the longest length met, and an eighth more for them, taken while little
    // text is written, so that the builder does not double and copy a column of text near its end.
    longerName = false;
    // Clamped at 0 once the rows pass the expected count.
    const std::int64_t rest = std::max<std::int64_t>(expectedRows - std::int64_t{rows}, 0);
    const std::int64_t restText = rest * static_cast<std::int64_t>(longestName);
    (void)writer->reserve(std::max<std::int64_t>(expectedRows, rows), textWritten + bytes + restText + restText / 8);
}

// Each dated element appends its time to `times` once, and the code indexes it. An element without
// a date keeps code -1, which is remembered too, so it is asked for only once.
std::int32_t RowAppender::newTimeCode(int element) {
    std::tm time{};
    std::int32_t code = -1;
    if (calendarElementTime(mapping, element, time, operation)) {
        code = static_cast<std::int32_t>(times.size());
        times.push_back(time);
    }
    timeCodes.remember(element, code);
    return code;
}

// Cell-by-cell path for elements: dates for calendar time columns and names for element-valued
// text columns. Any other transfer type writes nothing here.
void RowAppender::appendOtherElement(std::uint32_t row, int element) {
    const auto r = static_cast<std::int32_t>(row);
    if (mapping.calendar && mapping.transferType == TransferType::DateTime) {
        if (element == 0) return;
        const std::int32_t code = timeCodeOf(element);
        if (code < 0) {
            if (!indexColumn) return;  // a value without a date stays null
            refuseDateless(element);
        }
        if (!writer->setTM(r, &times[static_cast<std::size_t>(code)])) [[unlikely]]
            refuseCell(row);
    } else if (mapping.elementValued && mapping.transferType == TransferType::String) {
        if (element == 0) return;  // no element: the cell stays null
        if (!writer->setString(r, names[static_cast<std::size_t>(codeOf(element))])) [[unlikely]]
            refuseCell(row);
    }
}

// Writes the holder's current value at `row` by transfer type. Numbers go to staging when the
// column stages, and straight to the writer otherwise.
void RowAppender::appendOtherValue(std::uint32_t row) {
    VelmoValueHolder& held = mapping.handler->record;
    const auto r = static_cast<std::int32_t>(row);
    bool written = true;
    switch (mapping.transferType) {
    case TransferType::String:
        if (mapping.elementValued) {
            // The held value is the element number, and its name is written.
            appendElementToRow(row, heldInteger(held));
            return;
        }
        if (held.storage == String && held.text) {
            const wchar_t* begin = held.text;
            // The holder's text ends at its first NUL or at its capacity, whichever comes first.
            const wchar_t* end = std::find(begin, begin + held.capacity, L'\0');
            // Converted into the appender's `text` buffer, which is reused from row to row.
            if (!tryToUtf8(std::wstring_view(begin, static_cast<std::size_t>(end - begin)), text))
                refuse(operation, "The text of identifier ", quoted(mapping.identifierName), " on row ", row,
                       " is no valid Unicode");
            written = writer->setString(r, text);
        } else {
            // A holder without text writes an empty string.
            written = writer->setString(r, {});
        }
        break;
    case TransferType::Integer:
        if (staging == Staging::Ints) {
            stageNumber(row, stagedInts, heldInteger(held));
            return;
        }
        written = writer->setInt(r, heldInteger(held));
        break;
    case TransferType::Double: {
        // Any storage other than double or integer is converted by the holder.
        const double value = held.storage == Double    ? held.value.doubleValue
                             : held.storage == Integer ? held.value.intValue
                                                       : held.convert(Double)->doubleValue;
        if (staging == Staging::Doubles) {
            stageNumber(row, stagedDoubles, value);
            return;
        }
        written = writer->setDouble(r, value);
        break;
    }
    case TransferType::DateTime:
        // A time value is an element of the calendar, and its date is written through
        // appendElementToRow.
        appendElementToRow(row, heldInteger(held));
        return;
    default:
        refuse(operation, "Unexpected transfer-type ", static_cast<int>(mapping.transferType),
               " while writing value to row ", row);
    }
    if (!written) [[unlikely]]
        refuseCell(row);
}

// Column k of the table belongs to mapping k. Mappings with type code 0 get no writer, and every
// other writer is asked for room for expectedRows rows; a refusal names the column.
void addWritableColumns(arrow4cxx::ArrowTable& table, std::vector<ColumnMapping>& mappings, std::int64_t expectedRows,
                        const char* operation) {
    for (std::size_t k = 0; k < mappings.size(); ++k) {
        ColumnMapping& m = mappings[k];
        if (m.columnTypeCode == 0) continue;  // carries nothing: no column
        const std::string name = lossyUtf8(m.columnName);
        m.writableColumn =
            table.addColumn({static_cast<std::int32_t>(k), 0, m.columnTypeCode, name}, arrow4cxx::DefaultValue::none());
        if (!m.writableColumn) refuse(operation, "Column ", quoted(name), " has no writer for type ", m.columnTypeCode);
        if (expectedRows > 0 && !m.writableColumn->reserve(expectedRows))
            refuse(operation, "Column ", quoted(name), " cannot hold ", expectedRows, " rows: ",
                   m.writableColumn->getError());
    }
}

std::shared_ptr<arrow::Table> copyIdentifiersToTable(ColumnLayout& layout, const char* operation,
                                                     std::uint32_t maxRows, arrow::MemoryPool* pool) {
    std::vector<ColumnMapping>& mappings = layout.mappings;
    const std::vector<int>& indexColumns = layout.indexColumns;
    const std::vector<int>& valueColumns = layout.valueColumns;
    // Value columns that carry nothing (an unsupported identifier let through by "skip") are left
    // out entirely: not read, not written.
    std::vector<int> readColumns;
    for (int k : valueColumns)
        if (mappings[k].transferType != TransferType::None) readColumns.push_back(k);

    // The table can hold at least as many rows as the largest identifier has values.
    std::int64_t expectedRows = 0;
    // The engine gives each read identifier's value count, and the largest sets the expected rows.
    for (int k : readColumns) {
        int card = 0;
        ExchangeHandler& h = *mappings[k].handler;
        EngineInterface& engine = currentEngine(operation);
        if (engine.VelmoValueCard(h.handle, &card) != 1)
            refuseEngineFailure(engine, operation,
                                [&] { return message("Failed to count the values of identifier ", quoted(h.identifierName)); });
        expectedRows = std::max<std::int64_t>(expectedRows, card);
    }

    // maxRows caps both the rows reserved here and the rows written below.
    expectedRows = std::min<std::int64_t>(expectedRows, maxRows);

    arrow4cxx::ArrowTable table(pool);
    addWritableColumns(table, mappings, expectedRows, operation);

    std::vector<RowAppender> indexAppenders, valueAppenders;
    indexAppenders.reserve(indexColumns.size());
    valueAppenders.reserve(readColumns.size());
    // Index columns are written at every row. A value column is written at every row only when it
    // is the sole reader, because merged readers skip rows where their value is absent.
    for (int k : indexColumns) indexAppenders.emplace_back(mappings[k], true, expectedRows, true, operation);
    for (int k : readColumns) valueAppenders.emplace_back(mappings[k], false, expectedRows, readColumns.size() == 1, operation);

    // Turns a read result into whether a row came, refusing a failed read.
    const auto check = [operation](ColumnMapping& m, ReadResult result) {
        if (result == ReadResult::Failed) refuseRead(m, operation);
        return result == ReadResult::Row;
    };
    // Clears the holder and reads the next value; hasCurrentValue records whether this reader
    // still takes part.
    const auto advance = [&check](ColumnMapping& m) {
        ExchangeHandler& h = *m.handler;
        h.record.resetForRead();
        m.hasCurrentValue = check(m, h.readNext(h.record));
    };
    // One reader of numbers or elements with index positions: its batches are taken in place,
    // column by column. Any other reader goes row by row through its holder.
    const bool inPlace = valueAppenders.size() == 1 && valueAppenders.front().mapping.handler->slicedDimension > 0 &&
                         !valueAppenders.front().mapping.handler->isString;
    // The in-place path reads its own batches, so only the other paths load each reader's first
    // value here.
    if (!inPlace)
        for (RowAppender& v : valueAppenders) advance(v.mapping);

    const std::size_t positions = indexColumns.size();
    int tuple[kMaxDimension] = {};
    std::uint32_t row = 0;
    const auto checkRow = [&row, operation] { checkRowCount(row, operation); };
    if (inPlace) {
        RowAppender& only = valueAppenders.front();
        ExchangeHandler& reader = *only.mapping.handler;
        const auto dimension = static_cast<std::size_t>(reader.slicedDimension);
        const int* tuples = nullptr;
        const VelmoValueRecord* values = nullptr;
        int count = 0;
        // Each batch gives `count` tuples of `dimension` ints and as many values, and the last one
        // is cut at maxRows.
        while (row < maxRows && check(only.mapping, reader.readRows(tuples, values, count))) {
            // With maxRows 1000, row 990 and a batch of 64, only 10 rows are taken.
            const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, std::int64_t{maxRows} - row));
            // The batch's last row is the one the count check has to pass.
            checkRowCount(row + n - 1, operation);
            // Index column j reads position j of every tuple, stepping `dimension` ints per row.
            for (std::size_t j = 0; j < positions; ++j) indexAppenders[j].appendElements(row, tuples + j, dimension, n);
            only.appendValues(row, values, n);
            row += n;
        }
        only.mapping.hasCurrentValue = false;
    } else if (valueAppenders.size() == 1) {
        // One reader: every row is its own, nothing to merge.
        RowAppender& only = valueAppenders.front();
        while (only.mapping.hasCurrentValue && row < maxRows) {
            checkRow();
            for (std::size_t j = 0; j < positions; ++j)
                indexAppenders[j].appendElementToRow(row, only.mapping.handler->record.tuple[j]);
            only.appendValueToRow(row);
            ++row;
            // Stopping here at maxRows keeps the reader from being read once more.
            if (row >= maxRows) break;
            advance(only.mapping);
        }
        only.mapping.hasCurrentValue = false;
    }
    // Rows come out in ascending tuple order, and a reader's value goes into a row only where its
    // tuple matches that row's.
    while (valueAppenders.size() > 1) {
        // The reader whose current tuple is smallest (signed, first position first).
        VelmoValueHolder* candidate = nullptr;
        for (RowAppender& v : valueAppenders) {
            if (!v.mapping.hasCurrentValue) continue;
            VelmoValueHolder& held = v.mapping.handler->record;
            if (!candidate) {
                candidate = &held;
                continue;
            }
            // Compares position by position up to the holder's own dimension, and the first
            // difference decides.
            for (std::int64_t j = 0; j < held.dimension; ++j)
                if (held.tuple[j] != candidate->tuple[j]) {
                    if (held.tuple[j] < candidate->tuple[j]) candidate = &held;
                    break;
                }
        }
        // Ends once every reader is exhausted or maxRows rows are written.
        if (!candidate || row >= maxRows) break;
        checkRow();

        // The tuple is copied, because advancing the candidate's reader overwrites its holder.
        std::copy_n(candidate->tuple, positions, tuple);
        for (std::size_t j = 0; j < positions; ++j) indexAppenders[j].appendElementToRow(row, tuple[j]);
        for (RowAppender& v : valueAppenders) {
            if (!v.mapping.hasCurrentValue) continue;
            const VelmoValueHolder& held = v.mapping.handler->record;
            const std::size_t common = std::min(positions, static_cast<std::size_t>(held.dimension));
            bool later = false;
            // A reader is later when a common position is greater than the row's. With readers at
            // (1,2) and (1,3), the row takes (1,2); the second reader writes nothing there and
            // keeps its value for a later row.
            for (std::size_t j = 0; j < common && !later; ++j) later = held.tuple[j] > tuple[j];
            if (later) continue;
            v.appendValueToRow(row);
            advance(v.mapping);
        }
        ++row;
    }

    // Runs staged since the last batch are written before the columns are sealed.
    for (RowAppender& index : indexAppenders) index.flushStaged();
    for (RowAppender& value : valueAppenders) value.flushStaged();
    return finishTable(table, static_cast<std::int32_t>(row), operation);
}

// Maps the named identifiers with default settings and a naming callback that returns no name for
// any of them, then copies them into a table. The layout is returned alongside the table.
IdentifierTable copyIdentifiersToDataframe(Connection& connection, std::vector<TerminatedText> names,
                                           const char* operation, std::uint32_t maxRows, arrow::MemoryPool* pool) {
    ExchangeHandlers handlers;
    IdentifierTable out;
    out.layout = mapIdentifiers(connection, handlers, std::move(names), ExchangeSettings{},
                                [](const std::wstring&) { return std::optional<std::wstring>(); }, operation);
    out.table = copyIdentifiersToTable(out.layout, operation, maxRows, pool);
    return out;
}

}  // namespace velmopy
