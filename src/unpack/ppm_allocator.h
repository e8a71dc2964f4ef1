// The PPM model's memory: one area carved into 12-byte units, recycled through 38
// size classes. The model restarts when a request cannot be met, so when that
// happens is part of the format: allocation, splitting and merging must behave
// exactly alike in every build. Blocks are named by 32-bit offsets from the area
// start (0 is null; no block ever starts there), so 32- and 64-bit builds agree.
#pragma once
#include <stdint.h>
#include <string.h>

class UnitAllocator {
public:
    static const uint32_t kUnitSize = 12;
    static const uint32_t kIndexCount = 38;
    static const uint32_t kMaxUnits = 128;

    UnitAllocator();
    ~UnitAllocator();
    UnitAllocator(const UnitAllocator&) = delete;
    UnitAllocator& operator=(const UnitAllocator&) = delete;

    // Holds an area of megabytes << 20 bytes (1..256). The same size keeps the area
    // and its contents. A failed allocation is the run's out-of-memory exit.
    void reserve(uint32_t megabytes);
    void release();
    bool reserved() const { return size_ != 0; }
    uint32_t size() const { return size_; }

    // Lays the area out afresh; every block handed out before is forgotten.
    void resetArea();

    // Each returns 0 when no memory is left.
    uint32_t takeContext() {
        if (highUnit != lowUnit) {
            highUnit -= kUnitSize;
            return highUnit;
        }
        if (freeLists_[0] != 0) return pop(0);
        return takeUnitsSlow(0);
    }
    uint32_t takeUnits(uint32_t n) {  // 1 <= n <= 128
        uint32_t i = indexOfUnits[n - 1];
        if (freeLists_[i] != 0) return pop(i);
        uint32_t p = lowUnit;
        uint32_t bytes = unitsOfIndex[i] * kUnitSize;
        if (highUnit - lowUnit >= bytes) {
            lowUnit += bytes;
            return p;
        }
        return takeUnitsSlow(i);
    }
    // A block of n units becomes one of n + 1 units (maybe moved).
    uint32_t growBlock(uint32_t p, uint32_t n);
    uint32_t shrinkBlock(uint32_t p, uint32_t oldN, uint32_t newN);
    void releaseUnits(uint32_t p, uint32_t n) { push(p, indexOfUnits[n - 1]); }

    uint8_t* base() const { return base_; }
    uint8_t* at(uint32_t offset) const { return base_ + offset; }

    // Layout (offsets). heapEnd is the last position a unit may start at.
    uint32_t heapEnd;
    uint32_t textPos;
    uint32_t textLimit;
    uint32_t unitsStart;
    uint32_t lowUnit;
    uint32_t highUnit;
    uint8_t mergeCountdown;

    static const uint8_t unitsOfIndex[kIndexCount];
    static const uint8_t indexOfUnits[kMaxUnits];

    // For tests: the first block of a size class, 0 when it is empty.
    uint32_t freeListHead(uint32_t index) const { return freeLists_[index]; }

private:
    uint32_t link(uint32_t p) const {
        uint32_t v;
        memcpy(&v, base_ + p, 4);
        return v;
    }
    void setLink(uint32_t p, uint32_t v) { memcpy(base_ + p, &v, 4); }
    void push(uint32_t p, uint32_t index) {
        setLink(p, freeLists_[index]);
        freeLists_[index] = p;
    }
    uint32_t pop(uint32_t index) {
        uint32_t p = freeLists_[index];
        freeLists_[index] = link(p);
        return p;
    }
    void split(uint32_t p, uint32_t oldIndex, uint32_t newIndex);
    uint32_t takeUnitsSlow(uint32_t index);
    void mergeFreeBlocks();

    uint8_t* base_;
    uint32_t size_;
    uint32_t freeLists_[kIndexCount];
};
