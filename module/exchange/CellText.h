#pragma once
// Index cell texts as keys: views into the table's buffers (which outlive the caches that hold
// them, so no key is copied), hashed and compared inline, which beats the library's for the short
// texts index cells are.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace velmopy {

namespace cell_text_detail {
template <class Word>
Word word(const char* at) noexcept {
    Word w;
    std::memcpy(&w, at, sizeof w);
    return w;
}
}  // namespace cell_text_detail

// Texts of 4 to 16 bytes compare as two overlapping words each, never reading past either.
inline bool sameCellText(std::string_view a, std::string_view b) noexcept {
    using cell_text_detail::word;
    const std::size_t n = a.size();
    if (n != b.size()) return false;
    const char* p = a.data();
    const char* q = b.data();
    if (n >= 8 && n <= 16)
        return word<uint64_t>(p) == word<uint64_t>(q) && word<uint64_t>(p + n - 8) == word<uint64_t>(q + n - 8);
    if (n >= 4 && n < 8)
        return word<uint32_t>(p) == word<uint32_t>(q) && word<uint32_t>(p + n - 4) == word<uint32_t>(q + n - 4);
    return n == 0 || std::memcmp(p, q, n) == 0;
}

struct CellTextHash {
    std::size_t operator()(std::string_view text) const noexcept {
        // Eight bytes at a time gathered without a multiply chain, then one mix per word.
        uint64_t h = 0x9E3779B97F4A7C15ull * (text.size() + 1);
        std::size_t k = 0;
        while (k < text.size()) {
            uint64_t word = 0;
            const std::size_t end = k + 8 < text.size() ? k + 8 : text.size();
            for (unsigned shift = 0; k < end; ++k, shift += 8)
                word |= static_cast<uint64_t>(static_cast<unsigned char>(text[k])) << shift;
            h = (h ^ word) * 0xff51afd7ed558ccdull;
            h ^= h >> 32;
        }
        return static_cast<std::size_t>(h);
    }
};

struct CellTextEqual {
    bool operator()(std::string_view a, std::string_view b) const noexcept { return sameCellText(a, b); }
};

}  // namespace velmopy
