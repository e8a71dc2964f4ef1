// Shared helpers of the LZ tests: running the encoder into memory, running the
// decoder over memory, and test data.
#pragma once
#include <stdint.h>

#include <random>
#include <string>
#include <vector>

#include "pack/lz_encoder.h"
#include "support/test_ui.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

namespace lztest {

typedef std::vector<uint8_t> Bytes;

struct VectorSink : LzSink {
    Bytes data;
    void write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
};

// Packs each entry with one encoder; entries after the first are solid when asked.
inline std::vector<Bytes> Pack(int level, const std::vector<Bytes>& entries, bool solid, size_t pieceSize = 0) {
    LzEncoder encoder(level);
    std::vector<Bytes> packed;
    for (size_t i = 0; i < entries.size(); i++) {
        VectorSink sink;
        encoder.beginEntry(solid && i > 0, &sink);
        const Bytes& e = entries[i];
        if (pieceSize == 0) {
            encoder.write(e.data(), e.size());
        } else {
            for (size_t at = 0; at < e.size(); at += pieceSize)
                encoder.write(e.data() + at, std::min(pieceSize, e.size() - at));
        }
        encoder.endEntry();
        EXPECT_EQ(encoder.packedSize(), sink.data.size());
        packed.push_back(sink.data);
    }
    return packed;
}

// One decoder over memory input and output.
struct MemoryDecoder {
    UnpackIo io;
    LzDecoder decoder;
    MemoryDecoder() : decoder(io) {}

    Bytes decode(const Bytes& packed, uint64_t expectedSize, bool solid, uint32_t* crc = nullptr,
                 uint32_t version = 29) {
        Bytes out(expectedSize + 1);
        io.setMemoryInput(packed.data(), packed.size());
        io.setMemoryOutput(out.data(), (uint32_t)out.size());
        io.unpackedWritten = 0;
        io.unpackedCrc = 0xFFFFFFFFu;
        decoder.expectedSize = expectedSize;
        decoder.decodeFile(version, solid);
        out.resize(io.unpackedWritten);
        if (crc != nullptr) *crc = io.unpackedCrc ^ 0xFFFFFFFFu;
        return out;
    }
};

inline Bytes RandomBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(n);
    for (auto& c : b) c = (uint8_t)rng();
    return b;
}

// Word-salad text with a skewed vocabulary: many matches at short and middle
// distances, literals with a text-like distribution.
inline Bytes TextBytes(size_t n, uint32_t seed) {
    static const char* kWords[] = {"the", "window", "decoder", "of", "and", "a", "match", "length",
                                   "distance", "table", "symbol", "is", "to", "in", "block", "entry",
                                   "huffman", "code", "bits", "solid", "archive", "filter", "data"};
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n);
    while (b.size() < n) {
        uint32_t r = rng();
        std::string w = kWords[(r % 23) * (r % 23) / 23];
        if (r % 97 == 0) w += std::to_string(rng() % 100000);
        b.insert(b.end(), w.begin(), w.end());
        b.push_back(r % 13 == 0 ? '\n' : (r % 7 == 0 ? ',' : ' '));
    }
    b.resize(n);
    return b;
}

// Record-structured binary: little-endian counters, offsets and flags, the way
// tables in executables look.
inline Bytes BinaryBytes(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b;
    b.reserve(n + 16);
    uint32_t counter = rng() % 1000;
    while (b.size() < n) {
        uint32_t kind = rng() % 4;
        uint32_t v = kind == 0 ? counter++ : kind == 1 ? 0x00401000 + (rng() % 4096) * 16 : kind == 2 ? 0 : rng() % 256;
        for (int i = 0; i < 4; i++) b.push_back((uint8_t)(v >> (8 * i)));
        if (rng() % 8 == 0) b.push_back(0xE8);
    }
    b.resize(n);
    return b;
}

}  // namespace lztest
