#include "TableToEngine.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include <arrow/table.h>

#include "ArrowTable.h"
#include "ErrorTranslation.h"
#include "TextConversions.h"
#include "Utf8Codec.h"
#include "VelmoAPI.h"
#include "VelmoException.h"

namespace velmopy {

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

constexpr const char* kOperation = "copyDataframeToVelmo";

[[noreturn]] void fail(const std::string& message) { throw VelmoPyException(kBindingErrorCode, message); }

// The engine's own words from a handler's last error (the handler puts its name in front).
std::string engineText(ExchangeHandler& h) {
    std::wstring text = h.lastErrorText;
    const std::wstring prefix = h.name() + L": ";
    if (text.compare(0, prefix.size(), prefix) == 0) text.erase(0, prefix.size());
    if (text.empty()) text = L"engine error " + std::to_wstring(h.lastErrorCode);
    return lossyUtf8(text);
}

constexpr int kNotUtf8 = -1;
constexpr int kHoldsNul = -2;

// UTF-8 straight into wide text storage: at most `limit` characters, terminated. The number of
// characters stored, kNotUtf8, or kHoldsNul: the engine's texts end at their first NUL, so such a
// text would arrive cut.
int decodeUtf8(std::string_view text, wchar_t* out, int limit) {
    int n = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end && n < limit) {
        if (*p < 0x80) {
            if (*p == 0) return kHoldsNul;
            out[n++] = static_cast<wchar_t>(*p++);
            continue;
        }
        const arrow4cxx::utf8::Decoded d = arrow4cxx::utf8::decode(p, end);
        if (d.status != arrow4cxx::utf8::Status::Ok) return kNotUtf8;
        out[n++] = static_cast<wchar_t>(d.codePoint);
        p += d.length;
    }
    out[n] = 0;
    return n;
}

// A narrow printed number into the holder's text storage.
int storePrinted(VelmoValueHolder& holder, const char* printed) {
    int n = 0;
    for (; printed[n] != 0 && n < holder.capacity - 1; ++n) holder.text[n] = static_cast<wchar_t>(printed[n]);
    holder.text[n] = 0;
    holder.value.stringValue = {n, holder.text};
    return n;
}

std::string dateText(const struct tm& t) {
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", t.tm_year, t.tm_mon, t.tm_mday, t.tm_hour,
                  t.tm_min, t.tm_sec);
    return text;
}

std::string printedDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Cells

