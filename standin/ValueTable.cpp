#include "ValueTable.h"

#include <algorithm>
#include <cstring>
#include <numeric>

namespace standin {

std::uint64_t ValueTable::hash(const int* tuple) const {
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < dim_; ++i) {
        h = (h ^ static_cast<std::uint32_t>(tuple[i])) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

bool ValueTable::equal(const int* a, const int* b) const {
    return dim_ == 0 || std::memcmp(a, b, sizeof(int) * static_cast<std::size_t>(dim_)) == 0;
}

bool ValueTable::less(const int* a, const int* b) const {
    return std::lexicographical_compare(a, a + dim_, b, b + dim_);
}

void ValueTable::rehash(std::size_t slotCount) {
    // A power of two (the mask) holding every row at most half full.
    std::size_t size = 16;
    while (size < slotCount || size < 2 * (cells_.size() + 1)) size *= 2;
    slotCount = size;
    slots_.assign(slotCount, 0);
    const std::size_t mask = slotCount - 1;
    for (std::uint32_t row = 0; row < rows(); ++row) {
        std::size_t i = hash(key(row)) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = row + 1;
    }
}

std::int64_t ValueTable::find(const int* tuple) const {
    if (cells_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(tuple) & mask; slots_[i]; i = (i + 1) & mask)
        if (equal(key(slots_[i] - 1), tuple)) return slots_[i] - 1;
    return -1;
}

std::uint32_t ValueTable::insert(const int* tuple) {
    if (2 * (cells_.size() + 1) > slots_.size()) rehash(slots_.size() * 2);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(tuple) & mask;
    for (; slots_[i]; i = (i + 1) & mask)
        if (equal(key(slots_[i] - 1), tuple)) return slots_[i] - 1;
    const std::uint32_t row = rows();
    if (ascending_ && row > 0 && !less(key(row - 1), tuple)) ascending_ = false;
    keys_.insert(keys_.end(), tuple, tuple + dim_);
    cells_.push_back(Cell{});
    if (texts_) textCells_.emplace_back();
    slots_[i] = row + 1;
    order_.reset();
    return row;
}

void ValueTable::clear() {
    keys_.clear();
    cells_.clear();
    textCells_.clear();
    slots_.clear();
    ascending_ = true;
    order_.reset();
    ++layout_;
}

void ValueTable::reserve(std::size_t rows) {
    keys_.reserve(rows * static_cast<std::size_t>(dim_));
    cells_.reserve(rows);
    if (texts_) textCells_.reserve(rows);
    if (2 * (rows + 1) > slots_.size()) rehash(2 * (rows + 1));
}

ValueTable::Order ValueTable::order() {
    if (ascending_) return nullptr;
    if (order_) return order_;
    auto sorted = std::make_shared<std::vector<std::uint32_t>>(rows());
    if (dim_ <= 2) {
        // One 64-bit key per row; flipping the sign bit makes unsigned order the signed order.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> packed(rows());
        for (std::uint32_t row = 0; row < rows(); ++row) {
            std::uint64_t k = 0;
            for (int i = 0; i < dim_; ++i) k = (k << 32) | (static_cast<std::uint32_t>(key(row)[i]) ^ 0x80000000u);
            packed[row] = {k, row};
        }
        std::sort(packed.begin(), packed.end());
        for (std::uint32_t i = 0; i < rows(); ++i) (*sorted)[i] = packed[i].second;
    } else {
        std::iota(sorted->begin(), sorted->end(), 0u);
        std::sort(sorted->begin(), sorted->end(), [this](std::uint32_t a, std::uint32_t b) { return less(key(a), key(b)); });
    }
    order_ = std::move(sorted);
    return order_;
}

}  // namespace standin
