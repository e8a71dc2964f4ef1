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
    // Fewer than 32 bits wait in the accumulator, so a put never overflows it and
    // whole 32-bit words leave it at once.
    void put(uint32_t value, uint32_t count) {
        acc_ = (acc_ << count) | (value & ((1ull << count) - 1));
        accBits_ += count;
        if (accBits_ >= 32) {
            if (size_ + 4 > capacity_) reserve(4);
            uint32_t word = (uint32_t)(acc_ >> (accBits_ - 32));
            data_[size_] = (uint8_t)(word >> 24);
            data_[size_ + 1] = (uint8_t)(word >> 16);
            data_[size_ + 2] = (uint8_t)(word >> 8);
            data_[size_ + 3] = (uint8_t)word;
            size_ += 4;
            accBits_ -= 32;
        }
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
