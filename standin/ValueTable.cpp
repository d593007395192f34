/*
 * Keeps rows keyed by tuples of dim_ ints. keys_ holds the tuples end to end in insertion order,
 * and cells_ and, when texts_ is set, textSlots_ run parallel to them. slots_ is an
 * open-addressing hash index probed linearly. Rows are never removed one by one; clear empties
 * everything at once. order() hands out the rows in ascending tuple order, computed lazily and
 * cached until the next insert or clear, or gives nullptr while insertion order already is
 * ascending.
 */
#include "ValueTable.h"

#include <algorithm>
#include <numeric>
#include <utility>

namespace standin {

std::uint64_t ValueTable::hash(const int* tuple) const {
    // Each element is xored in and multiplied before the next, with a high-half fold, so the same
    // ints in another order hash differently.
    std::uint64_t h = 0x9E3779B97F4A7C15ull;
    for (int i = 0; i < dim_; ++i) {
        h = (h ^ static_cast<std::uint32_t>(tuple[i])) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    return h;
}

// A plain loop: tuples are a few ints, too short for a memcmp call to pay.
bool ValueTable::equal(const int* a, const int* b) const {
    for (int i = 0; i < dim_; ++i)
        if (a[i] != b[i]) return false;
    return true;
}

bool ValueTable::less(const int* a, const int* b) const {
    // The first position weighs most, which the bit layout in radixOrder repeats.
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
        // A slot holds row + 1 so that 0 marks an empty slot.
        slots_[i] = row + 1;
    }
}

std::int64_t ValueTable::find(const int* tuple) const {
    // An empty table may have no slots yet, and the mask below would then be meaningless.
    if (cells_.empty()) return -1;
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = hash(tuple) & mask; slots_[i]; i = (i + 1) & mask)
        if (equal(key(slots_[i] - 1), tuple)) return slots_[i] - 1;
    return -1;
}

std::uint32_t ValueTable::insert(const int* tuple) {
    // Grows before probing so the table stays at most half full, which leaves an empty slot to end
    // every probe here and in find.
    if (2 * (cells_.size() + 1) > slots_.size()) rehash(slots_.size() * 2);
    const std::size_t mask = slots_.size() - 1;
    std::size_t i = hash(tuple) & mask;
    for (; slots_[i]; i = (i + 1) & mask)
        if (equal(key(slots_[i] - 1), tuple)) return slots_[i] - 1;
    const std::uint32_t row = rows();
    // A duplicate tuple returned above, so not-less here means the new tuple sorts before the
    // previous one, and insertion order stops being ascending.
    if (ascending_ && row > 0 && !less(key(row - 1), tuple)) ascending_ = false;
    keys_.insert(keys_.end(), tuple, tuple + dim_);
    cells_.push_back(Cell{});
    if (texts_) textSlots_.push_back(TextSlot{textPool_.size(), 0, 0});
    slots_[i] = row + 1;
    order_.reset();
    return row;
}

void ValueTable::setText(std::uint32_t row, std::wstring_view text) {
    TextSlot& slot = textSlots_[row];
    // With capacity 3, writing "abcde" appends 5 new chars at the pool's end; a shorter later text
    // reuses those 5 in place.
    if (text.size() > slot.capacity) {  // the old place is given up until the next clear or filter
        slot.offset = textPool_.size();
        slot.capacity = static_cast<std::uint32_t>(text.size());
        textPool_.resize(textPool_.size() + text.size());
    }
    std::copy(text.begin(), text.end(), textPool_.begin() + static_cast<std::ptrdiff_t>(slot.offset));
    slot.length = static_cast<std::uint32_t>(text.size());
}

void ValueTable::clear() {
    keys_.clear();
    cells_.clear();
    textSlots_.clear();
    textPool_.clear();
    slots_.clear();
    ascending_ = true;
    order_.reset();
    ++layout_;
}

