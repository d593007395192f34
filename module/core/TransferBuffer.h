#pragma once
// The block through which one identifier's batches cross to the engine, and the process-wide pool
// that hands blocks out again: creating many short-lived readers and writers must not allocate
// 4 MB again and again.

#include <cstddef>

#include "VelmoValueHolder.h"

namespace velmopy {

struct TransferBuffer {
    static constexpr int kRows = 1024;                             // rows per batch at most
    static constexpr int kTextCharacters = VelmoValueHolder::kMaxCapacity;  // shared by a batch's texts

    int elements[kRows];                    // elements waiting to be added to a set
    int tuples[kRows * velmo_engine_codes::kMaxDimension];      // a batch's tuples, packed with the free positions per row
    VelmoValueRecord values[kRows];         // a batch's values, row i in entry i
    wchar_t texts[kTextCharacters];         // row i of a text batch uses [i * capacity, (i + 1) * capacity)
};
static_assert(sizeof(TransferBuffer) == 4'345'856);

// Last in, first out; a new block is all zeros, a reused one keeps its previous user's bytes.
// Blocks are never freed, not even at exit. Used under the interpreter lock only.
namespace transferBufferPool {
TransferBuffer* acquire();
void release(TransferBuffer* block) noexcept;
std::size_t freeBlocks() noexcept;
}  // namespace transferBufferPool

}  // namespace velmopy
