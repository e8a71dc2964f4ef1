// The LZ decoder over any input. The first byte chooses how the rest is used:
//   bit 0 clear: the rest is a packed stream, decoded as one entry and then again
//                as a solid continuation (expected size from the next 3 bytes);
//   bit 0 set:   the rest is plain data, packed by the encoder (level from bits
//                1..3) and decoded: without damage it must come back unchanged;
//                with bits 4..7 not 0, that many packed bytes are flipped first.
// The decoder must never read or write outside its buffers and never hang; window
// bytes beyond the expected size are never handed on (filter output may be).
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "pack/lz_encoder.h"
#include "support/test_ui.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

namespace {

struct VectorSink : LzSink {
    std::vector<uint8_t> data;
    void write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
};

size_t Decode(LzDecoder& decoder, UnpackIo& io, const uint8_t* packed, size_t size, uint64_t expected,
              bool solid, std::vector<uint8_t>& out) {
    out.assign(expected + 1, 0);
    io.setMemoryInput(packed, size);
    io.setMemoryOutput(out.data(), (uint32_t)out.size());
    io.unpackedWritten = 0;
    decoder.expectedSize = expected;
    decoder.decodeFile(29, solid);
    // More than expected can come out only as filter output, which is not clipped
    // (the memory output drops what does not fit).
    return (size_t)io.unpackedWritten;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    static bool once = false;
    if (!once) {
        ResetTestState();
        once = true;
    }
    // One decoder and encoder for the whole run (a non-solid entry resets what
    // decoding depends on); allocating the windows each time would dominate.
    static UnpackIo io;
    static LzDecoder decoder(io);
    static LzEncoder encoders[5] = {LzEncoder(1), LzEncoder(2), LzEncoder(3), LzEncoder(4), LzEncoder(5)};
    std::vector<uint8_t> out;
    uint8_t mode = data[0];
    if ((mode & 1) == 0) {
        uint64_t expected = ((uint64_t)data[1] << 16 | (uint64_t)data[2] << 8 | data[3]) & 0x3FFFFF;
        Decode(decoder, io, data + 4, size - 4, expected, false, out);
        Decode(decoder, io, data + 4, size - 4, expected / 2, true, out);
        return 0;
    }
    int level = 1 + ((mode >> 1) & 7) % 5;
    uint32_t flips = mode >> 4;
    const uint8_t* plain = data + 1;
    size_t plainSize = size - 1;
    LzEncoder& encoder = encoders[level - 1];
    VectorSink sink;
    encoder.beginEntry(false, &sink);
    encoder.write(plain, plainSize);
    encoder.endEntry();
    std::vector<uint8_t> packed = sink.data;
    uint32_t seed = (uint32_t)plainSize * 2654435761u;
    for (uint32_t i = 0; i < flips && !packed.empty(); i++) {
        seed = seed * 1103515245u + 12345u;
        packed[(seed >> 8) % packed.size()] ^= (uint8_t)(1 + (seed >> 24) % 255);
    }
    size_t got = Decode(decoder, io, packed.data(), packed.size(), plainSize, false, out);
    if (flips == 0 && (got != plainSize || memcmp(out.data(), plain, plainSize) != 0)) abort();
    return 0;
}
