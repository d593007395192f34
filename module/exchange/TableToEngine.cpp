#include "TableToEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>

#include <arrow/array.h>
#include <arrow/table.h>

#include "ArrowTable.h"
#include "ElementResolver.h"
#include "EngineStatus.h"
#include "Refusal.h"
#include "TextConversions.h"
#include "Utf8Codec.h"

namespace velmopy {

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Integer;
using velmoifc_2_21::Storage::String;

constexpr const char* kOperation = "copyDataframeToVelmo";
constexpr const char* kValueOperation = "getValueFromRow";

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
void storePrinted(VelmoValueHolder& holder, const char* printed) {
    int n = 0;
    for (; printed[n] != 0 && n < holder.capacity - 1; ++n) holder.text[n] = static_cast<wchar_t>(printed[n]);
    holder.text[n] = 0;
    holder.value.stringValue = {n, holder.text};
}

std::string printedDouble(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

bool isElementColumnReadable(TransferType t) {
    return t == TransferType::String || t == TransferType::Integer || t == TransferType::DateTime;
}

[[noreturn]] void unexpectedValueTransferType(TransferType t, int64_t row) {
    refuse(kValueOperation, "Unexpected transfer-type ", static_cast<int>(t), " while reading value from row ", row);
}

}  // namespace

bool ValueCells::fitsInteger(double rounded, double cell, int64_t row) const {
    if (std::isfinite(rounded) && rounded >= -2147483648.0 && rounded <= 2147483647.0) return true;
    if (!report) return false;
    refuse(kValueOperation, "Value ", printedDouble(cell), " in row ", row, " does not fit the integer identifier ",
           quoted(m.identifierName));
}

int ValueCells::getValueFromRow(int64_t row, VelmoValueHolder& holder) {
    arrow4cxx::ReadableColumn& column = *m.readableColumn;
    auto storeInteger = [&](int64_t value) {
        std::memcpy(&holder.value, &value, sizeof value);  // sign-extended over the first 8 bytes
    };
    // A whole number (an integer cell, a time's seconds) by storage kind; 0 when it was dropped.
    auto storeWhole = [&](int64_t value) {
        if (holder.storage == Double) {
            holder.value.doubleValue = static_cast<double>(value);
        } else if (holder.storage == Integer) {
            if (value < INT32_MIN || value > INT32_MAX) {
                if (!report) return 0;
                refuse(kValueOperation, "Value ", value, " in row ", row, " does not fit the integer identifier ",
                       quoted(m.identifierName));
            }
            storeInteger(value);
        } else if (holder.storage == String) {
            char printed[32];
            std::snprintf(printed, sizeof printed, "%lld", static_cast<long long>(value));
            storePrinted(holder, printed);
        }
        return 1;
    };
    switch (m.transferType) {
    case TransferType::String: {
        const char* text = nullptr;
        const int32_t n = column.getString(row, &text);
        if (n <= 0) return 0;
        const std::string_view cell(text, static_cast<std::size_t>(n));
        auto refuseText = [&](int fault) {
            refuse(kValueOperation, "The text in row ", row, " of column ", quoted(m.columnName),
                   fault == kHoldsNul ? " contains a NUL character" : " is not UTF-8");
        };
        if (holder.storage == String) {
            // Whole, however long: a UTF-8 text has no more characters than bytes.
            holder.reserveText(static_cast<int>(cell.size()) + 1);
            const int stored = decodeUtf8(cell, holder.text, holder.capacity - 1);
            if (stored == kHoldsNul && !report) return 0;
            if (stored < 0) refuseText(stored);
            holder.value.stringValue = {stored, holder.text};
        } else if (holder.storage == Double || holder.storage == Integer) {
            // A number is the whole text: one holding a NUL is refused like such a text value.
            if (std::memchr(cell.data(), 0, cell.size())) {
                if (!report) return 0;
                refuseText(kHoldsNul);
            }
            // Decoded into the column's own buffer and parsed there: no text is made per cell.
            if (!tryFromUtf8(cell, scratch)) {
                if (!report) return 0;
                refuseText(kNotUtf8);
            }
            try {
                if (holder.storage == Double)
                    holder.value.doubleValue = parseWideDouble(scratch.c_str(), scratch.size());
                else
                    storeInteger(parseWideInt(scratch.c_str(), scratch.size()));
            } catch (const std::runtime_error& e) {
                if (!report) return 0;
                refuse(kValueOperation, "The text '", cell, "' in row ", row, " of column ", quoted(m.columnName),
                       " cannot be written to identifier ", quoted(m.identifierName), ": ", e.what());
            }
        }
        return n;
    }
    case TransferType::Integer: {
        int64_t value = 0;
        if (!column.getInt(row, &value)) return 0;
        if (!takesIntegerCell(m, value, row, report, kValueOperation, "Value")) return 0;
        return storeWhole(value);
    }
    case TransferType::Bool: {
        bool value = false;
        if (!column.getBool(row, &value)) return 0;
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
        if (!column.getDouble(row, &value)) return 0;
        if (holder.storage == Double) {
            holder.value.doubleValue = value;
        } else if (holder.storage == Integer) {
            // Halves away from zero, as llround does; the range is checked on the rounded value.
            const double rounded = std::round(value);
            if (!fitsInteger(rounded, value, row)) return 0;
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
        if (!column.getSeconds(row, &seconds)) return 0;
        return storeWhole(seconds);
    }
    default:
        if (report) unexpectedValueTransferType(m.transferType, row);
        return 0;
    }
}

namespace {

// After a failure: hand over what the writer still holds, keeping the first failure the one reported.
void flushQuietly(ExchangeHandler& h, bool report) noexcept {
    try {
        flushBatch(h, report);
    } catch (const std::exception&) {
        // The failure already on its way is the one to report.
    }
}

// The columns written and how: index columns with their element resolvers, value columns with
// their cell readers (those left out under "skip" are not here).
struct Plan {
    ColumnLayout layout;
    std::vector<std::unique_ptr<ElementResolver>> indexElements;  // per index column
    std::vector<int> valueColumns;
    std::vector<std::unique_ptr<ElementResolver>> valueElements;  // per value column; null unless element-valued
    std::vector<ValueCells> valueCells;                           // per value column
    bool reportFailures = true;

    ColumnMapping& mapping(int column) { return layout.mappings[static_cast<std::size_t>(column)]; }

    // Index writers, then per value column its range writer and its writer: elements reach their
    // sets before the values that use them.
    template <class F>
    void forEachWriterInFlushOrder(F f) {
        for (int j : layout.indexColumns) f(*mapping(j).handler);
        for (int v : valueColumns) {
            ColumnMapping& m = mapping(v);
            if (m.rangeHandler) f(*m.rangeHandler);
            f(*m.handler);
        }
    }
    void flushAllQuietly() noexcept {
        forEachWriterInFlushOrder([&](ExchangeHandler& h) { flushQuietly(h, reportFailures); });
    }
};

// What the first step read of the table: one tuple per row that gave every index position an
// element (provisional numbers included), and per value column its cells of those rows. Sized once
// for every row of the table and left uninitialised: a table of a million rows must not pay for
// zeroing what it writes anyway. A row list that is the identity (no row skipped, no cell missing)
// is not kept at all.
struct Staged {
    // Rows, by the position of each in an identity list that is written out at its first gap.
    struct RowList {
        std::vector<int32_t> rows;
        bool identity = true;
        void add(int32_t row, int32_t position) {
            if (identity && row == position) return;
            if (identity) {
                identity = false;
                rows.reserve(static_cast<std::size_t>(position) + 1);
                for (int32_t k = 0; k < position; ++k) rows.push_back(k);
            }
            rows.push_back(row);
        }
        int32_t operator[](std::size_t position) const {
            return identity ? static_cast<int32_t>(position) : rows[position];
        }
    };

    std::size_t positions = 0;
    std::unique_ptr<int[]> tuples;  // `positions` elements per staged row
    std::size_t count = 0;          // rows staged
    RowList tableRows;              // the table row of each staged row
    bool dropped = false;           // a row lost an element that could not be made (under "skip")
    struct Column {
        RowList at;                                   // the staged row of each cell
        std::size_t cells = 0;                        // cells staged
        std::unique_ptr<VelmoValueRecord[]> values;   // numbers as the identifier stores them
        std::vector<int> elements;                    // element-valued identifiers: the cells' elements
        std::vector<int32_t> rows;                    // text identifiers: the table row, read again when written
    };
    std::vector<Column> columns;  // per value column

    const int* tuple(std::size_t row) const { return tuples.get() + row * positions; }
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

// The checks that need only the table and the mapping; they run before anything is read.
void checkPlan(Plan& plan, const arrow::Schema& schema, int32_t rows) {
    const auto typeOf = [&](const ColumnMapping& m) {
        const auto k = static_cast<int>(&m - plan.layout.mappings.data());
        return k < schema.num_fields() ? schema.field(k)->type()->ToString() : std::string("missing");
    };
    // Two columns of one name, or two columns for one identifier (an index position among them),
    // would each write over the other.
    for (std::size_t a = 0; a < plan.layout.mappings.size(); ++a)
        for (std::size_t b = 0; b < a; ++b) {
            const ColumnMapping& first = plan.layout.mappings[b];
            const ColumnMapping& second = plan.layout.mappings[a];
            if (first.columnName == second.columnName)
                refuse(kOperation, "The table has two columns named ", quoted(first.columnName));
            if (first.identifierName == second.identifierName)
                refuse(kOperation, "Columns ", quoted(first.columnName), " and ", quoted(second.columnName),
                       " both stand for identifier ", quoted(first.identifierName));
        }
    for (int j : plan.layout.indexColumns) {
        const ColumnMapping& m = plan.mapping(j);
        if (!isElementColumnReadable(m.transferType))
            refuse(kOperation, "Index column ", quoted(m.columnName), " of type ", typeOf(m), " cannot name elements");
        if (m.transferType == TransferType::DateTime && !m.calendar)
            refuse(kOperation, "Column ", quoted(m.columnName), " holds dates, but index ", quoted(m.identifierName),
                   " is not a calendar index");
    }
    const auto positions = static_cast<int64_t>(plan.layout.indexColumns.size());
    for (int v : plan.valueColumns) {
        const ColumnMapping& m = plan.mapping(v);
        if (m.handler->slicedDimension != positions)
            refuse(kOperation, "Identifier ", quoted(m.identifierName), " has ", m.handler->slicedDimension,
                   " index positions, but the table has ", positions, " index columns");
        // A table without rows reads no cell: its columns' types do not matter.
        if (rows == 0) continue;
        switch (valueColumnFault(m)) {
        case ColumnFault::None:
            break;
        case ColumnFault::TransferType:
            refuse(kOperation, "Column ", quoted(m.columnName), " of type ", typeOf(m),
                   m.elementValued ? " cannot name elements of identifier " : " cannot be written to identifier ",
                   quoted(m.identifierName));
        case ColumnFault::DatesOutsideCalendar:
            refuse(kOperation, "Column ", quoted(m.columnName), " holds dates, but the range ", messageName(m),
                   " of identifier ", quoted(m.identifierName), " is not a calendar");
        }
    }
}

// The first step for one row, cell by cell: its tuple and its value cells staged, or the row
// left out when an index cell gives no element.
void stageRow(Plan& plan, Staged& staged, int32_t r) {
    int* tuple = staged.tuples.get() + staged.count * staged.positions;
    for (std::size_t j = 0; j < staged.positions; ++j) {
        tuple[j] = plan.indexElements[j]->getElementFromRow(r);
        if (tuple[j] == 0) return;
    }
    const auto at = static_cast<int32_t>(staged.count++);
    staged.tableRows.add(r, at);
    for (std::size_t k = 0; k < plan.valueColumns.size(); ++k) {
        Staged::Column& column = staged.columns[k];
        if (plan.valueElements[k]) {
            const int element = plan.valueElements[k]->getElementFromRow(r, ElementResolver::Cell::Value);
            if (element == 0) continue;
            column.elements.push_back(element);
        } else {
            VelmoValueHolder& holder = plan.mapping(plan.valueColumns[k]).handler->record;
            if (!plan.valueCells[k].getValueFromRow(r, holder)) continue;
            if (column.values)
                column.values[column.cells] = holder.value;
            else
                column.rows.push_back(r);
        }
        column.at.add(at, static_cast<int32_t>(column.cells++));
    }
}

// The raw cells of a table column as the batch path reads them; None: the column needs the
// per-row path for every cell.
enum class RawCells {
    None, Text, LargeText, Int32, Int64, Timestamp, Double, Float, Int8, Int16, UInt8, UInt16, UInt32
};

// Value cells of one chunk as the identifier stores them, `present` 0 for a null cell: the number
// done before the first cell that needs the per-row path (one outside an integer identifier's
// range, which that path refuses or drops naming the row).
template <class ArrayType>
int knownValues(const arrow::Array& array, int64_t at, int count, bool integerStorage, VelmoValueRecord* out,
                uint8_t* present) {
    using Cell = typename ArrayType::value_type;
    const auto& chunk = static_cast<const ArrayType&>(array);
    const Cell* cells = chunk.raw_values() + at;
    const bool nulls = chunk.null_count() != 0;
    int i = 0;
    if (!integerStorage) {
        for (; i < count; ++i) {
            present[i] = !nulls || chunk.IsValid(at + i);
            out[i].doubleValue = static_cast<double>(cells[i]);
        }
        return i;
    }
    for (; i < count; ++i) {
        present[i] = !nulls || chunk.IsValid(at + i);
        int64_t whole;
        if constexpr (std::is_floating_point_v<Cell>) {
            // Halves away from zero, the range checked on the rounded value, as the per-row path does.
            const double rounded = std::round(static_cast<double>(cells[i]));
            if (!(rounded >= -2147483648.0 && rounded <= 2147483647.0)) {
                if (present[i]) break;
                continue;
            }
            whole = static_cast<int64_t>(rounded);
        } else {
            whole = static_cast<int64_t>(cells[i]);
            if (whole < INT32_MIN || whole > INT32_MAX) {
                if (present[i]) break;
                continue;
            }
        }
        std::memcpy(&out[i], &whole, sizeof whole);  // sign-extended over the first 8 bytes
    }
    return i;
}

// The first step in blocks of at most TransferBuffer::kRows rows within one chunk of every column:
// per column one loop over the block's raw cells, then the block's rows staged in one pass. A cell
// the loops cannot settle (a name not seen yet, an unreadable cell, a number out of range) ends
// them; that row goes through stageRow, which refuses or drops exactly as row by row, and the
// loops go on after it. Rows are thus staged, and faults met, in table order.
class BlockStager {
public:
    static constexpr int kBlock = TransferBuffer::kRows;

    // Every index and value column has raw cells the loops read.
    static bool fits(const Plan& plan, const arrow::Table& table, int32_t rows) {
        if (rows == 0 || plan.layout.indexColumns.empty()) return false;
        for (int j : plan.layout.indexColumns)
            if (rawCells(plan, table, j, true) == RawCells::None) return false;
        for (std::size_t k = 0; k < plan.valueColumns.size(); ++k)
            if (plan.valueElements[k] || rawCells(plan, table, plan.valueColumns[k], false) == RawCells::None)
                return false;
        return true;
    }

    // Blocks of `rows` rows at most: a table of a few rows takes no room for 1024.
    BlockStager(Plan& plan, Staged& staged, const arrow::Table& table, int32_t rows)
        : plan_(plan), staged_(staged), block_(static_cast<std::size_t>(std::min(rows, kBlock))) {
        for (int j : plan.layout.indexColumns) columns_.push_back(columnOf(table, j, true));
        for (int v : plan.valueColumns) columns_.push_back(columnOf(table, v, false));
        const std::size_t n = columns_.size();
        elements_.resize(staged.positions * block_);
        values_.resize((n - staged.positions) * block_);
        present_.resize((n - staged.positions) * block_);
        done_.resize(n);
    }

    void stage(int32_t rows) {
        for (int64_t first = 0; first < rows;) {
            int64_t end = std::min<int64_t>(rows, first + static_cast<int64_t>(block_));
            for (Column& c : columns_) {
                c.seek(first);
                end = std::min(end, c.chunkEnd);
            }
            stageBlock(first, end);
            first = end;
        }
    }

private:
    struct Column {
        RawCells kind = RawCells::None;
        int64_t divisor = 1;  // timestamps: units per second
        const arrow::ChunkedArray* cells = nullptr;
        int chunk = -1;
        int64_t chunkStart = 0;
        int64_t chunkEnd = 0;
        // Forward to the chunk holding `row`, over empty chunks.
        void seek(int64_t row) {
            while (row >= chunkEnd) {
                ++chunk;
                chunkStart = chunkEnd;
                chunkEnd += cells->chunk(chunk)->length();
            }
        }
        const arrow::Array& array() const { return *cells->chunk(chunk); }
    };

    // A column shorter than the table (one not validated) is left to the per-row path.
    static RawCells rawCells(const Plan& plan, const arrow::Table& table, int column, bool index) {
        if (column >= table.num_columns() || table.column(column)->length() < table.num_rows())
            return RawCells::None;
        const ColumnMapping& m = plan.layout.mappings[static_cast<std::size_t>(column)];
        const arrow::Type::type type = table.column(column)->type()->id();
        if (index) {
            switch (type) {
            case arrow::Type::STRING: return RawCells::Text;
            case arrow::Type::LARGE_STRING: return RawCells::LargeText;
            case arrow::Type::INT32: return RawCells::Int32;
            case arrow::Type::INT64: return RawCells::Int64;
            case arrow::Type::TIMESTAMP:
                return m.transferType == TransferType::DateTime ? RawCells::Timestamp : RawCells::None;
            default: return RawCells::None;
            }
        }
        if (m.handler->storage != Double && m.handler->storage != Integer) return RawCells::None;
        switch (type) {
        case arrow::Type::DOUBLE: return RawCells::Double;
        case arrow::Type::FLOAT: return RawCells::Float;
        case arrow::Type::INT8: return RawCells::Int8;
        case arrow::Type::INT16: return RawCells::Int16;
        case arrow::Type::INT32: return RawCells::Int32;
        case arrow::Type::INT64: return RawCells::Int64;
        case arrow::Type::UINT8: return RawCells::UInt8;
        case arrow::Type::UINT16: return RawCells::UInt16;
        case arrow::Type::UINT32: return RawCells::UInt32;
        default: return RawCells::None;
        }
    }

    Column columnOf(const arrow::Table& table, int column, bool index) const {
        Column c;
        c.kind = rawCells(plan_, table, column, index);
        c.cells = table.column(column).get();
        if (c.kind == RawCells::Timestamp) {
            static constexpr int64_t kDivisors[] = {1, 1000, 1000000, 1000000000};
            const auto unit = static_cast<int>(static_cast<const arrow::TimestampType&>(*c.cells->type()).unit());
            c.divisor = unit >= 0 && unit < 4 ? kDivisors[unit] : 1;
        }
        return c;
    }

    // Cells of column c from `row` to `end` settled by its loop: the count done.
    int scan(std::size_t c, int64_t row, int64_t end, int64_t blockFirst) {
        Column& column = columns_[c];
        const arrow::Array& array = column.array();
        const int64_t at = row - column.chunkStart;
        const int count = static_cast<int>(end - row);
        const auto slot = static_cast<std::size_t>(row - blockFirst);
        if (c < staged_.positions) {
            ElementResolver& resolver = *plan_.indexElements[c];
            int* out = elements_.data() + c * block_ + slot;
            switch (column.kind) {
            case RawCells::Text:
                return resolver.knownTextElements(static_cast<const arrow::StringArray&>(array), at, count, out);
            case RawCells::LargeText:
                return resolver.knownTextElements(static_cast<const arrow::LargeStringArray&>(array), at, count, out);
            case RawCells::Int32:
                return resolver.knownIntegerElements(static_cast<const arrow::Int32Array&>(array), at, count, out);
            case RawCells::Int64:
                return resolver.knownIntegerElements(static_cast<const arrow::Int64Array&>(array), at, count, out);
            case RawCells::Timestamp:
                return resolver.knownDateElements(static_cast<const arrow::TimestampArray&>(array), at, count,
                                                  column.divisor, out);
            default:
                return 0;
            }
        }
        const std::size_t k = c - staged_.positions;
        const bool integer = plan_.mapping(plan_.valueColumns[k]).handler->storage == Integer;
        VelmoValueRecord* out = values_.data() + k * block_ + slot;
        uint8_t* present = present_.data() + k * block_ + slot;
        switch (column.kind) {
        case RawCells::Double: return knownValues<arrow::DoubleArray>(array, at, count, integer, out, present);
        case RawCells::Float: return knownValues<arrow::FloatArray>(array, at, count, integer, out, present);
        case RawCells::Int8: return knownValues<arrow::Int8Array>(array, at, count, integer, out, present);
        case RawCells::Int16: return knownValues<arrow::Int16Array>(array, at, count, integer, out, present);
        case RawCells::Int32: return knownValues<arrow::Int32Array>(array, at, count, integer, out, present);
        case RawCells::Int64: return knownValues<arrow::Int64Array>(array, at, count, integer, out, present);
        case RawCells::UInt8: return knownValues<arrow::UInt8Array>(array, at, count, integer, out, present);
        case RawCells::UInt16: return knownValues<arrow::UInt16Array>(array, at, count, integer, out, present);
        case RawCells::UInt32: return knownValues<arrow::UInt32Array>(array, at, count, integer, out, present);
        default: return 0;
        }
    }

    void stageBlock(int64_t first, int64_t end) {
        // done_[c]: the row up to which column c's loop settled the block (a column's results stay
        // valid past a row that went through stageRow).
        std::fill(done_.begin(), done_.end(), first);
        for (int64_t row = first; row < end;) {
            int64_t settled = end;
            for (std::size_t c = 0; c < columns_.size(); ++c) {
                if (done_[c] <= row) done_[c] = row + scan(c, row, end, first);
                settled = std::min(settled, done_[c]);
            }
            commit(first, row, settled);
            if (settled == end) break;
            stageRow(plan_, staged_, static_cast<int32_t>(settled));
            row = settled + 1;
        }
    }

    // Rows [row, end) of the block that starts at `first`, staged from the loops' results.
    void commit(int64_t first, int64_t row, int64_t end) {
        if (row < end && commitWhole(first, row, end)) return;
        const std::size_t positions = staged_.positions;
        const std::size_t values = columns_.size() - positions;
        for (; row < end; ++row) {
            const auto slot = static_cast<std::size_t>(row - first);
            int* tuple = staged_.tuples.get() + staged_.count * positions;
            bool kept = true;
            for (std::size_t j = 0; j < positions && kept; ++j) {
                tuple[j] = elements_[j * block_ + slot];
                kept = tuple[j] != 0;
            }
            if (!kept) continue;
            const auto at = static_cast<int32_t>(staged_.count++);
            staged_.tableRows.add(static_cast<int32_t>(row), at);
            for (std::size_t k = 0; k < values; ++k) {
                if (!present_[k * block_ + slot]) continue;
                Staged::Column& column = staged_.columns[k];
                column.values[column.cells] = values_[k * block_ + slot];
                column.at.add(at, static_cast<int32_t>(column.cells++));
            }
        }
    }

    // The common case in bulk: every row kept and every cell present, so far as the first step
    // has gone, in a table with no row or cell left out: the row lists stay identities. False
    // (nothing staged) otherwise.
    bool commitWhole(int64_t first, int64_t row, int64_t end) {
        const std::size_t positions = staged_.positions;
        const std::size_t values = columns_.size() - positions;
        const auto slot = static_cast<std::size_t>(row - first);
        const auto n = static_cast<std::size_t>(end - row);
        if (!staged_.tableRows.identity || staged_.count != static_cast<std::size_t>(row)) return false;
        for (std::size_t j = 0; j < positions; ++j) {
            const int* elements = elements_.data() + j * block_ + slot;
            bool zero = false;
            for (std::size_t i = 0; i < n; ++i) zero |= elements[i] == 0;
            if (zero) return false;
        }
        for (std::size_t k = 0; k < values; ++k) {
            const Staged::Column& column = staged_.columns[k];
            if (!column.at.identity || column.cells != staged_.count) return false;
            const uint8_t* present = present_.data() + k * block_ + slot;
            bool missing = false;
            for (std::size_t i = 0; i < n; ++i) missing |= present[i] == 0;
            if (missing) return false;
        }
        int* tuples = staged_.tuples.get() + staged_.count * positions;
        for (std::size_t j = 0; j < positions; ++j) {
            const int* elements = elements_.data() + j * block_ + slot;
            for (std::size_t i = 0; i < n; ++i) tuples[i * positions + j] = elements[i];
        }
        for (std::size_t k = 0; k < values; ++k) {
            Staged::Column& column = staged_.columns[k];
            std::memcpy(column.values.get() + column.cells, values_.data() + k * block_ + slot,
                        n * sizeof(VelmoValueRecord));
            column.cells += n;
        }
        staged_.count += n;
        return true;
    }

    Plan& plan_;
    Staged& staged_;
    std::size_t block_;
    std::vector<Column> columns_;  // the index columns, then the value columns
    std::vector<int> elements_;    // per index column a block of elements
    std::vector<VelmoValueRecord> values_;  // per value column a block of values
    std::vector<uint8_t> present_;          // per value column a block of "not null"
    std::vector<int64_t> done_;
};

// The staged cells of value column k into its identifier, in batches.
void writeColumn(Plan& plan, const Staged& staged, std::size_t k) {
    const bool report = plan.reportFailures;
    ExchangeHandler& h = *plan.mapping(plan.valueColumns[k]).handler;
    const Staged::Column& column = staged.columns[k];
    VelmoValueHolder& holder = h.record;
    // Numbers in every staged row, and no row dropped: the staged rows are the engine's batches.
    if (column.values && column.at.identity && column.cells == staged.count && !staged.dropped &&
        staged.positions > 0) {
        constexpr std::size_t kBatch = TransferBuffer::kRows;
        for (std::size_t start = 0; start < column.cells; start += kBatch) {
            const auto count = static_cast<int>(std::min(kBatch, column.cells - start));
            if (!h.assignRows(staged.tuple(start), column.values.get() + start, count, !report) && report)
                refuse(kOperation, "Failed to assign values to identifier ", quoted(h.name()), ": ", engineFailure(h));
        }
        return;
    }
    for (std::size_t i = 0; i < column.cells; ++i) {
        const int* cells = staged.tuple(static_cast<std::size_t>(column.at[i]));
        if (staged.dropped && std::find(cells, cells + staged.positions, 0) != cells + staged.positions) continue;
        const VelmoValueRecord* value = nullptr;
        if (plan.valueElements[k]) {
            const int element = plan.valueElements[k]->finalElement(column.elements[i]);
            if (element == 0) continue;
            // Element numbers travel as the identifier stores numbers.
            if (holder.storage == Double) {
                holder.value.doubleValue = element;
            } else {
                const int64_t wide = element;
                std::memcpy(&holder.value, &wide, sizeof wide);
            }
            value = &holder.value;
        } else if (!column.values) {
            plan.valueCells[k].getValueFromRow(column.rows[i], holder);
            value = &holder.value;
        } else {
            value = &column.values[i];
        }
        if (!h.write(cells, value, false) && report)
            refuse(kOperation, "Failed to assign value on row ", staged.tableRows[static_cast<std::size_t>(column.at[i])],
                   " to identifier ", quoted(h.identifierName));
        if (h.pendingTotal >= h.writeLimit) flushBatch(h, report);
    }
    flushBatch(h, report);
}

}  // namespace

void copyDataframeToVelmo(Connection& connection, ExchangeHandlers& handlers, const std::shared_ptr<arrow::Table>& table,
                          const std::vector<ColumnOptions>& options, const char* operation,
                          const std::vector<std::wstring>* commonDomain) {
    requireCurrentEngine(connection.engine(), operation);
    arrow4cxx::ArrowTable arrowTable;
    arrowTable.setTable(table);
    arrowTable.setSchema(table->schema());
    const std::vector<arrow4cxx::ColumnDescriptor> descriptors = arrowTable.getColumnDescriptors();
    int32_t rows = 0;
    try {
        rows = arrowTable.numberOfRows();
    } catch (const arrow4cxx::Exception& e) {
        refuse(kOperation, e.what());
    }

    Plan plan;
    plan.layout = createColumnMapping(connection, handlers, options, commonDomain);
    assignTransferTypes(descriptors, plan.layout.mappings);
    for (int v : plan.layout.valueColumns) {
        const ColumnMapping& m = plan.mapping(v);
        const bool skip = m.settings.validationType == ValidationMode::Skip;
        if (skip) plan.reportFailures = false;
        // Under "skip" a column that cannot be written is left out entirely: not emptied, not read.
        const bool unusable = m.columnTypeCode == 0 || valueColumnFault(m) != ColumnFault::None;
        if (unusable && skip) continue;
        plan.valueColumns.push_back(v);
    }
    checkPlan(plan, *table->schema(), rows);

    for (std::size_t i = 0; i < plan.layout.mappings.size() && i < descriptors.size(); ++i)
        plan.layout.mappings[i].readableColumn = arrowTable.getColumn(static_cast<int32_t>(i));

    const bool report = plan.reportFailures;
    for (int j : plan.layout.indexColumns)
        plan.indexElements.push_back(std::make_unique<ElementResolver>(plan.mapping(j), report));
    plan.valueCells.reserve(plan.valueColumns.size());
    for (int v : plan.valueColumns) {
        ColumnMapping& m = plan.mapping(v);
        plan.valueElements.push_back(m.elementValued ? std::make_unique<ElementResolver>(m, report) : nullptr);
        plan.valueCells.emplace_back(m, report);
    }

    // First step: every cell is read, converted and its element looked up; anything refused
    // raises here, before a set or an identifier is touched.
    Staged staged;
    staged.positions = plan.layout.indexColumns.size();
    staged.tuples.reset(new int[static_cast<std::size_t>(rows) * staged.positions + 1]);
    staged.columns.resize(plan.valueColumns.size());
    for (std::size_t k = 0; k < plan.valueColumns.size(); ++k)
        if (!plan.valueElements[k] && plan.mapping(plan.valueColumns[k]).handler->storage != String)
            staged.columns[k].values.reset(new VelmoValueRecord[static_cast<std::size_t>(rows)]);
    if (BlockStager::fits(plan, *table, rows)) {
        BlockStager(plan, staged, *table, rows).stage(rows);
    } else {
        for (int32_t r = 0; r < rows; ++r) stageRow(plan, staged, r);
    }

    // Second step: the new elements, then the emptying, then the values.
    try {
        for (auto& resolver : plan.indexElements) resolver->createPending();
        for (auto& resolver : plan.valueElements)
            if (resolver) resolver->createPending();
        for (int j : plan.layout.indexColumns) flushBatch(*plan.mapping(j).handler, report);
        for (int v : plan.valueColumns)
            if (ColumnMapping& m = plan.mapping(v); m.rangeHandler) flushBatch(*m.rangeHandler, report);
        // Provisional numbers become the created elements; a row whose element could not be made
        // is dropped (only under "skip").
        for (std::size_t j = 0; j < staged.positions; ++j) {
            const ElementResolver& resolver = *plan.indexElements[j];
            if (!resolver.hasPending()) continue;
            for (std::size_t i = j; i < staged.count * staged.positions; i += staged.positions) {
                int& element = staged.tuples[i];
                element = resolver.finalElement(element);
                staged.dropped = staged.dropped || element == 0;
            }
        }

        EngineInterface& engine = currentEngine(kOperation);
        for (int v : plan.valueColumns) {
            const ColumnMapping& m = plan.mapping(v);
            if (!m.settings.update && engine.VelmoIdentifierEmpty(m.handler->handle) != 1) {
                // The engine's code stays the exception's; the text says what was refused.
                const EngineError error = readLastError(engine, velmo_engine_codes::kErrorMessageCapacity);
                if (error.status != 1) throwEngineError(error);
                throw VelmoException(error.code, message("[", kOperation, "] Failed to empty identifier ",
                                                         quoted(m.identifierName), ": ", error.text, " (error ",
                                                         error.code, ")"));
            }
        }

        // A refused hand-over cannot be undone, but it stops no other identifier, which was emptied
        // already: every column is written, and the first refusal raised after them.
        std::exception_ptr firstFailure;
        for (std::size_t k = 0; k < plan.valueColumns.size(); ++k) {
            try {
                writeColumn(plan, staged, k);
            } catch (const VelmoException&) {
                if (!firstFailure) firstFailure = std::current_exception();
                flushQuietly(*plan.mapping(plan.valueColumns[k]).handler, report);
            }
        }
        if (firstFailure) std::rethrow_exception(firstFailure);
    } catch (...) {
        plan.flushAllQuietly();
        throw;
    }
}

}  // namespace velmopy
