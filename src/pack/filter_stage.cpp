#include "pack/filter_stage.h"

#include "pack/filter_detect.h"
#include "pack/lz_encoder.h"

namespace {

// One segment as the stage sends it: plain(bytes, n) for bytes that go unfiltered,
// filtered(block, coded) for a block in its coded form, which returns false when
// the block must go plain after all. Offsets the reader's routines see count from
// the start of the entry: base is the segment's offset there.
template <class Plain, class Filtered>
void WalkSegment(const uint8_t* data, size_t size, uint64_t base, bool caseText, Plain plain, Filtered filtered) {
    std::vector<FilterBlock> blocks;
    ChooseFilters(data, size, blocks, caseText);
    size_t done = 0;
    std::vector<uint8_t> coded;
    for (FilterBlock b : blocks) {
        if (b.start > done)
            plain(data + done, (size_t)(b.start - done));
        const uint8_t* bytes = data + b.start;
        done = (size_t)b.start + b.length;
        b.start += base;
        if (!EncodeFilterBlock(b, bytes, coded) || !filtered(b, coded))
            plain(bytes, b.length);
    }
    if (done < size)
        plain(data + done, size - done);
}

}  // namespace

void FilterStage::beginEntry(bool solid, LzSink* sink) {
    // The reader drops its filter definitions at every non-solid entry.
    if (!solid)
        records_.reset();
    segment_.clear();
    segmentBase_ = 0;
    blocks_ = 0;
    encoder_->beginEntry(solid, sink);
}

void FilterStage::beginDetachedEntry(const uint8_t* history, size_t historySize, LzSink* sink) {
    // The reader still holds the definitions of the entries before the cut, which
    // this encoder may never have seen.
    records_.restart();
    segment_.clear();
    segmentBase_ = 0;
    blocks_ = 0;
    encoder_->beginDetachedEntry(history, historySize, sink);
}

void FilterStage::beginPiece(uint64_t cut, const uint8_t* history, size_t historySize,
                             const FilterRecordWriter& numbering, LzSink* sink) {
    // The numbering goes on from the cut: a reset here would drop the uses of the
    // piece before that the reader has queued but not run yet. (It still sends one
    // when the entry began detached and nothing was sent since: then none is queued.)
    records_ = numbering;
    segment_.clear();
    segmentBase_ = cut;
    blocks_ = 0;
    encoder_->beginDetachedEntry(history, historySize, sink);
}

void FilterStage::endPiece() {
    flushSegment();
    encoder_->endPiece();
}

FilterRecordWriter FilterStage::NumberingAtStart(bool detached) {
    FilterRecordWriter numbering;
    if (detached)
        numbering.restart();
    return numbering;
}

void FilterStage::FollowSegment(const uint8_t* data, size_t size, uint64_t offset, bool caseText,
                                FilterRecordWriter& numbering, std::vector<uint8_t>* window) {
    std::vector<uint8_t> record;
    WalkSegment(
        data, size, offset, caseText,
        [&](const uint8_t* bytes, size_t n) {
            if (window != nullptr)
                window->insert(window->end(), bytes, bytes + n);
        },
        [&](const FilterBlock& b, const std::vector<uint8_t>& coded) {
            record.clear();
            if (!numbering.write(FilterUseFor(b, (uint32_t)coded.size()), record))
                return false;
            if (window != nullptr)
                window->insert(window->end(), coded.begin(), coded.end());
            return true;
        });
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

void FilterStage::endEntry(bool detachNext) {
    flushSegment();
    encoder_->endEntry(detachNext);
}

void FilterStage::flushSegment() {
    if (segment_.empty())
        return;
    std::vector<uint8_t> record;
    WalkSegment(
        segment_.data(), segment_.size(), segmentBase_, caseText_,
        [&](const uint8_t* bytes, size_t n) { encoder_->write(bytes, n); },
        [&](const FilterBlock& b, const std::vector<uint8_t>& coded) {
            // Records of the standard programs always fit, so whether a block goes
            // filtered depends on its data alone (AppendWindowBytes counts on it).
            record.clear();
            if (!records_.write(FilterUseFor(b, (uint32_t)coded.size()), record))
                return false;
            encoder_->writeFilterRecord(record.data(), record.size());
            encoder_->write(coded.data(), coded.size());
            blocks_++;
            return true;
        });
    segmentBase_ += segment_.size();
    segment_.clear();
}

void FilterStage::AppendWindowBytes(const uint8_t* data, size_t size, bool caseText, std::vector<uint8_t>& out,
                                    size_t firstSegment) {
    for (uint64_t at = (uint64_t)firstSegment * kSegment; at < size; at += kSegment) {
        size_t n = size - at < kSegment ? (size_t)(size - at) : kSegment;
        WalkSegment(
            data + at, n, at, caseText, [&](const uint8_t* bytes, size_t k) { out.insert(out.end(), bytes, bytes + k); },
            [&](const FilterBlock&, const std::vector<uint8_t>& coded) {
                out.insert(out.end(), coded.begin(), coded.end());
                return true;
            });
    }
}