namespace {

// Mode, read-only flag and message word of a column, read once per call.
void prepareElementCache(ColumnMapping& m) {
    ColumnMapping::ElementCache& c = m.cache;
    if (c.ready) return;
    ExchangeHandler& h = m.elementHandler();
    int flags = 0;
    currentEngine("getElementFromRow").VelmoAttributeFlagsGet(h.handle, &flags);
    c.readOnly = (flags & velmo_engine_codes::kReadOnlyFlag) != 0;
    // Read-only sets are only ever looked up; in "extend" their missing elements are reported.
    c.lookupOnly = m.elementMode != Extend || c.readOnly;
    c.reportMissing = m.elementMode == Error || (m.elementMode == Extend && c.readOnly);
    c.ready = true;
}

const std::wstring& cachedMessageName(ColumnMapping& m) {
    if (m.cache.setName.empty()) m.cache.setName = messageName(m);
    return m.cache.setName;
}

// Before a creation the writer's batch must have room for the element without handing a batch
// over on its own: every batch goes through flushBatch, which sees the engine's answer.
void flushBatch(ExchangeHandler& h, bool reportFailures);

// The element called `text` (a cell's UTF-8 text, or an integer's decimal text) in the column's
// set: looked up, or created in "extend". `kind` starts the message about a missing element.
[[gnu::noinline]] int resolveName(ColumnMapping& m, std::string_view text, int64_t row, const char* kind,
                                  bool reportFailures) {
    prepareElementCache(m);
    ExchangeHandler& h = m.elementHandler();
    ColumnMapping::ElementCache& c = m.cache;
    // The engine takes names as C strings: an embedded NUL would silently cut the name. Under
    // "skip" the cell gives no element, like a refused creation.
    if (text.find('\0') != std::string_view::npos) {
        if (!reportFailures) return 0;
        fail("[getElementFromRow] " + std::string(kind) + " in row " + std::to_string(row) + " of column " +
             quoted(m.columnName) + " contains a NUL character");
    }
    if (!c.lookupOnly && h.pendingTotal >= h.writeLimit - 1) flushBatch(h, reportFailures);
    c.scratch = fromUtf8(text);
    h.lastErrorCode = 0;
    h.lastErrorText.clear();
    const int element = h.elementFromName(c.scratch, c.lookupOnly);
    // Creating gives an element or fails: 0 is the engine's refusal, whatever its last error says.
    if (element == 0 && !c.lookupOnly) {
        if (!reportFailures) return 0;  // not cached: a later row asks again
        fail("[getElementFromRow] " + std::string(kind) + " '" + std::string(text) + "' could not be added to set " +
             lossyUtf8(cachedMessageName(m)) + ": " + engineText(h));
    }
    if (element == 0 && c.reportMissing)
        fail(std::string(kind) + " '" + std::string(text) + "' " +
             (c.readOnly ? "cannot be added to read-only " : "not found in ") + "set " +
             lossyUtf8(cachedMessageName(m)));
    return element;
}

// The calendar element of the row's time cell, looked up by its instant; the broken-down time is
// read only for an instant not seen before in this column.
int dateElement(ColumnMapping& m, int64_t seconds, int64_t row) {
    ColumnMapping::ElementCache& c = m.cache;
    if (c.hasLastDate && c.lastSeconds == seconds) return c.lastDateElement;
    int element = 0;
    if (auto known = c.elementBySeconds.find(seconds); known != c.elementBySeconds.end()) {
        element = known->second;
    } else {
        double unused = 0;
        struct tm* t = nullptr;
        if (!m.readableColumn->getTM(row, &unused, &t))
            fail("[getElementFromRow] Error reading datetime element from row " + std::to_string(row) + ": " +
                 m.readableColumn->getError());
        prepareElementCache(m);
        ExchangeHandler& h = m.elementHandler();
        EngineInterface& engine = currentEngine("getElementFromRow");
        // Through the set itself: a date outside a calendar subset is missing from it.
        const int status = engine.VelmoSetDateToElement(h.handle, t->tm_year, t->tm_mon, t->tm_mday, t->tm_hour,
                                                        t->tm_min, t->tm_sec, &element);
        if (status == 0) handle_error(engine, status);
        if (element == 0 && m.elementMode != Filter)
            fail("Date '" + dateText(*t) + "' not found in calendar " + lossyUtf8(cachedMessageName(m)));
        c.elementBySeconds.emplace(seconds, element);
    }
    c.lastSeconds = seconds;
    c.lastDateElement = element;
    c.hasLastDate = true;
    return element;
}

int integerElement(ColumnMapping& m, int64_t value, int64_t row, bool reportFailures) {
    ColumnMapping::ElementCache& c = m.cache;
    if (c.hasLastInteger && c.lastInteger == value) return c.lastIntegerElement;
    int element;
    if (auto known = m.cache.elementByInteger.find(value); known != m.cache.elementByInteger.end()) {
        element = known->second;
    } else {
        char text[24];
        const int n = std::snprintf(text, sizeof text, "%lld", static_cast<long long>(value));
        element = resolveName(m, std::string_view(text, static_cast<std::size_t>(n)), row, "Integer", reportFailures);
        if (element == 0 && !m.cache.lookupOnly) return 0;  // a refused creation is asked again
        c.elementByInteger.emplace(value, element);
    }
    c.lastInteger = value;
    c.lastIntegerElement = element;
    c.hasLastInteger = true;
    return element;
}

// `text` views the table's buffer, which outlives the column's caches.
int textElement(ColumnMapping& m, std::string_view text, int64_t row, bool reportFailures) {
    ColumnMapping::ElementCache& c = m.cache;
    using Seen = ColumnMapping::ElementCache::SeenText;
    if (c.lastText >= 0) {
        Seen& last = c.seenTexts[static_cast<std::size_t>(c.lastText)];
        if (sameCellText(text, last.text)) return last.element;
        if (last.next >= 0) {
            const Seen& following = c.seenTexts[static_cast<std::size_t>(last.next)];
            if (sameCellText(text, following.text)) {
                c.lastText = last.next;
                return following.element;
            }
        }
    }
    int position;
    if (auto seen = c.seenTextByText.find(text); seen != c.seenTextByText.end()) {
        position = seen->second;
    } else {
        // The column's handlers are its own and new with the call: a text not seen in the column
        // is not known anywhere else either.
        const int element = resolveName(m, text, row, "Element", reportFailures);
        if (element == 0 && !c.lookupOnly) return 0;  // a refused creation is asked again
        position = static_cast<int>(c.seenTexts.size());
        c.seenTexts.push_back({text, element, -1});
        c.seenTextByText.emplace(text, position);
    }
    if (c.lastText >= 0) c.seenTexts[static_cast<std::size_t>(c.lastText)].next = position;
    c.lastText = position;
    return c.seenTexts[static_cast<std::size_t>(position)].element;
}

bool isElementColumnReadable(TransferType t) {
    return t == TransferType::String || t == TransferType::Integer || t == TransferType::DateTime;
}

enum class CellRole { Element, Value };

[[noreturn]] void unexpectedTransferType(TransferType t, int64_t row, CellRole role) {
    const bool element = role == CellRole::Element;
    fail(std::string(element ? "[getElementFromRow]" : "[getValueFromRow]") + " Unexpected transfer-type " +
         std::to_string(static_cast<int>(t)) + " while reading " + (element ? "element" : "value") + " from row " +
         std::to_string(row));
}

// A rounded value for an integer identifier must fit its 32 bits; false when it was dropped
// ("skip"). The message shows the cell as read, printed only when it is needed.
bool fitsInteger(const ColumnMapping& m, double rounded, double cell, int64_t row, int reportFailures) {
    if (std::isfinite(rounded) && rounded >= -2147483648.0 && rounded <= 2147483647.0) return true;
    if (!reportFailures) return false;
    fail("[getValueFromRow] Value " + printedDouble(cell) + " in row " + std::to_string(row) +
         " does not fit the integer identifier " + quoted(m.identifierName));
}

}  // namespace

