// Growable arrays for header bytes, sub-block data and UTF-16 text. Growing past the
// capacity reallocates to the larger of the needed length and capacity + capacity/4
// + 32; a failed allocation ends the run with the memory error. A smaller length
// never shrinks the allocation.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "platform/text_encoding.h"  // WideChar

class ByteBuffer {
public:
    ByteBuffer() : data_(nullptr), length_(0), capacity_(0) {}
    ~ByteBuffer() { Free(); }
    ByteBuffer(const ByteBuffer&) = delete;
    ByteBuffer& operator=(const ByteBuffer&) = delete;

    void SetLength(size_t length);
    // Appends bytes, growing as needed.
    void Append(const void* data, size_t count);
    void Free();

    uint8_t* Data() { return data_; }
    const uint8_t* Data() const { return data_; }
    size_t Length() const { return length_; }
    size_t Capacity() const { return capacity_; }

private:
    uint8_t* data_;
    size_t length_;
    size_t capacity_;
};

class WideBuffer {
public:
    WideBuffer() : data_(nullptr), length_(0), capacity_(0) {}
    ~WideBuffer() { Free(); }
    WideBuffer(const WideBuffer&) = delete;
    WideBuffer& operator=(const WideBuffer&) = delete;

    void SetLength(size_t length);
    void Free();

    WideChar* Data() { return data_; }
    size_t Length() const { return length_; }
    size_t Capacity() const { return capacity_; }

private:
    WideChar* data_;
    size_t length_;
    size_t capacity_;
};
