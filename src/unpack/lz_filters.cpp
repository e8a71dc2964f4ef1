// Filter records of the LZ stream and the writing of the window through the
// pending filters.
#include <new>

#include "base/error_report.h"
#include "unpack/filter_queue.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

// Record bytes from the bit stream: 8-bit values, refilling near the end of the
// input; -1 once the input is exhausted.
int LzDecoder::nextRecordByte(void* context) {
    LzDecoder* d = (LzDecoder*)context;
    return d->nextRecordBit8();
}

void LzDecoder::writeWindowSink(void* context, uint32_t from, uint32_t to) {
    ((LzDecoder*)context)->writeWindowRange(from, to);
}

void LzDecoder::writeFilteredSink(void* context, const uint8_t* data, uint32_t size) {
    LzDecoder* d = (LzDecoder*)context;
    d->io_.writeUnpacked(data, size);
    d->writtenSize_ += size;
}

uint64_t LzDecoder::writtenSizeSink(void* context) { return ((LzDecoder*)context)->writtenSize_; }

FilterQueue& LzDecoder::filterQueue() {
    if (filters_ == nullptr) {
        filters_ = new (std::nothrow) FilterQueue();
        if (filters_ == nullptr) ReportOutOfMemory();
    }
    return *filters_;
}

int LzDecoder::nextRecordBit8() {
    if (reader_.bytePos >= inputEnd_ - 1 && !refillInput()) return -1;
    return (int)reader_.getBits(8);
}

bool LzDecoder::readFilterRecord(bool fromPpm) {
    if (fromPpm) return readPpmFilterRecord();
    return filterQueue().readFilterRecord(nextRecordByte, this, outPos_, flushedPos_);
}

void LzDecoder::resetFilters() {
    if (filters_ != nullptr) filters_->resetFilters();
}

void LzDecoder::releaseFilters() {
    delete filters_;
    filters_ = nullptr;
}

void LzDecoder::flushWindow() {
    if (filters_ == nullptr || !filters_->hasPending()) {
        writeWindowRange(flushedPos_, outPos_);
        flushedPos_ = outPos_;
        return;
    }
    FilterSink sink = {this, writeWindowSink, writeFilteredSink, writtenSizeSink};
    flushedPos_ = filters_->flushWindow(window_, flushedPos_, outPos_, sink);
}
