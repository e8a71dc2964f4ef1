// PPM decoder on arbitrary bytes: block headers (fresh, continuing, order 1),
// symbols and escape codes, the way the LZ decoder drives it. It must never touch
// memory outside its area nor hang. The memory size comes from the input but is
// kept small so that each run stays fast.
#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "pack/ppm_encoder.h"
#include "unpack/ppm_decoder.h"

namespace {

struct Input {
    const uint8_t* data;
    size_t size;
    size_t pos;
    static uint32_t read(void* context) {
        Input* in = static_cast<Input*>(context);
        return in->pos < in->size ? in->data[in->pos++] : (in->pos++, 0);
    }
};

// A fresh-model header gets its memory byte cut below 4 (1..4 MB).
bool ReadHeader(PpmdDecoder& dec, Input& in, uint8_t* bytes, int32_t& escape) {
    if (in.pos + 1 < in.size && (bytes[in.pos] & 0x20)) bytes[in.pos + 1] &= 3;
    return dec.readBlockHeader(PpmByteInput{&Input::read, &in}, escape);
}


// Encodes the input (stretched, at times to a few hundred KB so that 1 MB runs out) with
// the order, escape and thresholds its first bytes choose, and decodes it back.
void RoundTrip(const uint8_t* data, size_t size) {
    if (size < 4) return;
    uint32_t order = PpmOrderOfField(data[0] & 0x1F);
    if (order < 2) order = 2;
    PpmEncoder enc;
    enc.matchThreshold = 32 + data[1] % 64;
    enc.runThreshold = 4 + data[2] % 64;
    std::vector<uint8_t> plain;
    size_t target = (data[2] & 0x80) ? 300000 : 30000;
    for (uint32_t round = 0; plain.size() < target && round < 4096; ++round)
        for (size_t i = 3; i < size; ++i) plain.push_back(uint8_t(data[i] + (round % 7 == 6 ? round : 0)));
    BitWriter w;
    enc.beginEntry(false);
    enc.beginBlock(w, true, order, 1, data[3]);
    if (!enc.write(plain.data(), plain.size()) || !enc.endBlock(PpmEncoder::kEndOfEntry)) __builtin_trap();
    w.finish();

    PpmdDecoder dec;
    Input in{w.data(), w.size(), 0};
    int32_t escape = 2;
    std::vector<uint8_t> out;
    if (!dec.readBlockHeader(PpmByteInput{&Input::read, &in}, escape)) __builtin_trap();
    for (;;) {
        int c = dec.decodeChar();
        if (c < 0) __builtin_trap();
        if (c != escape) {
            out.push_back(uint8_t(c));
            continue;
        }
        int code = dec.decodeChar();
        if (code == 2) break;
        if (code == 4) {
            int c1 = dec.decodeChar(), c2 = dec.decodeChar(), c3 = dec.decodeChar(), c4 = dec.decodeChar();
            size_t d = size_t(c1) * 65536 + size_t(c2) * 256 + size_t(c3) + 2;
            if (c1 < 0 || c2 < 0 || c3 < 0 || c4 < 0 || d > out.size()) __builtin_trap();
            for (int i = 0; i < c4 + 32; ++i) out.push_back(out[out.size() - d]);
        } else if (code == 5) {
            int c1 = dec.decodeChar();
            if (c1 < 0 || out.empty()) __builtin_trap();
            for (int i = 0; i < c1 + 4; ++i) out.push_back(out.back());
        } else if (code == 1) {
            out.push_back(uint8_t(c));
        } else {
            __builtin_trap();
        }
    }
    if (out != plain || in.pos != w.size()) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Inputs starting with 0xFF are round trips; everything else is decoded.
    if (size > 0 && data[0] == 0xFF) {
        RoundTrip(data + 1, size - 1);
        return 0;
    }
    std::vector<uint8_t> bytes(data, data + size);
    PpmdDecoder dec;
    Input in{bytes.data(), size, 0};
    int32_t escape = 2;
    if (!ReadHeader(dec, in, bytes.data(), escape)) return 0;
    size_t steps = 0;
    while (steps++ < 200000 && in.pos < size + 64) {
        int c = dec.decodeChar();
        if (c < 0) break;
        if (c != escape) continue;
        int code = dec.decodeChar();
        if (code < 0 || code == 2) break;
        if (code == 0 && !ReadHeader(dec, in, bytes.data(), escape)) break;
    }
    return 0;
}
