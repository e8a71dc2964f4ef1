// Code tables of the LZ format: length and distance slots with their extra bits.
// The decoder reads by them and the encoder writes by them.
#pragma once
#include <stdint.h>

inline constexpr uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                            24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
inline constexpr uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                            2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};
inline constexpr uint8_t kShortDistanceBase[8] = {0, 4, 8, 16, 32, 64, 128, 192};
inline constexpr uint8_t kShortDistanceBits[8] = {2, 2, 3, 4, 5, 6, 6, 6};

// Distance slots: the number of slots with 0, 1, ... 18 extra bits.
inline constexpr uint8_t kDistanceSlotCounts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};

// Base distance (minus 1) and extra bits of each of the 60 distance slots.
struct DistanceSlots {
    uint32_t base[60];
    uint8_t bits[60];
    DistanceSlots();
};
extern const DistanceSlots kDistanceSlots;
