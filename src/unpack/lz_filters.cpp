// Filter records of the LZ stream and the writing of the window through the
// pending filters.
#include <new>

#include "base/error_report.h"
#include "unpack/filter_queue.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

namespace {

// Record bytes from the bit stream: 8-bit values, refilling near the end of the
// input; -1 once the input is exhausted.
int nextRecordByteLz(void* context) {
    LzDecoder* d = (LzDecoder*)context;
    return d->nextRecordBit8();
}

void writeWindowSink(void* context, uint32_t from, uint32_t to) {
    ((LzDecoder*)context)->writeWindowRange(from, to);
}

void writeFilteredSink(void* context, const uint8_t* data, uint32_t size) {
    LzDecoder* d = (LzDecoder*)context;
    d->io().writeUnpacked(data, size);
    d->writtenSize += size;
}

uint64_t writtenSizeSink(void* context) { return ((LzDecoder*)context)->writtenSize; }

}  // namespace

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
    return filterQueue().readFilterRecord(nextRecordByteLz, this, outPos_, flushedPos_);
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
