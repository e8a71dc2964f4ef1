/*
 * SetLength is the only place either buffer grows: Append and callers that size a buffer before
 * filling it go through it, and Free returns a buffer to the empty state the constructors set,
 * ready for reuse.
 */
#include "archive/byte_buffer.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"

// For example, capacity 100 steps to 100 + 25 + 32 = 157, while needing 400 gives 400; from empty,
// a need of 5 still gets 32.
static size_t GrownCapacity(size_t needed, size_t capacity) {
    size_t stepped = capacity + capacity / 4 + 32;
    return needed > stepped ? needed : stepped;
}

void ByteBuffer::SetLength(size_t length) {
    if (length > capacity_) {
        size_t capacity = GrownCapacity(length, capacity_);
        uint8_t* grown = (uint8_t*)realloc(data_, capacity);
        if (grown == nullptr) ReportOutOfMemory();
        data_ = grown;
        capacity_ = capacity;
    }
    length_ = length;
}

void ByteBuffer::Append(const void* data, size_t count) {
    // The old length is taken before SetLength, which moves length_ and may move data_.
    size_t at = length_;
    SetLength(length_ + count);
    // A count of 0 skips memcpy, since data_ may still be null on an empty buffer.
    if (count != 0) memcpy(data_ + at, data, count);
}

void ByteBuffer::Free() {
    free(data_);
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}

void WideBuffer::SetLength(size_t length) {
    if (length > capacity_) {
        size_t capacity = GrownCapacity(length, capacity_);
        // Capacity counts units, so the byte size is capacity times sizeof(WideChar).
        WideChar* grown = (WideChar*)realloc(data_, capacity * sizeof(WideChar));
        if (grown == nullptr) ReportOutOfMemory();
        data_ = grown;
        capacity_ = capacity;
    }
    length_ = length;
}

void WideBuffer::Free() {
    free(data_);
    data_ = nullptr;
    length_ = 0;
    capacity_ = 0;
}
