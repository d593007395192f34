#include "TransferBuffer.h"

#include <cstdlib>
#include <new>
#include <vector>

namespace velmopy::transferBufferPool {

namespace {
struct Pool {
    std::vector<TransferBuffer*> free;
    std::size_t allocated = 0;
};

// Never destroyed: the blocks outlive every handler, including those released during exit.
Pool& pool() {
    static Pool* instance = new Pool;
    return *instance;
}
}  // namespace

TransferBuffer* acquire() {
    Pool& p = pool();
    if (!p.free.empty()) {
        TransferBuffer* block = p.free.back();
        p.free.pop_back();
        return block;
    }
    // Room for every block ever handed out, so that returning one never allocates.
    p.free.reserve(p.allocated + 1);
    // calloc: zeroed pages straight from the system, without touching 4 MB here.
    auto* block = static_cast<TransferBuffer*>(std::calloc(1, sizeof(TransferBuffer)));
    if (!block) throw std::bad_alloc();
    ++p.allocated;
    return block;
}

void release(TransferBuffer* block) noexcept {
    if (block) pool().free.push_back(block);
}

std::size_t freeBlocks() noexcept { return pool().free.size(); }

}  // namespace velmopy::transferBufferPool
