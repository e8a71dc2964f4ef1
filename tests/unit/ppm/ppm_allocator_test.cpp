#include <gtest/gtest.h>

#include "unpack/ppm_allocator.h"

namespace {

const uint32_t U = UnitAllocator::kUnitSize;

// Size class of each block on a free list, in list order.
std::vector<uint32_t> FreeClasses(const UnitAllocator& a) {
    std::vector<uint32_t> out;
    for (uint32_t i = 0; i < UnitAllocator::kIndexCount; ++i)
        if (a.freeListHead(i) != 0) out.push_back(UnitAllocator::unitsOfIndex[i]);
    return out;
}

TEST(UnitAllocator, ClassTables) {
    EXPECT_EQ(UnitAllocator::indexOfUnits[4], 4);  // 5 units come from the 6-unit class
    EXPECT_EQ(UnitAllocator::indexOfUnits[127], 37);
    for (uint32_t k = 0; k < 128; ++k) {
        uint32_t i = UnitAllocator::indexOfUnits[k];
        ASSERT_GE(UnitAllocator::unitsOfIndex[i], k + 1) << k;
        if (i > 0) ASSERT_LT(UnitAllocator::unitsOfIndex[i - 1], k + 1) << k;
    }
}

TEST(UnitAllocator, LayoutAfterReset) {
    UnitAllocator a;
    a.reserve(1);
    uint32_t size = 1u << 20;
    uint32_t size2 = 84 * (size / 8 / 12);
    EXPECT_EQ(a.textPos, 0u);
    EXPECT_EQ(a.unitsStart, size - size2);
    EXPECT_EQ(a.lowUnit, a.unitsStart);
    EXPECT_EQ(a.textLimit, a.unitsStart);
    EXPECT_EQ(a.highUnit, size);
    EXPECT_EQ(a.heapEnd, size / 12 * 12);
}

// Shrinking keeps the front of a block and frees the rest as whole classes.
TEST(UnitAllocator, ShrinkFreesTheTailAsClasses) {
    struct Case {
        uint32_t from, to;
        std::vector<uint32_t> freed;
    } cases[] = {
        {24, 4, {2, 18}},
        {12, 1, {1, 10}},
        {128, 124, {4}},
        {128, 127, {}},  // 127 and 128 share a class
        {6, 5, {}},  // same class: nothing moves
    };
    for (const Case& c : cases) {
        UnitAllocator a;
        a.reserve(1);
        uint32_t p = a.takeUnits(c.from);
        EXPECT_EQ(a.shrinkBlock(p, c.from, c.to), p) << c.from << "->" << c.to;
        EXPECT_EQ(FreeClasses(a), c.freed) << c.from << "->" << c.to;
    }
}

TEST(UnitAllocator, ShrinkMovesToAFreeBlockOfTheSmallerClass) {
    UnitAllocator a;
    a.reserve(1);
    uint32_t small = a.takeUnits(2);
    uint32_t big = a.takeUnits(8);
    memset(a.at(big), 0x5A, 8 * U);
    a.releaseUnits(small, 2);
    EXPECT_EQ(a.shrinkBlock(big, 8, 2), small);
    EXPECT_EQ(a.at(small)[2 * U - 1], 0x5A);
    EXPECT_EQ(a.freeListHead(UnitAllocator::indexOfUnits[7]), big);
}

TEST(UnitAllocator, GrowMovesOnlyAcrossClasses) {
    UnitAllocator a;
    a.reserve(1);
    uint32_t p = a.takeUnits(5);  // a 6-unit block
    EXPECT_EQ(a.growBlock(p, 5), p);
    memset(a.at(p), 0x33, 6 * U);
    uint32_t q = a.growBlock(p, 6);
    EXPECT_NE(q, p);
    EXPECT_EQ(a.at(q)[6 * U - 1], 0x33);
    EXPECT_EQ(a.freeListHead(UnitAllocator::indexOfUnits[5]), p);
}

// With the gap used up and no free blocks, units come from the top of the text
// area while that stays above textPos; then the take fails.
TEST(UnitAllocator, FallsBackToTheTextAreaThenFails) {
    UnitAllocator a;
    a.reserve(1);
    while (a.lowUnit != a.highUnit) a.takeContext();
    a.textPos = a.textLimit - 3 * U;
    uint32_t limit = a.textLimit;
    uint32_t p = a.takeUnits(2);
    EXPECT_EQ(p, limit - 2 * U);
    EXPECT_EQ(a.textLimit, limit - 2 * U);
    EXPECT_EQ(a.takeUnits(1), 0u);  // 12 bytes is not below the 12 left
    EXPECT_EQ(a.textLimit, limit - 2 * U);
}

// Neighbouring free blocks are merged on the first slow take.
TEST(UnitAllocator, MergesNeighbouringFreeBlocks) {
    UnitAllocator a;
    a.reserve(1);
    std::vector<uint32_t> blocks;
    while (a.lowUnit != a.highUnit) {
        uint32_t p = a.takeContext();
        blocks.push_back(p);
    }
    // Free three adjacent single units, then ask for three units.
    a.releaseUnits(blocks[10], 1);
    a.releaseUnits(blocks[11], 1);
    a.releaseUnits(blocks[12], 1);
    a.textPos = a.textLimit;  // no text room either
    uint32_t p = a.takeUnits(3);
    EXPECT_EQ(p, blocks[12]);  // contexts come from the top down: [12] is the lowest
    EXPECT_EQ(a.mergeCountdown, 255);
}

TEST(UnitAllocator, SameSizeKeepsTheArea) {
    UnitAllocator a;
    a.reserve(2);
    uint8_t* base = a.base();
    uint32_t p = a.takeUnits(1);
    a.at(p)[0] = 0x77;
    a.reserve(2);
    EXPECT_EQ(a.base(), base);
    EXPECT_EQ(a.at(p)[0], 0x77);
    a.reserve(3);
    EXPECT_EQ(a.size(), 3u << 20);
    a.release();
    EXPECT_FALSE(a.reserved());
}

}  // namespace
