// Carry-less range encoder, the mirror of RangeDecoder: the same low and range
// after every step, so the decoder reads exactly the bytes written here and the
// stream may go straight on with other data after flush().
#pragma once
#include <stdint.h>

#include "pack/bit_writer.h"

struct RangeEncoder {
    static const uint32_t kTop = 1u << 24;
    static const uint32_t kBottom = 1u << 15;

    uint32_t low;
    uint32_t range;
    BitWriter* out;

    void init(BitWriter* writer) {
        out = writer;
        low = 0;
        range = 0xFFFFFFFFu;
    }
    // Scales the range to `total` parts; false when it cannot hold that many.
    bool scale(uint32_t total) {
        range /= total;
        return range != 0;
    }
    void scaleShift(uint32_t shift) { range >>= shift; }
    void encode(uint32_t rangeLow, uint32_t rangeHigh) {
        low += range * rangeLow;
        range *= rangeHigh - rangeLow;
    }
    void normalize() {
        for (;;) {
            if ((low ^ (low + range)) >= kTop) {
                if (range >= kBottom) break;
                range = (0u - low) & (kBottom - 1);
            }
            out->put(low >> 24, 8);
            range <<= 8;
            low <<= 8;
        }
    }
    // The four bytes the decoder holds in its code register at the end.
    void flush() {
        for (int i = 0; i < 4; ++i) {
            out->put(low >> 24, 8);
            low <<= 8;
        }
    }
};
