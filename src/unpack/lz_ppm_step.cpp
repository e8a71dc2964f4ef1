// PPM blocks inside the LZ stream: the block header and one decoding step with
// the escape codes that carry tables, filter records and matches.
#include <new>

#include "base/error_report.h"
#include "unpack/filter_queue.h"
#include "unpack/lz_decoder.h"
#include "unpack/ppm_decoder.h"

namespace {

int nextPpmRecordByte(void* context) { return static_cast<PpmdDecoder*>(context)->decodeChar(); }

}  // namespace

uint32_t LzDecoder::nextPpmInputByte(void* context) { return static_cast<LzDecoder*>(context)->nextInputByte(); }

bool LzDecoder::readPpmBlockHeader() {
    if (ppm_ == nullptr) {
        ppm_ = new (std::nothrow) PpmdDecoder;
        if (ppm_ == nullptr) ReportOutOfMemory();
    }
    PpmByteInput input = {nextPpmInputByte, this};
    return ppm_->readBlockHeader(input, ppmEscape_);
}

bool LzDecoder::decodePpmStep() {
    if (ppm_ == nullptr) return false;
    // Literals in a row without going back to the loop: as many as the loop would
    // take before its next flush, window wrap or refill.
    uint32_t room = (flushedPos_ - outPos_) & kWindowMask;
    if (room == 0) room = kWindowSize;
    uint32_t n = room >= kFlushMargin ? room - (kFlushMargin - 1) : 1;
    if (n > kWindowSize - outPos_) n = kWindowSize - outPos_;
    uint32_t stored = 0;
    int c = ppm_->decodeRun(window_ + outPos_, n, ppmEscape_, &reader_.bytePos, inputBorder_, stored);
    outPos_ += stored;
    if (c == PpmdDecoder::kRunStopped) return true;
    if (c < 0) return false;
    int code = ppm_->decodeChar();
    switch (code) {
        case 0:  // a block header follows: LZ tables or another PPM block
            return readCodeTables();
        case -1:
        case 2:  // end of the entry's data
            return false;
        case 3:
            return readFilterRecord(true);
        case 4: {
            int c1 = ppm_->decodeChar();
            if (c1 < 0) return false;
            int c2 = ppm_->decodeChar();
            if (c2 < 0) return false;
            int c3 = ppm_->decodeChar();
            if (c3 < 0) return false;
            int c4 = ppm_->decodeChar();
            if (c4 < 0) return false;
            uint32_t distance = uint32_t(c1) * 65536 + uint32_t(c2) * 256 + uint32_t(c3);
            copyPpmMatch(uint32_t(c4) + 32, distance + 2);
            return true;
        }
        case 5: {
            int c1 = ppm_->decodeChar();
            if (c1 < 0) return false;
            copyPpmMatch(uint32_t(c1) + 4, 1);
            return true;
        }
        default:  // 1 and every unassigned code: the escape byte itself
            putByte(uint8_t(c));
            return true;
    }
}

void LzDecoder::releasePpm() {
    delete ppm_;
    ppm_ = nullptr;
}

bool LzDecoder::readPpmFilterRecord() {
    if (ppm_ == nullptr) return false;
    return filterQueue().readFilterRecord(nextPpmRecordByte, ppm_, outPos_, flushedPos_);
}
