// Carry-less range decoder of the PPM blocks. Instead of propagating carries, the
// coder shrinks the range to the bytes left below the next 2^16 boundary whenever
// it gets small, so low and range here track the encoder's exactly.
#pragma once
#include <stdint.h>

// Where the coder takes its packed bytes: the LZ decoder's input buffer.
struct PpmByteInput {
    uint32_t (*read)(void* context);
    void* context;
    uint32_t next() { return read(context); }
};

struct RangeDecoder {
    static const uint32_t kTop = 1u << 24;
    static const uint32_t kBottom = 1u << 15;

    uint32_t low;
    uint32_t code;
    uint32_t range;
    PpmByteInput input;

    void init(PpmByteInput source) {
        input = source;
        low = 0;
        code = 0;
        range = 0xFFFFFFFFu;
        for (int i = 0; i < 4; ++i) code = (code << 8) | input.next();
    }
    // The count below `total` the next symbol lies at; range becomes 0 only when
    // total exceeds it, which the caller checks.
    uint32_t currentCount(uint32_t total) {
        range /= total;
        return range != 0 ? (code - low) / range : 0xFFFFFFFFu;
    }
    uint32_t currentShiftCount(uint32_t shift) {
        range >>= shift;
        return (code - low) / range;
    }
    void decode(uint32_t rangeLow, uint32_t rangeHigh) {
        low += range * rangeLow;
        range *= rangeHigh - rangeLow;
    }
    void normalize() {
        for (;;) {
            if ((low ^ (low + range)) >= kTop) {
                if (range >= kBottom) break;
                range = (0u - low) & (kBottom - 1);
            }
            code = (code << 8) | input.next();
            range <<= 8;
            low <<= 8;
        }
    }
};
