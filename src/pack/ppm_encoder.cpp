/*
 * Runs the shared PPM model in encoding mode, with matches and runs layered on top. EncodingCoder
 * adapts the range encoder so that PpmModel::codeSymbol steers toward a known byte, and the put
 * helpers emit literals, escapes, matches and runs through it. write keeps a sliding copy of the
 * decoder's window with a hash of 4-byte strings, and at each position tries a run, then a match,
 * then a literal. beginBlock must precede write, because it binds the range coder to the output
 * and may start a fresh model.
 */
#include "pack/ppm_encoder.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"

namespace {

// The encoder's side of PpmModel::codeSymbol: the known byte picks the state.
struct EncodingCoder {
    RangeEncoder& rc;
    // The byte being encoded; every hit test compares against it.
    uint32_t target;

    bool scale(uint32_t total) { return rc.scale(total); }
    // The probability argument is not read; the symbol is compared with the target.
    bool binaryHit(uint32_t /*probability*/, uint32_t symbol) {
        rc.scaleShift(14);
        return symbol == target;
    }
    bool hit(uint32_t symbol, uint32_t /*cumulative*/) const { return symbol == target; }
    bool below(uint32_t /*cumulative*/) const { return true; }
    void code(uint32_t low, uint32_t high) { rc.encode(low, high); }
    void normalize() { rc.normalize(); }
};

// 2^20 heads of int32, 4 MiB in all.
const uint32_t kHashBits = 20;
const size_t kWindowReach = 0x400000 - 512;  // stay clear of the window's own end
const size_t kKeep = 0x400000;               // history kept when sliding
const size_t kChunk = 1 << 20;               // data appended per step
// An append of at most kChunk always fits after one slide, which leaves at most kKeep bytes.
const size_t kHistoryCapacity = kKeep + kChunk;
const uint32_t kMatchAnyOrder = 10;

}  // namespace

// Defaults to thresholds of 128 for matches and 64 for runs, and to escape 2, as for a non-solid
// entry.
PpmEncoder::PpmEncoder()
    : matchThreshold(128), runThreshold(64), escape_(2), inBlock_(false), history_(nullptr),
      historySize_(0), historyCapacity_(kHistoryCapacity), hashed_(0), hashHeads_(nullptr),
      restartsSeen_(0), restartPos_(0) {
    coder_.init(nullptr);
    history_ = static_cast<uint8_t*>(malloc(historyCapacity_));
    hashHeads_ = static_cast<int32_t*>(malloc(sizeof(int32_t) << kHashBits));
    if (history_ == nullptr || hashHeads_ == nullptr) ReportOutOfMemory();
    // Every head starts at -1, meaning no earlier position.
    memset(hashHeads_, 0xFF, sizeof(int32_t) << kHashBits);
}

PpmEncoder::~PpmEncoder() {
    free(history_);
    free(hashHeads_);
}

// Above 16, orders step down to 16 plus a multiple of 3: 20 and 21 become 19, 22 stays; values
// outside 2..64 are clamped.
uint32_t PpmEncoder::expressibleOrder(uint32_t requested) {
    if (requested < kMinOrder) return kMinOrder;
    if (requested > kMaxOrder) return kMaxOrder;
    if (requested <= 16) return requested;
    return 16 + (requested - 16) / 3 * 3;
}

// Order 2 gives 1, 16 gives 15, 19 gives 16 and 64 gives 31, so every field fits in 5 bits.
uint32_t PpmEncoder::orderField(uint32_t order) {
    if (order <= 16) return order - 1;
    return (order - 16) / 3 + 15;
}

// Ties go to the lowest byte, because only a strictly smaller count replaces best; empty data
// yields 0.
uint8_t PpmEncoder::chooseEscape(const uint8_t* data, size_t size) {
    size_t counts[256] = {0};
    for (size_t i = 0; i < size; ++i) counts[data[i]]++;
    uint32_t best = 0;
    for (uint32_t c = 1; c < 256; ++c)
        if (counts[c] < counts[best]) best = c;
    return uint8_t(best);
}

