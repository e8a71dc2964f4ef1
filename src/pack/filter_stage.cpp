#include "pack/filter_stage.h"

#include "pack/filter_detect.h"
#include "pack/lz_encoder.h"

void FilterStage::beginEntry(bool solid, LzSink* sink) {
    // The reader drops its filter definitions at every non-solid entry.
    if (!solid)
        records_.reset();
    segment_.clear();
    segmentBase_ = 0;
    blocks_ = 0;
    encoder_->beginEntry(solid, sink);
}

void FilterStage::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        size_t room = kSegment - segment_.size();
        size_t n = size < room ? size : room;
        segment_.insert(segment_.end(), data, data + n);
        data += n;
        size -= n;
        if (segment_.size() == kSegment)
            flushSegment();
    }
}

void FilterStage::endEntry() {
    flushSegment();
    encoder_->endEntry();
}

void FilterStage::flushSegment() {
    if (segment_.empty())
        return;
    std::vector<FilterBlock> blocks;
    ChooseFilters(segment_.data(), segment_.size(), blocks, caseText_);
    const uint8_t* data = segment_.data();
    size_t done = 0;
    std::vector<uint8_t> coded, record;
    for (FilterBlock b : blocks) {
        if (b.start > done)
            encoder_->write(data + done, (size_t)(b.start - done));
        const uint8_t* plain = data + b.start;
        // Offsets the reader's routines see count from the start of the entry.
        b.start += segmentBase_;
        record.clear();
        if (EncodeFilterBlock(b, plain, coded) &&
            records_.write(FilterUseFor(b, (uint32_t)coded.size()), record)) {
            encoder_->writeFilterRecord(record.data(), record.size());
            encoder_->write(coded.data(), coded.size());
            blocks_++;
        } else {
            encoder_->write(plain, b.length);
        }
        done = (size_t)(b.start - segmentBase_) + b.length;
    }
    if (done < segment_.size())
        encoder_->write(data + done, segment_.size() - done);
    segmentBase_ += segment_.size();
    segment_.clear();
}