void ValueTable::reserve(std::size_t rows) {
    keys_.reserve(rows * static_cast<std::size_t>(dim_));
    cells_.reserve(rows);
    if (texts_) textSlots_.reserve(rows);
    if (2 * (rows + 1) > slots_.size()) rehash(2 * (rows + 1));
}

ValueTable::Order ValueTable::order() {
    if (ascending_) return nullptr;
    if (order_) return order_;
    auto sorted = std::make_shared<std::vector<std::uint32_t>>(rows());
    if (!radixOrder(*sorted)) {
        std::iota(sorted->begin(), sorted->end(), 0u);
        std::sort(sorted->begin(), sorted->end(), [this](std::uint32_t a, std::uint32_t b) { return less(key(a), key(b)); });
    }
    order_ = std::move(sorted);
    return order_;
}

// Each position's element minus the smallest there is a rank that keeps the signed order; the
// ranks side by side form one integer per tuple, in tuple order. When those bits and the row
// number fit one 64-bit word, a radix sort over the rank bits orders the rows in a few passes.
bool ValueTable::radixOrder(std::vector<std::uint32_t>& sorted) const {
    const std::uint32_t n = rows();
    std::vector<std::int64_t> low(static_cast<std::size_t>(dim_), INT64_MAX), high(static_cast<std::size_t>(dim_), INT64_MIN);
    for (std::uint32_t row = 0; row < n; ++row)
        for (int p = 0; p < dim_; ++p) {
            low[p] = std::min<std::int64_t>(low[p], key(row)[p]);
            high[p] = std::max<std::int64_t>(high[p], key(row)[p]);
        }
    const auto bitsFor = [](std::uint64_t v) { return v ? 64u - static_cast<unsigned>(__builtin_clzll(v)) : 0u; };
    const unsigned rowBits = std::max(1u, bitsFor(n - 1));
    std::vector<unsigned> shift(static_cast<std::size_t>(dim_));
    unsigned keyBits = 0;
    for (int p = dim_ - 1; p >= 0; --p) {  // the last position in the lowest bits
        shift[p] = keyBits;
        // For example, positions ranging -3..4 and 0..5 need 3 bits each; the last gets shift 0,
        // the first shift 3, and keyBits ends at 6.
        keyBits += bitsFor(static_cast<std::uint64_t>(high[p] - low[p]));
    }
    if (keyBits + rowBits > 64) return false;

    std::vector<std::uint64_t> words(n), scratch(n);
    for (std::uint32_t row = 0; row < n; ++row) {
        std::uint64_t rank = 0;
        for (int p = 0; p < dim_; ++p) rank |= static_cast<std::uint64_t>(key(row)[p] - low[p]) << shift[p];
        words[row] = rank << rowBits | row;
    }
    constexpr unsigned kDigitBits = 11;
    std::vector<std::uint32_t> counts(std::size_t{1} << kDigitBits);
    // The passes go least significant digit first, 11 bits each, starting above the row bits; with
    // 6 key bits one pass suffices. Counting sort is stable, so earlier passes' order survives.
    for (unsigned bit = rowBits; bit < rowBits + keyBits; bit += kDigitBits) {
        std::fill(counts.begin(), counts.end(), 0u);
        for (const std::uint64_t w : words) ++counts[(w >> bit) & ((1u << kDigitBits) - 1)];
        std::uint32_t total = 0;
        // Turns counts into start offsets: counts 2, 0, 3 become 0, 2, 2.
        for (std::uint32_t& c : counts) total += std::exchange(c, total);
        for (const std::uint64_t w : words) scratch[counts[(w >> bit) & ((1u << kDigitBits) - 1)]++] = w;
        words.swap(scratch);
    }
    const std::uint64_t rowMask = (std::uint64_t{1} << rowBits) - 1;
    for (std::uint32_t i = 0; i < n; ++i) sorted[i] = static_cast<std::uint32_t>(words[i] & rowMask);
    return true;
}

}  // namespace standin
