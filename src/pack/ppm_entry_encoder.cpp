/*
 * Packs archive entries with a PPM model, holding back the first kEscapeSample bytes of each entry
 * so the escape byte can be chosen from them before the block header is written. beginEntry resets
 * the per-entry state. write fills pending_ until the sample is full, then calls startBlock, which
 * opens the block and codes the sample. endEntry starts the block itself when the entry ended
 * before the sample filled, then closes it. Each step passes whatever the bit writer holds to the
 * sink through handOn.
 */
#include "pack/ppm_entry_encoder.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"

namespace {

// Data looked at before the escape byte of an entry is chosen.
const size_t kEscapeSample = 1 << 16;

size_t CountOf(const uint8_t* data, size_t size, uint8_t c) {
    size_t n = 0;
    for (size_t i = 0; i < size; ++i) n += data[i] == c;
    return n;
}

// A decimal number of at most four digits; advances text.
bool ReadNumber(const char*& text, uint32_t& value) {
    value = 0;
    int digits = 0;
    while (*text >= '0' && *text <= '9') {
        // A fifth digit fails, so value stays at most 9999 and cannot overflow; "12345" fails on
        // its fifth digit.
        if (++digits > 4) return false;
        value = value * 10 + uint32_t(*text++ - '0');
    }
    // No digits, as in ":16" or an empty string, is a failure; otherwise text is left at the first
    // non-digit.
    return digits > 0;
}

}  // namespace

// Accepts "6" with the default memory, or "6:32"; trailing text such as "6:32x" or "6:" fails, and
// settings is only written when the whole text parses and lies in range.
bool ParsePpmSettings(const char* text, PpmSettings& settings) {
    if (text == nullptr) return false;
    uint32_t order = 0, megabytes = PpmSettings::kDefaultMegabytes;
    if (!ReadNumber(text, order)) return false;
    if (*text == ':') {
        ++text;
        if (!ReadNumber(text, megabytes)) return false;
    }
    if (*text != '\0' || !PpmSettings::valid(order, megabytes)) return false;
    settings.order = order;
    settings.megabytes = megabytes;
    return true;
}

PpmEntryEncoder::PpmEntryEncoder(const PpmSettings& settings)
    : settings_(settings), sink_(nullptr), packedSize_(0), solid_(false), blockStarted_(false),
      modelStarted_(false), failed_(false), pending_(nullptr), pendingSize_(0) {
    // Settings that did not come through ParsePpmSettings are clamped rather than rejected, so
    // order 100 becomes 64 and 0 MB becomes 1.
    if (settings_.order < PpmSettings::kMinOrder) settings_.order = PpmSettings::kMinOrder;
    if (settings_.order > PpmSettings::kMaxOrder) settings_.order = PpmSettings::kMaxOrder;
    if (settings_.megabytes < PpmSettings::kMinMegabytes) settings_.megabytes = PpmSettings::kMinMegabytes;
    if (settings_.megabytes > PpmSettings::kMaxMegabytes) settings_.megabytes = PpmSettings::kMaxMegabytes;
    // One sample buffer for the encoder's whole life, reused by every entry.
    pending_ = static_cast<uint8_t*>(malloc(kEscapeSample));
    if (pending_ == nullptr) ReportOutOfMemory();
}

PpmEntryEncoder::~PpmEntryEncoder() { free(pending_); }

void PpmEntryEncoder::beginEntry(bool solid, LzSink* sink) {
    sink_ = sink;
    packedSize_ = 0;
    // A solid entry continues the model only once some block has started it, so the first entry
    // always gets a fresh model.
    solid_ = solid && modelStarted_;
    failed_ = false;
    blockStarted_ = false;
    pendingSize_ = 0;
    encoder_.beginEntry(solid_);
}

void PpmEntryEncoder::startBlock() {
    // A fresh model takes the rarest byte of the sample as its escape; a continued
    // one changes it only when the current one is clearly worse.
    int escape = -1;
    uint8_t best = PpmEncoder::chooseEscape(pending_, pendingSize_);
    if (!solid_) {
        escape = best;
    } else {
        size_t now = CountOf(pending_, pendingSize_, uint8_t(encoder_.escape()));
        size_t then = CountOf(pending_, pendingSize_, best);
        // With the current escape seen 100 times and best 30 times, 100 > 76 and best is taken; at
        // 70 it is not, and -1 is passed on.
        if (now > 2 * then + 16) escape = best;
    }
    encoder_.beginBlock(out_, !solid_, settings_.effectiveOrder(), settings_.megabytes, escape);
    modelStarted_ = true;
    blockStarted_ = true;
    // The sample is coded only after the header carrying the escape; a failed write marks the
    // entry failed, but coding goes on.
    if (!encoder_.write(pending_, pendingSize_)) failed_ = true;
    pendingSize_ = 0;
    handOn();
}

void PpmEntryEncoder::write(const uint8_t* data, size_t size) {
    if (!blockStarted_) {
        // Only what fills the sample is copied; the rest of this call goes straight to the encoder
        // once the block is started.
        size_t n = kEscapeSample - pendingSize_;
        if (n > size) n = size;
        memcpy(pending_ + pendingSize_, data, n);
        pendingSize_ += n;
        data += n;
        size -= n;
        if (pendingSize_ < kEscapeSample) return;
        startBlock();
    }
    if (size > 0 && !encoder_.write(data, size)) failed_ = true;
    handOn();
}

void PpmEntryEncoder::endEntry() {
    // An entry shorter than the sample, even an empty one, gets its block here, with the escape
    // chosen from what it held.
    if (!blockStarted_) startBlock();
    if (!encoder_.endBlock(PpmEncoder::kEndOfEntry)) failed_ = true;
    // The writer's last bits are finished before the final hand-on, so packedSize_ covers the
    // whole entry.
    out_.finish();
    handOn();
    blockStarted_ = false;
}

void PpmEntryEncoder::handOn() {
    // Without a sink the bytes are still counted and consumed, so packedSize_ stays right.
    if (out_.size() == 0) return;
    if (sink_ != nullptr) sink_->write(out_.data(), out_.size());
    packedSize_ += out_.size();
    out_.consume(out_.size());
}
