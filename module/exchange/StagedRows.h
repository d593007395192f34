#pragma once
// Table to engine, the first step: every cell of the table read, converted and its element looked
// up, and what will be written staged. Anything refused raises here, before a set or an identifier
// is touched; what the second step writes is what this step read and checked.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include <arrow/type_fwd.h>

#include "ColumnMapping.h"
#include "ElementResolver.h"
#include "ValueCells.h"

namespace velmopy {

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
        std::vector<std::string_view> texts;          // text identifiers: the cells' checked UTF-8 (ValueCells)
    };
    std::vector<Column> columns;  // per value column

    const int* tuple(std::size_t row) const { return tuples.get() + row * positions; }
};

// Stages every row of `table` (`rows` rows, which its columns hold) by `plan`.
void stageRows(Plan& plan, Staged& staged, const arrow::Table& table, int32_t rows);

}  // namespace velmopy
