#include "EngineToTable.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include <arrow/table.h>

#include "TextConversions.h"
#include "VelmoException.h"

namespace velmopy {

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

constexpr const char* kOperation = "copyIdentifiersToDataframe";

[[noreturn]] void fail(const std::string& what) {
    throw VelmoPyException(kBindingErrorCode, std::string("[") + kOperation + "] " + what);
}

std::string quoted(const std::wstring& name) { return "'" + lossyUtf8(name) + "'"; }

// The held value as an element number or integer: whole numbers travel as ints, doubles are
// rounded to nearest.
int heldInteger(VelmoValueHolder& held) {
    if (held.storage == Integer) return held.value.intValue;
    if (held.storage == Double) return static_cast<int>(std::lround(held.value.doubleValue));
    std::int64_t converted;
    std::memcpy(&converted, held.convert(Integer), sizeof converted);
    return static_cast<int>(converted);
}

}  // namespace

bool calendarElementTime(ExchangeHandler& calendar, int element, std::tm& time, const char* operation) {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    if (element == 0 || !calendar.isCalendar() ||
        currentEngine(operation).VelmoSetElementToDate(calendar.calendarHandle(), element, &year, &month, &day, &hour,
                                                       &minute, &second) != 1)
        return false;
    time = {};
    time.tm_year = year;
    time.tm_mon = month;
    time.tm_mday = day;
    time.tm_hour = hour;
    time.tm_min = minute;
    time.tm_sec = second;
    return true;
}

RowAppender::RowAppender(ColumnMapping& m, bool isIndexColumn)
    : mapping(m), writer(m.writableColumn.get()), indexColumn(isIndexColumn) {}

void RowAppender::refuseCell(std::uint32_t row) const {
    fail("Column '" + writer->getName() + "' refused the cell of row " + std::to_string(row) + ": " +
         writer->getError());
}

const std::string& RowAppender::nameOf(int element) {
    if (element != memoElement) {
        const std::string& name = mapping.elementHandler().elementName(element);
        if (name.empty())
            fail("Element " + std::to_string(element) + " of set " + lossyUtf8(messageName(mapping)) +
                 " has no name");
        memoName.assign(name);
        memoElement = element;
    }
    return memoName;
}

const std::tm* RowAppender::timeOf(int element) {
    if (element == memoTimeElement && memoTime) return memoTime;
    auto known = timeByElement.find(element);
    if (known != timeByElement.end()) {
        memoTimeElement = element;
        return memoTime = &known->second;
    }
    if (timeMissing.count(element)) return nullptr;
    std::tm time{};
    if (!calendarElementTime(mapping.elementHandler(), element, time, kOperation)) {
        timeMissing.emplace(element, true);
        return nullptr;
    }
    // Inserting may move the entries: the memo is taken afresh.
    memoTimeElement = element;
    return memoTime = &timeByElement.emplace(element, time).first->second;
}

void RowAppender::appendElementToRow(std::uint32_t row, int element) {
    const auto r = static_cast<std::int32_t>(row);
    if (mapping.calendar && mapping.transferType == TransferType::DateTime) {
        if (element == 0) return;
        const std::tm* time = timeOf(element);
        if (!time) {
            if (!indexColumn) return;  // a value without a date stays null
            fail("Element " + std::to_string(element) + " of calendar " + lossyUtf8(messageName(mapping)) +
                 " has no date");
        }
        if (!writer->setTM(r, time)) [[unlikely]]
            refuseCell(row);
    } else if (mapping.elementValued && mapping.transferType == TransferType::String) {
        if (element == 0) return;  // no element: the cell stays null
        if (!writer->setString(r, nameOf(element))) [[unlikely]]
            refuseCell(row);
    }
}

void RowAppender::appendValueToRow(std::uint32_t row) {
    VelmoValueHolder& held = mapping.handler->record;
    const auto r = static_cast<std::int32_t>(row);
    bool written = true;
    switch (mapping.transferType) {
    case TransferType::String:
        if (mapping.elementValued) {
            appendElementToRow(row, heldInteger(held));
            return;
        }
        if (held.storage == String && held.text) {
            const wchar_t* begin = held.text;
            const wchar_t* end = std::find(begin, begin + held.capacity, L'\0');
            if (!tryToUtf8(std::wstring_view(begin, static_cast<std::size_t>(end - begin)), text))
                fail("The text of identifier " + quoted(mapping.identifierName) + " on row " + std::to_string(row) +
                     " is no valid Unicode");
            written = writer->setString(r, text);
        } else {
            written = writer->setString(r, {});
        }
        break;
    case TransferType::Integer:
        written = writer->setInt(r, heldInteger(held));
        break;
    case TransferType::Double:
        written = writer->setDouble(r, held.storage == Double ? held.value.doubleValue
                                                              : held.storage == Integer ? held.value.intValue
                                                                                        : held.convert(Double)->doubleValue);
        break;
    case TransferType::DateTime:
        appendElementToRow(row, heldInteger(held));
        return;
    default:
        throw VelmoPyException(kBindingErrorCode, "[appendValueToRow] Unexpected transfer-type " +
                                                      std::to_string(static_cast<int>(mapping.transferType)) +
                                                      " while writing value to row " + std::to_string(row));
    }
    if (!written) [[unlikely]]
        refuseCell(row);
}

