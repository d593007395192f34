#include "TransferBuffer.h"

#include <sys/mman.h>

#include <new>
#include <vector>

namespace velmopy::transferBufferPool {

namespace {
struct Pool {
    std::vector<TransferBuffer*> free;
};

// Never destroyed: blocks may be returned by handlers released during exit.
Pool& pool() {
    static Pool* instance = [] {
        auto* p = new Pool;
        p->free.reserve(kKeptBlocks);  // so that returning a block never allocates
        return p;
    }();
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
    // Pages straight from the system, zeroed: only those a batch touches take memory, and an
    // unmapped block is given back whole, which a heap block need not be.
    void* block = mmap(nullptr, sizeof(TransferBuffer), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) throw std::bad_alloc();
    return static_cast<TransferBuffer*>(block);
}

void release(TransferBuffer* block) noexcept {
    if (!block) return;
    Pool& p = pool();
    if (p.free.size() < kKeptBlocks)
        p.free.push_back(block);
    else
        munmap(block, sizeof(TransferBuffer));
}

std::size_t freeBlocks() noexcept { return pool().free.size(); }

}  // namespace velmopy::transferBufferPool
