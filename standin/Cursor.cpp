/*
 * Delivers an identifier's rows batch by batch from a snapshot the cursor takes on its first read.
 * For a set the snapshot is the member list; for a parameter it is the row order, the row count
 * and the layout stamp. Reads then move position toward end, and a later layout change ends the
 * walk instead of returning renumbered rows.
 */
#include "Cursor.h"

#include <algorithm>
#include <cstring>

namespace standin {

int Cursor::deliver(Model& m, Identifier& id, int want, int* tuples, ValueRecord* values) {
    const bool isSet = id.kind == IdentifierKind::Set;
    if (!started) {
        started = true;
        position = 0;
        if (isSet) {
            members = m.sets[static_cast<std::size_t>(id.set)].members;
            end = members.size();
        } else {
            order = id.values.order();
            end = id.values.rows();
            layout = id.values.layout();
        }
    }
    // Rows renumbered since the snapshot (emptied or filtered): nothing left to deliver.
    if (!isSet && layout != id.values.layout()) position = end;
    const auto n = static_cast<int>(std::min<std::size_t>(static_cast<std::size_t>(want), end - position));
    const int dim = m.dimension(id);
    if (isSet) {
        for (int k = 0; k < n; ++k) {
            tuples[k] = members[position + static_cast<std::size_t>(k)];
            // A set delivers membership only: the record is zeroed over a double's width and its
            // integer set to 1.
            std::memset(&values[k], 0, sizeof(double));
            values[k].intValue = 1;
        }
    } else if (!order) {
        const auto first = static_cast<std::uint32_t>(position);
        // Without an order the rows lie in sequence, so n rows' keys copy as one block of n * dim
        // ints. For example, 3 rows of a 2-dimensional parameter copy 6 ints.
        if (dim > 0 && n > 0) std::memcpy(tuples, id.values.key(first), sizeof(int) * static_cast<std::size_t>(n) * dim);
        if (id.storage == Storage::Double)
            for (int k = 0; k < n; ++k) values[k].doubleValue = id.values.cell(first + static_cast<std::uint32_t>(k)).number;
        else
            for (int k = 0; k < n; ++k) m.writeValue(id, first + static_cast<std::uint32_t>(k), values[k]);
    } else {
        for (int k = 0; k < n; ++k) {
            // With an order, row k of the batch is the table row order[position + k], and its key
            // is copied on its own.
            const std::uint32_t row = (*order)[position + static_cast<std::size_t>(k)];
            std::copy_n(id.values.key(row), dim, tuples + static_cast<std::size_t>(k) * dim);
            m.writeValue(id, row, values[k]);
        }
    }
    position += static_cast<std::size_t>(n);
    return n;
}

std::wstring endOfDataMessage(const Identifier& id) { return L"no more values of " + inQuotes(id.name); }

}  // namespace standin
