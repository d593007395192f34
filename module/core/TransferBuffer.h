#pragma once
// The block through which one identifier's batches cross to the engine (tuples, values and the
// elements to add; a text batch keeps its texts in its handler), and the process-wide pool that
// hands blocks out again, so that many short-lived readers and writers do not map a block each.

#include <cstddef>

#include "VelmoValueHolder.h"

namespace velmopy {

struct TransferBuffer {
    static constexpr int kRows = 1024;                                     // rows per batch at most
    static constexpr int kTextCharacters = VelmoValueHolder::kMaxCapacity;  // text per batch at most

    int elements[kRows];                    // elements waiting to be added to a set
    int tuples[kRows * velmo_engine_codes::kMaxDimension];      // a batch's tuples, packed with the free positions per row
    VelmoValueRecord values[kRows];         // a batch's values, row i in entry i
};
static_assert(sizeof(TransferBuffer) == 151'552);

// Last in, first out; a new block is all zeros, a reused one keeps its previous user's bytes. The
// pool keeps at most kKeptBlocks blocks: any further block returned goes back to the system, so
// that a call with many handlers leaves no more than that behind. Used under the interpreter lock
// only.
namespace transferBufferPool {
inline constexpr std::size_t kKeptBlocks = 4;
TransferBuffer* acquire();
void release(TransferBuffer* block) noexcept;
std::size_t freeBlocks() noexcept;
}  // namespace transferBufferPool

}  // namespace velmopy
