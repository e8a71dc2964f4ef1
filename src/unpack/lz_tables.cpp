/*
 * Fills kDistanceSlots at static initialization: each slot's base is the sum of earlier slots'
 * spans.
 */
#include "unpack/lz_tables.h"

DistanceSlots::DistanceSlots() {
    uint32_t slot = 0, sum = 0;
    for (uint32_t b = 0; b < 19; b++) {
        for (uint32_t k = 0; k < kDistanceSlotCounts[b]; k++, slot++) {
            base[slot] = sum;
            bits[slot] = (uint8_t)b;
            sum += 1u << b;
        }
    }
}

const DistanceSlots kDistanceSlots;
