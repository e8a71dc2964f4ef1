/*
 * Owns the BitReader buffer, which is allocated zeroed with padding behind it. load copies at most
 * kBufferSize bytes and then rewinds.
 */
#include "unpack/bit_reader.h"

#include <stdlib.h>

#include "base/error_report.h"

BitReader::BitReader() : bytePos(0), bitPos(0) {
    buffer_ = (uint8_t*)calloc(kBufferSize + kPadding, 1);
    if (buffer_ == nullptr) ReportOutOfMemory();
}

BitReader::~BitReader() { free(buffer_); }

void BitReader::load(const uint8_t* data, uint32_t size) {
    if (size > (uint32_t)kBufferSize) size = kBufferSize;
    memcpy(buffer_, data, size);
    rewind();
}