void addWritableColumns(arrow4cxx::ArrowTable& table, std::vector<ColumnMapping>& mappings, std::int64_t expectedRows,
                        const char* operation) {
    for (std::size_t k = 0; k < mappings.size(); ++k) {
        ColumnMapping& m = mappings[k];
        if (m.columnTypeCode == 0) continue;  // carries nothing: no column
        const std::string name = lossyUtf8(m.columnName);
        m.writableColumn =
            table.addColumn({static_cast<std::int32_t>(k), 0, m.columnTypeCode, name}, arrow4cxx::DefaultValue::none());
        const std::string where = std::string("[") + operation + "] Column '" + name + "'";
        if (!m.writableColumn)
            throw VelmoPyException(kBindingErrorCode, where + " has no writer for type " + std::to_string(m.columnTypeCode));
        if (expectedRows > 0 && !m.writableColumn->reserve(expectedRows))
            throw VelmoPyException(kBindingErrorCode, where + " cannot hold " + std::to_string(expectedRows) +
                                                          " rows: " + m.writableColumn->getError());
    }
}

std::shared_ptr<arrow::Table> copyIdentifiersToTable(std::vector<ColumnMapping>& mappings,
                                                     const std::vector<int>& indexColumns,
                                                     const std::vector<int>& valueColumns) {
    // Value columns that carry nothing (an unsupported identifier let through by "skip") are left
    // out entirely: not read, not written.
    std::vector<int> readColumns;
    for (int k : valueColumns)
        if (mappings[k].transferType != TransferType::None) readColumns.push_back(k);

    // The table can hold at least as many rows as the largest identifier has values.
    std::int64_t expectedRows = 0;
    for (int k : readColumns) {
        int card = 0;
        ExchangeHandler& h = *mappings[k].handler;
        if (h.handle != 0 && currentEngine(kOperation).VelmoValueCard(h.handle, &card) == 1)
            expectedRows = std::max<std::int64_t>(expectedRows, card);
    }

    arrow4cxx::ArrowTable table;
    addWritableColumns(table, mappings, expectedRows, kOperation);

    std::vector<RowAppender> indexAppenders, valueAppenders;
    indexAppenders.reserve(indexColumns.size());
    valueAppenders.reserve(readColumns.size());
    for (int k : indexColumns) indexAppenders.emplace_back(mappings[k], true);
    for (int k : readColumns) valueAppenders.emplace_back(mappings[k], false);

    auto advance = [](ColumnMapping& m) {
        ExchangeHandler& h = *m.handler;
        h.record.resetForRead();
        const ReadResult result = h.readNext(h.record);
        if (result == ReadResult::Failed)
            fail("Failed to read values of identifier " + quoted(m.identifierName) + ": " +
                 (h.lastErrorText.empty() ? "engine error " + std::to_string(h.lastErrorCode)
                                          : lossyUtf8(h.lastErrorText)));
        m.hasCurrentValue = result == ReadResult::Row;
    };
    for (RowAppender& v : valueAppenders) advance(v.mapping);

    const std::size_t positions = indexColumns.size();
    int tuple[kMaxDimension] = {};
    std::uint32_t row = 0;
    for (;;) {
        // The reader whose current tuple is smallest (signed, first position first).
        VelmoValueHolder* candidate = nullptr;
        for (RowAppender& v : valueAppenders) {
            if (!v.mapping.hasCurrentValue) continue;
            VelmoValueHolder& held = v.mapping.handler->record;
            if (!candidate) {
                candidate = &held;
                continue;
            }
            for (std::int64_t j = 0; j < held.dimension; ++j)
                if (held.tuple[j] != candidate->tuple[j]) {
                    if (held.tuple[j] < candidate->tuple[j]) candidate = &held;
                    break;
                }
        }
        if (!candidate) break;
        if (row == static_cast<std::uint32_t>(INT32_MAX)) fail("The identifiers have more than 2147483647 rows");

        std::copy_n(candidate->tuple, positions, tuple);
        for (std::size_t j = 0; j < positions; ++j) indexAppenders[j].appendElementToRow(row, tuple[j]);
        for (RowAppender& v : valueAppenders) {
            if (!v.mapping.hasCurrentValue) continue;
            const VelmoValueHolder& held = v.mapping.handler->record;
            const std::size_t common = std::min(positions, static_cast<std::size_t>(held.dimension));
            bool later = false;
            for (std::size_t j = 0; j < common && !later; ++j) later = held.tuple[j] > tuple[j];
            if (later) continue;
            v.appendValueToRow(row);
            advance(v.mapping);
        }
        ++row;
    }

    table.finish(static_cast<std::int32_t>(row));
    return table.getTable();
}

}  // namespace velmopy