// Solid entries keep the escape and window state; non-solid ones clear them but leave the model.
void PpmEncoder::beginEntry(bool solid) {
    if (solid) return;
    escape_ = 2;
    historySize_ = 0;
    hashed_ = 0;
    restartPos_ = 0;
    memset(hashHeads_, 0xFF, sizeof(int32_t) << kHashBits);
}

void PpmEncoder::beginBlock(BitWriter& out, bool fresh, uint32_t order, uint32_t megabytes,
                            int escape) {
    // Bit 7 is always set, bit 6 flags an escape byte that follows, bit 5 flags a fresh model with
    // a size byte, and the low 5 bits hold the order field.
    uint32_t flags = 0x80;
    if (fresh) {
        order = expressibleOrder(order);
        if (megabytes < kMinMegabytes) megabytes = kMinMegabytes;
        if (megabytes > kMaxMegabytes) megabytes = kMaxMegabytes;
        flags |= 0x20 | orderField(order);
    } else {
        // A continuing block still fills the order field, with the current order or 2 when no
        // model exists.
        flags |= orderField(model_.maxOrder != 0 ? model_.maxOrder : 2);
    }
    // A fresh model always names its escape byte: the decoder's may be anything.
    bool newEscape = escape >= 0 && (escape != escape_ || fresh);
    if (newEscape) flags |= 0x40;
    out.put(flags, 8);
    // Stored minus one, so 1..256 fits a byte.
    if (fresh) out.put(megabytes - 1, 8);
    if (newEscape) {
        escape_ = escape & 0xFF;
        out.put(uint32_t(escape_), 8);
    }
    // The range coder writes right after the header bytes.
    coder_.init(&out);
    if (fresh) {
        model_.memory.reserve(megabytes);
        model_.startModel(order);
        restartsSeen_ = 0;
        restartPos_ = historySize_;  // the new model knows nothing before here
    }
    inBlock_ = true;
}

bool PpmEncoder::putSymbol(uint8_t symbol) {
    EncodingCoder c{coder_, symbol};
    return model_.codeSymbol(c) == int(symbol);
}

bool PpmEncoder::putLiteral(uint8_t c) {
    // The escape byte as data codes as escape followed by code 1.
    if (int32_t(c) == escape_) return putSymbol(c) && putSymbol(uint8_t(kLiteralEscape));
    return putSymbol(c);
}

bool PpmEncoder::putMatch(uint32_t length, uint32_t distance) {
    // Distance minus 2 goes in three bytes and length minus 32 in one: distance 2 codes as 0, and
    // lengths 32..287 as 0..255.
    uint32_t d = distance - 2;
    return putSymbol(uint8_t(escape_)) && putSymbol(uint8_t(kLongMatch)) &&
           putSymbol(uint8_t(d >> 16)) && putSymbol(uint8_t(d >> 8)) && putSymbol(uint8_t(d)) &&
           putSymbol(uint8_t(length - kMinMatch));
}

bool PpmEncoder::putRun(uint32_t length) {
    // Lengths 4..259 code as 0..255.
    return putSymbol(uint8_t(escape_)) && putSymbol(uint8_t(kRun)) &&
           putSymbol(uint8_t(length - kMinRun));
}

bool PpmEncoder::endBlock(uint32_t code) {
    bool ok = putSymbol(uint8_t(escape_)) && putSymbol(uint8_t(code));
    // Flushes even after a failure, so the coder ends the block either way.
    coder_.flush();
    inBlock_ = false;
    return ok;
}

uint32_t PpmEncoder::hashAt(size_t pos) const {
    uint32_t v;
    memcpy(&v, history_ + pos, 4);
    // Reads four bytes at pos, so pos+4 must not exceed historySize_; keeps the top kHashBits bits
    // of the product.
    return (v * 2654435761u) >> (32 - kHashBits);
}

