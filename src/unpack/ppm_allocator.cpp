/*
 * Implements the unit allocator. resetArea splits the area into a text part below and a units part
 * above, where contexts are cut from the top down and other blocks from the bottom up. Freed
 * blocks go onto per-class singly linked lists. When a list and the gap are both empty,
 * takeUnitsSlow may merge free neighbours, split a larger free block, or take units from the top
 * of the text part.
 */
#include "unpack/ppm_allocator.h"

#include <stdlib.h>

#include "base/error_report.h"
#include "platform/big_block.h"

// Class sizes grow in steps of 1 up to 4, of 2 up to 12, of 3 up to 24, then of 4 up to 128.
const uint8_t UnitAllocator::unitsOfIndex[kIndexCount] = {
    1,  2,  3,  4,  6,  8,  10, 12, 15, 18, 21,  24,  28,  32,  36,  40,  44,  48,  52,
    56, 60, 64, 68, 72, 76, 80, 84, 88, 92, 96, 100, 104, 108, 112, 116, 120, 124, 128};

// indexOfUnits[k] = the smallest class holding k + 1 units.
const uint8_t UnitAllocator::indexOfUnits[kMaxUnits] = {
    0,  1,  2,  3,  4,  4,  5,  5,  6,  6,  7,  7,  8,  8,  8,  9,  9,  9,  10, 10, 10, 11,
    11, 11, 12, 12, 12, 12, 13, 13, 13, 13, 14, 14, 14, 14, 15, 15, 15, 15, 16, 16, 16, 16,
    17, 17, 17, 17, 18, 18, 18, 18, 19, 19, 19, 19, 20, 20, 20, 20, 21, 21, 21, 21, 22, 22,
    22, 22, 23, 23, 23, 23, 24, 24, 24, 24, 25, 25, 25, 25, 26, 26, 26, 26, 27, 27, 27, 27,
    28, 28, 28, 28, 29, 29, 29, 29, 30, 30, 30, 30, 31, 31, 31, 31, 32, 32, 32, 32, 33, 33,
    33, 33, 34, 34, 34, 34, 35, 35, 35, 35, 36, 36, 36, 36, 37, 37, 37, 37};

namespace {

// Header every free block carries while blocks are merged.
const uint16_t kFreeStamp = 0xFFFF;
// The merge ring's head keeps its links in locals, not in the area.
const uint32_t kRingHead = 0xFFFFFFFFu;

}  // namespace

UnitAllocator::UnitAllocator()
    : heapEnd(0), textPos(0), textLimit(0), unitsStart(0), lowUnit(0), highUnit(0),
      mergeCountdown(0), base_(nullptr), size_(0) {
    memset(freeLists_, 0, sizeof(freeLists_));
}

UnitAllocator::~UnitAllocator() { release(); }

void UnitAllocator::reserve(uint32_t megabytes) {
    uint32_t size = megabytes << 20;
    if (size == size_ && base_ != nullptr) return;
    release();
    // For 1 MiB: 87381 whole units are 1048572 bytes, plus one unit is 1048584, and heapEnd is
    // 1048572.
    uint32_t allocated = size / kUnitSize * kUnitSize + kUnitSize;
    base_ = static_cast<uint8_t*>(AllocateBigBlock(allocated));
    if (base_ == nullptr) ReportOutOfMemory();
    size_ = size;
    heapEnd = allocated - kUnitSize;
    // The bytes past the units area are never handed out, but a merge may read a
    // block stamp there: keep them from looking like a free block.
    memset(base_ + size, 0, allocated - size);
    resetArea();
}

void UnitAllocator::release() {
    FreeBigBlock(base_);
    base_ = nullptr;
    size_ = 0;
    heapEnd = textPos = textLimit = unitsStart = lowUnit = highUnit = 0;
    memset(freeLists_, 0, sizeof(freeLists_));
}

void UnitAllocator::resetArea() {
    memset(freeLists_, 0, sizeof(freeLists_));
    textPos = 0;
    // The units part gets 84 bytes (7 units) per 96; for 1 MiB, size2 = 84 * 10922 = 917448, so
    // the text part ends at 131128.
    uint32_t size2 = 84 * (size_ / 8 / kUnitSize);
    uint32_t size1 = size_ - size2;
    unitsStart = lowUnit = textLimit = size1;
    highUnit = lowUnit + size2;
    mergeCountdown = 0;
}

// A tail that is no class size is pushed as the next smaller class plus a remainder of at most 3
// units, which is always a class: 15 to 2 units leaves 13, pushed as 12 and 1.
void UnitAllocator::split(uint32_t p, uint32_t oldIndex, uint32_t newIndex) {
    uint32_t diff = unitsOfIndex[oldIndex] - unitsOfIndex[newIndex];
    uint32_t q = p + unitsOfIndex[newIndex] * kUnitSize;
    uint32_t k = indexOfUnits[diff - 1];
    if (unitsOfIndex[k] != diff) {
        k -= 1;
        push(q, k);
        q += unitsOfIndex[k] * kUnitSize;
        diff -= unitsOfIndex[k];
    }
    push(q, indexOfUnits[diff - 1]);
}

