// Most-significant-bit-first reader over a fixed byte buffer. It never refills
// itself: whoever owns the buffer keeps enough valid bytes ahead of the position.
#pragma once
#include <stdint.h>
#include <string.h>

class BitReader {
public:
    static const int32_t kBufferSize = 32768;
    // Zeroed bytes behind the buffer: a reader that runs a little past the valid
    // data (damaged input) still loads from owned memory.
    static const int32_t kPadding = 256;

    BitReader();
    ~BitReader();
    BitReader(const BitReader&) = delete;
    BitReader& operator=(const BitReader&) = delete;

    uint8_t* buffer() { return buffer_; }
    const uint8_t* buffer() const { return buffer_; }

    // Copies min(size, kBufferSize) bytes to the buffer start and rewinds.
    void load(const uint8_t* data, uint32_t size);
    void rewind() { bytePos = 0; bitPos = 0; }

    // The next 16 bits, the reader does not move. Reads a 4-byte window so the
    // caller must stay within kPadding - 4 bytes past the buffer.
    uint32_t peek16() const {
        uint32_t v;
        memcpy(&v, buffer_ + bytePos, 4);
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        v = __builtin_bswap32(v);
#else
        const uint8_t* p = buffer_ + bytePos;
        v = ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
#endif
        return (v << bitPos) >> 16;
    }
    void skip(uint32_t n) {
        bitPos += n;
        bytePos += bitPos >> 3;
        bitPos &= 7;
    }
    // An n-bit value, 1 <= n <= 16.
    uint32_t getBits(uint32_t n) {
        uint32_t v = peek16() >> (16 - n);
        skip(n);
        return v;
    }
    void alignToByte() { skip((8 - bitPos) & 7); }

    // True when the position lies beyond the buffer (only damaged data gets there).
    bool overrun() const { return bytePos > kBufferSize; }

    int32_t bytePos;
    uint32_t bitPos;

private:
    uint8_t* buffer_;
};
