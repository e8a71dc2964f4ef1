/*
 * Out-of-line parts of BitWriter: growing the buffer, draining whole bytes out of the accumulator,
 * and dropping bytes already handed on. put and alignToByte fill the accumulator, and finish
 * empties it into data().
 */
#include "pack/bit_writer.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"

BitWriter::BitWriter() : acc_(0), accBits_(0), data_(nullptr), size_(0), capacity_(0) {}

BitWriter::~BitWriter() { free(data_); }

void BitWriter::reserve(size_t extra) {
    if (size_ + extra <= capacity_) return;
    // Grows by a quarter plus 4096 bytes, so repeated small reserves stay cheap: capacity 0
    // becomes 4096, and 4096 becomes 9216.
    size_t wanted = capacity_ + capacity_ / 4 + 4096;
    if (wanted < size_ + extra) wanted = size_ + extra;
    uint8_t* grown = (uint8_t*)realloc(data_, wanted);
    if (grown == nullptr) ReportOutOfMemory();
    data_ = grown;
    capacity_ = wanted;
}

void BitWriter::drain() {
    // After any put fewer than 32 bits remain, so at most three whole bytes leave here and 8 bytes
    // of room covers them.
    reserve(8);
    while (accBits_ >= 8) {
        accBits_ -= 8;
        data_[size_++] = (uint8_t)(acc_ >> accBits_);
    }
    // Clears the bits just written so that later shifts carry only the leftover ones.
    acc_ &= (accBits_ == 0) ? 0 : ((1ull << accBits_) - 1);
}

void BitWriter::consume(size_t n) {
    if (n > size_) n = size_;
    memmove(data_, data_ + n, size_ - n);
    size_ -= n;
}

void BitWriter::finish() {
    alignToByte();
    drain();
}