// After a merge the countdown is 255 and drops only on slow calls that find no larger free block,
// so the next merge waits for 255 such misses.
uint32_t UnitAllocator::takeUnitsSlow(uint32_t index) {
    if (mergeCountdown == 0) {
        mergeCountdown = 255;
        mergeFreeBlocks();
        if (freeLists_[index] != 0) return pop(index);
    }
    for (uint32_t j = index + 1; j < kIndexCount; ++j) {
        if (freeLists_[j] != 0) {
            uint32_t p = pop(j);
            split(p, j, index);
            return p;
        }
    }
    mergeCountdown -= 1;
    uint32_t bytes = unitsOfIndex[index] * kUnitSize;
    // Strict < keeps at least one byte of text below the new unitsStart; 0 means nothing is left.
    if (bytes < textLimit - textPos) {
        textLimit -= bytes;
        unitsStart -= bytes;
        return unitsStart;
    }
    return 0;
}

uint32_t UnitAllocator::growBlock(uint32_t p, uint32_t n) {
    uint32_t i0 = indexOfUnits[n - 1];
    uint32_t i1 = indexOfUnits[n];
    // n = 5 and n + 1 = 6 share the 6-unit class, so the block already has room. indexOfUnits[n]
    // is read, so n is at most 127; when takeUnits fails, 0 is returned and p stays held.
    if (i0 == i1) return p;
    uint32_t q = takeUnits(n + 1);
    if (q != 0) {
        memcpy(base_ + q, base_ + p, n * kUnitSize);
        push(p, i0);
    }
    return q;
}

uint32_t UnitAllocator::shrinkBlock(uint32_t p, uint32_t oldN, uint32_t newN) {
    uint32_t i0 = indexOfUnits[oldN - 1];
    uint32_t i1 = indexOfUnits[newN - 1];
    if (i0 == i1) return p;
    // A free block of the smaller class is preferred, freeing the whole old block; otherwise the
    // tail is split off in place.
    if (freeLists_[i1] != 0) {
        uint32_t q = pop(i1);
        memcpy(base_ + q, base_ + p, newN * kUnitSize);
        push(p, i0);
        return q;
    }
    split(p, i0, i1);
    return p;
}

// Free-block header during a merge: u16 stamp, u16 units, u32 next, u32 previous.
void UnitAllocator::mergeFreeBlocks() {
    uint8_t* b = base_;
    auto stamp = [b](uint32_t p) {
        uint16_t v;
        memcpy(&v, b + p, 2);
        return v;
    };
    auto units = [b](uint32_t p) {
        uint16_t v;
        memcpy(&v, b + p + 2, 2);
        return v;
    };
    auto setHeader = [b](uint32_t p, uint16_t s, uint16_t n) {
        memcpy(b + p, &s, 2);
        memcpy(b + p + 2, &n, 2);
    };
    uint32_t headNext = kRingHead, headPrev = kRingHead;
    auto next = [&](uint32_t p) {
        if (p == kRingHead) return headNext;
        uint32_t v;
        memcpy(&v, b + p + 4, 4);
        return v;
    };
    auto prev = [&](uint32_t p) {
        if (p == kRingHead) return headPrev;
        uint32_t v;
        memcpy(&v, b + p + 8, 4);
        return v;
    };
    auto setNext = [&](uint32_t p, uint32_t v) {
        if (p == kRingHead)
            headNext = v;
        else
            memcpy(b + p + 4, &v, 4);
    };
    auto setPrev = [&](uint32_t p, uint32_t v) {
        if (p == kRingHead)
            headPrev = v;
        else
            memcpy(b + p + 8, &v, 4);
    };
    auto unlink = [&](uint32_t p) {
        uint32_t n = next(p), q = prev(p);
        setNext(q, n);
        setPrev(n, q);
    };

    // Keeps a free block that ends at the gap from reading the gap as a free neighbour.
    if (lowUnit != highUnit) b[lowUnit] = 0;

    for (uint32_t i = 0; i < kIndexCount; ++i) {
        while (freeLists_[i] != 0) {
            uint32_t p = pop(i);
            // Insert right after the head.
            uint32_t n = headNext;
            setNext(p, n);
            setPrev(p, kRingHead);
            setPrev(n, p);
            headNext = p;
            setHeader(p, kFreeStamp, unitsOfIndex[i]);
        }
    }

    // Each block absorbs the free blocks that follow it in memory while the sum fits 16 bits;
    // absorbed blocks leave the ring.
    for (uint32_t p = headNext; p != kRingHead; p = next(p)) {
        for (;;) {
            uint32_t q = p + units(p) * kUnitSize;
            if (stamp(q) != kFreeStamp || uint32_t(units(p)) + units(q) >= 0x10000) break;
            unlink(q);
            setHeader(p, kFreeStamp, uint16_t(units(p) + units(q)));
        }
    }

    while (headNext != kRingHead) {
        uint32_t p = headNext;
        unlink(p);
        uint32_t sz = units(p);
        // 13 units become class 7 (12 units) plus a 1-unit block at index 0.
        while (sz > kMaxUnits) {
            push(p, kIndexCount - 1);
            sz -= kMaxUnits;
            p += kMaxUnits * kUnitSize;
        }
        uint32_t i = indexOfUnits[sz - 1];
        if (unitsOfIndex[i] != sz) {
            i -= 1;
            uint32_t k = sz - unitsOfIndex[i];
            push(p + (sz - k) * kUnitSize, k - 1);
        }
        push(p, i);
    }
}
