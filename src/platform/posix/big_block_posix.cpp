#include "platform/big_block.h"

#include <stdlib.h>
#include <sys/mman.h>

namespace {

const size_t kLargePage = size_t(2) << 20;

}  // namespace

void* AllocateBigBlock(size_t size) {
    if (size < kLargePage) return malloc(size);
    void* block = nullptr;
    if (posix_memalign(&block, kLargePage, size) != 0) return nullptr;
#if defined(MADV_HUGEPAGE)
    // Only a hint: without large pages the block works the same.
    madvise(block, size / kLargePage * kLargePage, MADV_HUGEPAGE);
#endif
    return block;
}

void FreeBigBlock(void* block) { free(block); }
