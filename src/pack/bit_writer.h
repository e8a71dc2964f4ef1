// Most-significant-bit-first writer into a growable byte buffer: the counterpart
// of the decoder's BitReader.
#pragma once
#include <stddef.h>
#include <stdint.h>

class BitWriter {
public:
    BitWriter();
    ~BitWriter();
    BitWriter(const BitWriter&) = delete;
    BitWriter& operator=(const BitWriter&) = delete;

    // Appends the low `count` bits of value (count <= 32), most significant first.
    void put(uint32_t value, uint32_t count) {
        if (count == 0) return;
        acc_ = (acc_ << count) | (value & ((count == 32) ? 0xFFFFFFFFu : ((1u << count) - 1)));
        accBits_ += count;
        if (accBits_ >= 32) drain();
    }
    // Pads with zero bits to the next byte boundary.
    void alignToByte() {
        uint32_t pad = (8 - (accBits_ & 7)) & 7;
        put(0, pad);
    }
    // Bits written so far.
    uint64_t bitCount() const { return (uint64_t)size_ * 8 + accBits_; }

    // Whole bytes written so far (the partial byte stays in the accumulator).
    const uint8_t* data() const { return data_; }
    size_t size() const { return size_; }
    // Drops the first n whole bytes (they were handed on).
    void consume(size_t n);
    // Pads to a byte boundary and moves every bit into data().
    void finish();

private:
    void drain();
    void reserve(size_t extra);

    uint64_t acc_;
    uint32_t accBits_;
    uint8_t* data_;
    size_t size_;
    size_t capacity_;
};
