#pragma once
// The values of one identifier: rows of (tuple, value), found through an open-addressing hash of
// the packed tuple. Rows are appended and never move until the table is cleared or filtered, so a
// reader's snapshot is a list of row numbers (or none at all while rows were appended in
// ascending tuple order, the common case of loading sorted data). Texts live in one pool per
// table, so no row allocates.

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace standin {

class ValueTable {
public:
    union Cell {
        double number;
        int integer;  // integers and element numbers
    };
    using Order = std::shared_ptr<const std::vector<std::uint32_t>>;

    ValueTable() = default;
    ValueTable(int dimension, bool texts) : dim_(dimension), texts_(texts) {}

    int dimension() const { return dim_; }
    std::uint32_t rows() const { return static_cast<std::uint32_t>(cells_.size()); }
    const int* key(std::uint32_t row) const { return keys_.data() + static_cast<std::size_t>(row) * dim_; }
    // The row of the tuple, or -1.
    std::int64_t find(const int* tuple) const;
    // The row of the tuple, appended when missing.
    std::uint32_t insert(const int* tuple);
    Cell& cell(std::uint32_t row) { return cells_[row]; }
    const Cell& cell(std::uint32_t row) const { return cells_[row]; }
    std::wstring_view text(std::uint32_t row) const {
        const TextSlot& slot = textSlots_[row];
        return {textPool_.data() + slot.offset, slot.length};
    }
    void setText(std::uint32_t row, std::wstring_view text);

    void clear();
    void reserve(std::size_t rows);
    // Keeps the rows for which keep(row) is true, in their order.
    template <class Keep>
    void retain(Keep&& keep);

    // Row numbers in ascending tuple order (signed, first position first); null while the rows
    // themselves are in that order. Computed once per change and shared by every reader.
    Order order();
    // Changes whenever row numbers change meaning (clear, retain): snapshots taken before are void.
    std::uint64_t layout() const { return layout_; }

private:
    std::uint64_t hash(const int* tuple) const;
    bool equal(const int* a, const int* b) const;
    bool less(const int* a, const int* b) const;
    void rehash(std::size_t slotCount);
    bool radixOrder(std::vector<std::uint32_t>& sorted) const;

    int dim_ = 0;
    bool texts_ = false;
    std::vector<int> keys_;               // dim_ ints per row
    std::vector<Cell> cells_;
    struct TextSlot {
        std::size_t offset;      // into textPool_
        std::uint32_t length;
        std::uint32_t capacity;  // a longer text moves to the end of the pool
    };
    std::vector<TextSlot> textSlots_;  // string identifiers only
    std::vector<wchar_t> textPool_;
    std::vector<std::uint32_t> slots_;     // row + 1, 0 = empty; at most half full
    bool ascending_ = true;               // rows appended in ascending tuple order
    Order order_;
    std::uint64_t layout_ = 0;
};

template <class Keep>
void ValueTable::retain(Keep&& keep) {
    std::vector<wchar_t> pool;  // kept texts only, packed
    std::uint32_t kept = 0;
    for (std::uint32_t row = 0; row < rows(); ++row) {
        if (!keep(row)) continue;
        if (kept != row) {
            std::copy(key(row), key(row) + dim_, keys_.begin() + static_cast<std::ptrdiff_t>(kept) * dim_);
            cells_[kept] = cells_[row];
        }
        if (texts_) {
            const std::wstring_view t = text(row);
            textSlots_[kept] = TextSlot{pool.size(), static_cast<std::uint32_t>(t.size()), static_cast<std::uint32_t>(t.size())};
            pool.insert(pool.end(), t.begin(), t.end());
        }
        ++kept;
    }
    keys_.resize(static_cast<std::size_t>(kept) * dim_);
    cells_.resize(kept);
    if (texts_) {
        textSlots_.resize(kept);
        textPool_.swap(pool);
    }
    rehash(slots_.size());
    order_.reset();  // filtering keeps the relative order, so `ascending_` stands
    if (kept < 2) ascending_ = true;  // and a row or none is in order (the sort needs a row)
    ++layout_;
}

}  // namespace standin
