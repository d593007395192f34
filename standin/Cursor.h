#pragma once
// A reader's position over an identifier's values (or a set's members) and the row delivery from
// it: the snapshot is taken by the first read after creation or reset, and each read then costs
// only the rows it delivers.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "Model.h"
#include "Records.h"
#include "ValueTable.h"

namespace standin {

struct Cursor {
    bool started = false;
    ValueTable::Order order;   // parameters: row order (null: rows are in order)
    std::vector<int> members;  // sets: the members when the snapshot was taken
    std::size_t position = 0;
    std::size_t end = 0;
    std::uint64_t layout = 0;  // parameters: the table's layout when the snapshot was taken

    // Hands out up to `want` rows of `id` (a data identifier of `m`); 0 when none is left.
    int deliver(Model& m, Identifier& id, int want, int* tuples, ValueRecord* values);
};

// The message of a read that found no row left.
std::wstring endOfDataMessage(const Identifier& id);

}  // namespace standin
