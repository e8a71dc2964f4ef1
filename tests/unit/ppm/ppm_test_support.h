// Shared pieces of the PPM tests: sample data and a reader of PPM streams that
// acts on the escape codes the way the LZ decoder does.
#pragma once
#include <stdint.h>

#include <string>
#include <vector>

#include "pack/bit_writer.h"
#include "unpack/ppm_decoder.h"

namespace ppmtest {

typedef std::vector<uint8_t> Bytes;

// Mixed sample: words, numbers, a table of little-endian integers, zero runs,
// random bytes, and repeats of earlier stretches.
Bytes MakeVariedData(size_t size, uint32_t seed);
Bytes MakeText(size_t size, uint32_t seed);

struct MemoryInput {
    const uint8_t* data;
    size_t size;
    size_t pos;
    static uint32_t read(void* context) {
        MemoryInput* in = static_cast<MemoryInput*>(context);
        return in->pos < in->size ? in->data[in->pos++] : (in->pos++, 0);
    }
    PpmByteInput input() { return PpmByteInput{&MemoryInput::read, this}; }
};

// Decodes PPM blocks from `in` until escape code 2 (true) or a failure (false).
// Code 0 must be followed by another PPM block header. Decoded bytes are appended
// to `out`, which is also the window matches copy from.
bool DecodePpmBlocks(PpmdDecoder& decoder, MemoryInput& in, int32_t& escape, Bytes& out);

inline Bytes Finish(BitWriter& w) {
    w.finish();
    return Bytes(w.data(), w.data() + w.size());
}

}  // namespace ppmtest