// Only the latest position per hash survives.
void PpmEncoder::insertHash(size_t pos) { hashHeads_[hashAt(pos)] = int32_t(pos); }

void PpmEncoder::slideHistory() {
    // Keeps the last kKeep bytes and shifts every position down by the dropped amount. Heads into
    // the dropped part become -1, and hashed_ and restartPos_ clamp at 0.
    if (historySize_ <= kKeep) return;
    size_t shift = historySize_ - kKeep;
    memmove(history_, history_ + shift, kKeep);
    historySize_ = kKeep;
    hashed_ = hashed_ > shift ? hashed_ - shift : 0;
    restartPos_ = restartPos_ > shift ? restartPos_ - shift : 0;
    int32_t* h = hashHeads_;
    for (size_t i = 0; i < (size_t(1) << kHashBits); ++i)
        h[i] = h[i] >= int32_t(shift) ? h[i] - int32_t(shift) : -1;
}

void PpmEncoder::appendHistory(const uint8_t* data, size_t size) {
    if (historySize_ + size > historyCapacity_) slideHistory();
    memcpy(history_ + historySize_, data, size);
    historySize_ += size;
}

// Hashes for these bytes are not added here; the next write inserts them as it catches up.
void PpmEncoder::addHistory(const uint8_t* data, size_t size) {
    while (size > 0) {
        size_t n = size < kChunk ? size : kChunk;
        appendHistory(data, n);
        data += n;
        size -= n;
    }
}

bool PpmEncoder::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        size_t n = size < kChunk ? size : kChunk;
        appendHistory(data, n);
        data += n;
        size -= n;

        const uint8_t* h = history_;
        size_t end = historySize_;
        // Coding starts at the chunk just appended; any slide has already moved end down.
        size_t i = end - n;
        while (i < end) {
            // Every earlier position that has four bytes behind it is findable.
            while (hashed_ < i && hashed_ + 4 <= end) insertHash(hashed_++);
            uint8_t c = h[i];
            size_t left = end - i;
            // A changed restart count makes the current position the new restart point.
            if (model_.restarts != restartsSeen_) {
                restartsSeen_ = model_.restarts;
                restartPos_ = i;
            }
            // A run repeats the byte before i: with runThreshold 64, 100 copies of x after an x
            // code as one run of 100.
            if (i > 0 && h[i - 1] == c && left >= runThreshold) {
                size_t limit = left < kMaxRun ? left : kMaxRun;
                size_t run = 1;
                while (run < limit && h[i + run] == c) ++run;
                if (run >= runThreshold && run >= kMinRun) {
                    if (!putRun(uint32_t(run))) return false;
                    i += run;
                    continue;
                }
            }
            // Only the latest position with the same hash is tried; a collision just yields a
            // short length.
            if (left >= matchThreshold && left >= kMinMatch && left >= 4) {
                int32_t candidate = hashHeads_[hashAt(i)];
                if (candidate >= 0) {
                    size_t distance = i - size_t(candidate);
                    // Distances below 2 cannot be stored, and beyond kWindowReach the match is not
                    // tried.
                    if (distance >= 2 && distance <= kWindowReach) {
                        size_t limit = left < kMaxMatch ? left : kMaxMatch;
                        const uint8_t* a = h + candidate;
                        const uint8_t* b = h + i;
                        size_t len = 0;
                        while (len < limit && a[len] == b[len]) ++len;
                        // Up to order 10 a long repeat is cheaper as a match even when
                        // the model has seen it; higher orders predict it better
                        // themselves, unless a restart has wiped it from the model.
                        bool pays = model_.maxOrder <= kMatchAnyOrder || size_t(candidate) < restartPos_;
                        if (len >= matchThreshold && len >= kMinMatch && pays) {
                            if (!putMatch(uint32_t(len), uint32_t(distance))) return false;
                            i += len;
                            continue;
                        }
                    }
                }
            }
            // Anything not taken as a run or match codes as a literal.
            if (!putLiteral(c)) return false;
            ++i;
        }
    }
    return true;
}