int ColumnMapping::getElementFromRow(int64_t row, bool reportFailures) {
    switch (transferType) {
    case TransferType::String: {
        const char* text = nullptr;
        const int32_t n = readableColumn->getString(row, &text);
        if (n <= 0) return 0;
        return textElement(*this, std::string_view(text, static_cast<std::size_t>(n)), row, reportFailures);
    }
    case TransferType::Integer: {
        int64_t value = 0;
        if (!readableColumn->getInt(row, &value))
            fail("[getElementFromRow] Error reading integer element from row " + std::to_string(row) + ": " +
                 readableColumn->getError());
        return integerElement(*this, value, row, reportFailures);
    }
    case TransferType::DateTime: {
        int64_t seconds = 0;
        if (!readableColumn->getSeconds(row, &seconds))
            fail("[getElementFromRow] Error reading datetime element from row " + std::to_string(row) + ": " +
                 readableColumn->getError());
        if (!elementHandler().isCalendar()) return 0;
        return dateElement(*this, seconds, row);
    }
    default:
        unexpectedTransferType(transferType, row, CellRole::Element);
    }
}

int ColumnMapping::getValueFromRow(int64_t row, VelmoValueHolder& holder, int reportFailures) {
    // Element-valued identifiers take the element number.
    auto storeElement = [&](int element) {
        if (holder.storage == Double) {
            holder.value.doubleValue = element;
        } else {
            const int64_t wide = element;
            std::memcpy(&holder.value, &wide, sizeof wide);
            holder.storage = Integer;
        }
        return element;
    };
    auto storeInteger = [&](int64_t value) {
        std::memcpy(&holder.value, &value, sizeof value);  // sign-extended over the first 8 bytes
    };
    // A whole number (an integer cell, a time's seconds) by storage kind; 0 when it was dropped.
    auto storeWhole = [&](int64_t value) {
        if (holder.storage == Double) {
            holder.value.doubleValue = static_cast<double>(value);
        } else if (holder.storage == Integer) {
            if (value < INT32_MIN || value > INT32_MAX) {
                if (!reportFailures) return 0;
                fail("[getValueFromRow] Value " + std::to_string(value) + " in row " + std::to_string(row) +
                     " does not fit the integer identifier " + quoted(identifierName));
            }
            storeInteger(value);
        } else if (holder.storage == String) {
            char printed[32];
            std::snprintf(printed, sizeof printed, "%lld", static_cast<long long>(value));
            storePrinted(holder, printed);
        }
        return 1;
    };
    switch (transferType) {
    case TransferType::String: {
        const char* text = nullptr;
        const int32_t n = readableColumn->getString(row, &text);
        if (n <= 0) return 0;
        const std::string_view cell(text, static_cast<std::size_t>(n));
        if (elementValued) return storeElement(textElement(*this, cell, row, reportFailures != 0));
        auto refuseText = [&](int fault) {
            fail("[getValueFromRow] The text in row " + std::to_string(row) + " of column " + quoted(columnName) +
                 (fault == kHoldsNul ? " contains a NUL character" : " is not UTF-8"));
        };
        if (holder.storage == String) {
            const int stored = decodeUtf8(cell, holder.text, holder.capacity - 1);
            if (stored == kHoldsNul && !reportFailures) return 0;
            if (stored < 0) refuseText(stored);
            holder.value.stringValue = {stored, holder.text};
            holder.utf8Text.assign(cell);
        } else if (holder.storage == Double || holder.storage == Integer) {
            // A number is the whole text: one holding a NUL is refused like such a text value.
            if (std::memchr(cell.data(), 0, cell.size())) {
                if (!reportFailures) return 0;
                refuseText(kHoldsNul);
            }
            // Decoded into the column's own buffer and parsed there: no text is made per cell.
            std::wstring& wide = cache.scratch;
            if (!tryFromUtf8(cell, wide)) fromUtf8(cell);  // raises the conversion's own failure
            if (holder.storage == Double)
                holder.value.doubleValue = parseWideDouble(wide.c_str(), wide.size());
            else
                storeInteger(parseWideInt(wide.c_str(), wide.size()));
        }
        return n;
    }
    case TransferType::Integer: {
        int64_t value = 0;
        if (!readableColumn->getInt(row, &value)) return 0;
        if (elementValued) return storeElement(integerElement(*this, value, row, reportFailures != 0));
        return storeWhole(value);
    }
    case TransferType::Bool: {
        bool value = false;
        if (!readableColumn->getBool(row, &value)) return 0;
        if (holder.storage == Double)
            holder.value.doubleValue = value ? 1.0 : 0.0;
        else if (holder.storage == Integer)
            storeInteger(value ? 1 : 0);
        else if (holder.storage == String)
            storePrinted(holder, value ? "1" : "0");
        return 1;
    }
    case TransferType::Double: {
        double value = 0;
        if (!readableColumn->getDouble(row, &value)) return 0;
        if (holder.storage == Double) {
            holder.value.doubleValue = value;
        } else if (holder.storage == Integer) {
            // Halves away from zero, as llround does; the range is checked on the rounded value.
            const double rounded = std::round(value);
            if (!fitsInteger(*this, rounded, value, row, reportFailures)) return 0;
            storeInteger(std::llround(value));
        } else if (holder.storage == String) {
            char printed[64];
            std::snprintf(printed, sizeof printed, "%g", value);
            storePrinted(holder, printed);
        }
        return 1;
    }
    case TransferType::DateTime: {
        int64_t seconds = 0;
        if (!readableColumn->getSeconds(row, &seconds)) return 0;
        if (elementValued) {
            if (!elementHandler().isCalendar()) return 0;
            return storeElement(dateElement(*this, seconds, row));
        }
        return storeWhole(seconds);
    }
    default:
        if (reportFailures) unexpectedTransferType(transferType, row, CellRole::Value);
        return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Batches

namespace {

[[noreturn]] void batchRefused(ExchangeHandler& h) {
    fail("[copyDataframeToVelmo] Failed to assign values to identifier " + quoted(h.name()) + ": " + engineText(h));
}

void flushBatch(ExchangeHandler& h, bool reportFailures) {
    if (h.pendingTotal == 0) return;
    const int elements = h.pendingElements;
    const int values = h.pendingValues;
    if (h.flush()) return;
    if (reportFailures) batchRefused(h);
    // The engine takes a batch whole or not at all: hand it over again row by row, so that only
    // the rows it refuses are dropped.
    EngineInterface& engine = currentEngine(kOperation);
    const bool elementsRefused = elements > 0 && h.pendingValues == values;
    if (elementsRefused) {
        for (int k = 0; k < elements; ++k) engine.VelmoSetAddElementRecursiveMulti(h.handle, 1, &h.buffer->elements[k]);
        flushBatch(h, reportFailures);  // the values, which the refused element call kept back
        return;
    }
    const std::size_t positions = static_cast<std::size_t>(h.slicedDimension);
    for (int k = 0; k < values; ++k)
        engine.VelmoValueAssignMulti(h.handle, 1, h.buffer->tuples + static_cast<std::size_t>(k) * positions,
                                     h.buffer->values + k);
}

struct Plan {
    std::vector<ColumnMapping> mappings;
    std::vector<int> indexColumns;
    std::vector<int> valueColumns;  // the columns written: those left out under "skip" are not here
    bool reportFailures = true;

    // Index handlers, then per value column its range handler and its handler: elements reach
    // their sets before the values that use them.
    template <class F>
    void forEachWriterInFlushOrder(F f) {
        for (int j : indexColumns) f(*mappings[static_cast<std::size_t>(j)].handler);
        for (int v : valueColumns) {
            ColumnMapping& m = mappings[static_cast<std::size_t>(v)];
            if (m.rangeHandler) f(*m.rangeHandler);
            f(*m.handler);
        }
    }
    void flushAll() {
        forEachWriterInFlushOrder([&](ExchangeHandler& h) { flushBatch(h, reportFailures); });
    }
    // After a failure: hand over what can still go, keep the first failure the one reported.
    void flushAllQuietly() noexcept {
        forEachWriterInFlushOrder([&](ExchangeHandler& h) {
            try {
                flushBatch(h, reportFailures);
            } catch (...) {
                // The failure already on its way is the one to report.
            }
        });
    }
};

// What keeps every cell of a value column from being written; checked once, before any row.
enum class ColumnFault { None, TransferType, DatesOutsideCalendar };

ColumnFault valueColumnFault(const ColumnMapping& m) {
    if (m.transferType == TransferType::None) return ColumnFault::TransferType;
    if (!m.elementValued) return ColumnFault::None;
    if (!isElementColumnReadable(m.transferType)) return ColumnFault::TransferType;
    // Dates name elements of a calendar only: over any other range every cell would give none.
    if (m.transferType == TransferType::DateTime && !m.calendar) return ColumnFault::DatesOutsideCalendar;
    return ColumnFault::None;
}

// The checks that need only the table and the mapping; they run before anything is emptied. A
// refusal names row 0, the first row that would meet it.
void checkPlan(const Plan& plan, int32_t rows) {
    for (int j : plan.indexColumns) {
        const ColumnMapping& m = plan.mappings[static_cast<std::size_t>(j)];
        if (!isElementColumnReadable(m.transferType)) unexpectedTransferType(m.transferType, 0, CellRole::Element);
        if (m.transferType == TransferType::DateTime && !m.calendar)
            fail("[copyDataframeToVelmo] Column " + quoted(m.columnName) + " holds dates, but index " +
                 quoted(m.identifierName) + " is not a calendar index");
    }
    for (int v : plan.valueColumns) {
        const ColumnMapping& m = plan.mappings[static_cast<std::size_t>(v)];
        if (m.handler->slicedDimension != static_cast<int64_t>(plan.indexColumns.size()))
            fail("[copyDataframeToVelmo] Identifier " + quoted(m.identifierName) + " has " +
                 std::to_string(m.handler->slicedDimension) + " index positions, but the table has " +
                 std::to_string(plan.indexColumns.size()) + " index columns");
        // A table without rows reads no cell: its columns' types do not matter.
        if (rows == 0) continue;
        switch (valueColumnFault(m)) {
        case ColumnFault::None:
            break;
        case ColumnFault::TransferType:
            unexpectedTransferType(m.transferType, 0, CellRole::Value);
        case ColumnFault::DatesOutsideCalendar:
            fail("[copyDataframeToVelmo] Column " + quoted(m.columnName) + " holds dates, but the range " +
                 lossyUtf8(messageName(m)) + " of identifier " + quoted(m.identifierName) + " is not a calendar");
        }
    }
}

}  // namespace

void copyDataframeToVelmo(VelmoAPI& api, const std::shared_ptr<arrow::Table>& table,
                          const std::vector<ColumnOptions>& options) {
    requireCurrentEngine(api.engine(), kOperation);
    auto arrowTable = std::make_shared<arrow4cxx::ArrowTable>();
    arrowTable->setTable(table);
    arrowTable->setSchema(table->schema());
    const std::vector<arrow4cxx::ColumnDescriptor> descriptors = arrowTable->getColumnDescriptors();
    int32_t rows = 0;
    try {
        rows = arrowTable->numberOfRows();
    } catch (const arrow4cxx::Exception& e) {
        fail(std::string("[copyDataframeToVelmo] ") + e.what());
    }

    Plan plan;
    std::vector<std::wstring> commonDomain;
    std::vector<int> valueColumns;
    createColumnMapping(api, options, commonDomain, plan.mappings, plan.indexColumns, valueColumns);
    assignTransferTypes(descriptors, plan.mappings);

    std::vector<const ColumnOptions*> recordOf;
    for (int v : valueColumns) {
        const ColumnMapping& m = plan.mappings[static_cast<std::size_t>(v)];
        const ColumnOptions* record = nullptr;
        for (const ColumnOptions& o : options)
            if (o.identifierName == m.identifierName) {
                record = &o;
                break;
            }
        if (record && record->validationType == Skip) plan.reportFailures = false;
        // Under "skip" a column that cannot be written is left out entirely: not emptied, not read.
        const bool unusable = m.columnTypeCode == 0 || valueColumnFault(m) != ColumnFault::None;
        if (unusable && record && record->validationType == Skip) continue;
        plan.valueColumns.push_back(v);
        recordOf.push_back(record);
    }
    checkPlan(plan, rows);

    EngineInterface& engine = currentEngine(kOperation);
    for (std::size_t k = 0; k < plan.valueColumns.size(); ++k) {
        if (recordOf[k] && recordOf[k]->update) continue;
        const ColumnMapping& m = plan.mappings[static_cast<std::size_t>(plan.valueColumns[k])];
        handle_error(engine, engine.VelmoIdentifierEmpty(m.handler->handle));
    }
    for (std::size_t i = 0; i < plan.mappings.size() && i < descriptors.size(); ++i)
        plan.mappings[i].readableColumn = arrowTable->getColumn(static_cast<int32_t>(i));

    const bool report = plan.reportFailures;
    int tuple[velmo_engine_codes::kMaxDimension] = {};  // always 32 positions, zero past the domain
    try {
        for (int32_t r = 0; r < rows; ++r) {
            bool skipped = false;
            for (std::size_t j = 0; j < plan.indexColumns.size(); ++j) {
                ColumnMapping& m = plan.mappings[static_cast<std::size_t>(plan.indexColumns[j])];
                tuple[j] = m.getElementFromRow(r, report);
                if (tuple[j] == 0) {
                    skipped = true;
                    break;
                }
            }
            if (skipped) continue;
            for (int v : plan.valueColumns) {
                ColumnMapping& m = plan.mappings[static_cast<std::size_t>(v)];
                ExchangeHandler& h = *m.handler;
                if (!m.getValueFromRow(r, h.record, report)) continue;
                if (h.slicedDimension == 0 && m.rangeHandler) flushBatch(*m.rangeHandler, report);
                if (!h.write(tuple, &h.record.value, false) && report)
                    fail("[copyDataframeToVelmo] Failed to assign value on row " + std::to_string(r) +
                         " to identifier " + quoted(m.identifierName));
                if (h.pendingTotal >= h.writeLimit) {
                    for (int j : plan.indexColumns) flushBatch(*plan.mappings[static_cast<std::size_t>(j)].handler, report);
                    if (m.rangeHandler) flushBatch(*m.rangeHandler, report);
                    flushBatch(h, report);
                }
            }
        }
        plan.flushAll();
    } catch (...) {
        plan.flushAllQuietly();
        throw;
    }
}

}  // namespace velmopy
