#include "StagedRows.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <arrow/array.h>
#include <arrow/table.h>

namespace velmopy {

namespace {

using velmoifc_2_21::Storage::Double;
using velmoifc_2_21::Storage::Integer;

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
            const int element = plan.valueElements[k]->getElementFromRow(r);
            if (element == 0) continue;
            column.elements.push_back(element);
        } else {
            if (column.values) {
                VelmoValueHolder& holder = plan.mapping(plan.valueColumns[k]).handler->record;
                if (!plan.valueCells[k].getValueFromRow(r, holder)) continue;
                column.values[column.cells] = holder.value;
            } else {
                std::string_view text;
                if (!plan.valueCells[k].getTextFromRow(r, text)) continue;
                column.texts.push_back(text);
            }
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

    // The table's columns are as long as the table: one that is not was refused before.
    static RawCells rawCells(const Plan& plan, const arrow::Table& table, int column, bool index) {
        if (column >= table.num_columns()) return RawCells::None;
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

}  // namespace

void stageRows(Plan& plan, Staged& staged, const arrow::Table& table, int32_t rows) {
    staged.positions = plan.layout.indexColumns.size();
    staged.tuples.reset(new int[static_cast<std::size_t>(rows) * staged.positions + 1]);
    staged.columns.resize(plan.valueColumns.size());
    for (std::size_t k = 0; k < plan.valueColumns.size(); ++k)
        if (!plan.valueElements[k] && plan.mapping(plan.valueColumns[k]).handler->storage != velmoifc_2_21::Storage::String)
            staged.columns[k].values.reset(new VelmoValueRecord[static_cast<std::size_t>(rows)]);
    if (BlockStager::fits(plan, table, rows)) {
        BlockStager(plan, staged, table, rows).stage(rows);
    } else {
        for (int32_t r = 0; r < rows; ++r) stageRow(plan, staged, r);
    }
}

}  // namespace velmopy
