#include "pack/lz_encoder.h"

#include <algorithm>

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "pack/huffman_lengths.h"
#include "unpack/lz_tables.h"

namespace {

const uint32_t kWindow = LzEncoder::kWindowSize;
const uint32_t kChainMask = kWindow - 1;
// Bytes beyond the window kept in the buffer: new data lands there, and the
// parser needs kLookahead of them before it codes a position.
const uint32_t kSlack = 1u << 20;
const uint32_t kLookahead = 300;
const uint32_t kHash4Bits = 20;
const uint32_t kHash3Bits = 16;
// Level 1's table: 2^16 buckets of the 4 latest positions, 1 MiB.
const uint32_t kFastBits = 16;
const uint32_t kFastWays = 4;
const uint32_t kBlockTokens = 1u << 17;
const uint32_t kChunkTokens = 1u << 12;
// The cheapest-path search: positions per stretch, match candidates per position,
// and how many lengths of a long match it tries (the longest ones).
const uint32_t kOptimumSpan = 4096;
const uint32_t kMaxMatchCandidates = 32;
const uint32_t kOptimumEnumerate = 32;
// A stretch that does not reach the parse's end is sent only up to the last step
// ending this far before its end, so that no match is cut short there (a cut match
// leaves a repeat length the next stretch cannot use); the rest is searched again.
const uint32_t kOptimumMargin = 512;
// The lazy path the search is weighed against checks matches shorter than this
// for a better one a byte on, as level 3 does.
const uint32_t kLazyPathLimit = 48;
// What a table header costs, roughly, when judging where a block should end.
const uint64_t kTableHeaderBits = 800;
const uint32_t kLowModeShift = 24;
const uint32_t kDistanceMask = (1u << kLowModeShift) - 1;
enum LowMode : uint32_t { kLowExplicit = 0, kLowRepeatStart = 1, kLowImplicit = 2 };

struct Slots {
    uint8_t lengthSlot[kMaxMatchLength - kMinMatchLength + 1];  // by length - base length
    uint8_t shortSlot[kMaxShortDistance];                      // by distance - 1
    Slots() {
        for (uint32_t s = 0; s < kLengthSlots; s++) {
            for (uint32_t v = kLengthBase[s]; v < kLengthBase[s] + (1u << kLengthBits[s]); v++) lengthSlot[v] = (uint8_t)s;
        }
        for (uint32_t k = 0; k < kShortDistanceSlots; k++) {
            for (uint32_t v = kShortDistanceBase[k]; v < kShortDistanceBase[k] + (1u << kShortDistanceBits[k]); v++)
                shortSlot[v] = (uint8_t)k;
        }
        // From the slot counts, not kDistanceSlots: that table of another file may not
        // be built yet while this one is.
        uint32_t slot = 0, base = 0;
        for (uint32_t b = 0; b < 19; b++) {
            for (uint32_t k = 0; k < kDistanceSlotCounts[b]; k++, slot++) {
                for (uint32_t v = base; v < base + (1u << b) && v < 4096; v++) nearSlot[v] = (uint8_t)slot;
                for (uint32_t i = base >> 11; i < (base + (1u << b)) >> 11 && i < 2048; i++) farSlot[i] = (uint8_t)slot;
                base += 1u << b;
            }
        }
    }
    // Distance slots by table, as the prices of every candidate need them: below
    // 4096 one entry per distance, above it one per 2048 (the slot bases from 4096 on
    // are multiples of 2048), so two small tables replace a search of the 60 bases.
    uint8_t nearSlot[4096];  // by distance - 1
    uint8_t farSlot[2048];   // by (distance - 1) >> 11, up to the 4 MiB window
    uint32_t distanceSlot(uint32_t distance) const {
        uint32_t v = distance - 1;
        if (v < 4096) return nearSlot[v];
        return (v >> 11) < 2048 ? farSlot[v >> 11] : kDistanceSymbols - 1;
    }
};
const Slots kSlots;

inline uint32_t Load32(const uint8_t* p) {
    uint32_t v;
    memcpy(&v, p, 4);
    return v;
}

inline uint32_t Hash4(const uint8_t* p) { return (Load32(p) * 2654435761u) >> (32 - kHash4Bits); }
inline uint32_t Hash3(const uint8_t* p) { return ((Load32(p) & 0xFFFFFF) * 506832829u) >> (32 - kHash3Bits); }

inline uint32_t MatchLength(const uint8_t* a, const uint8_t* b, uint32_t max) {
    uint32_t n = 0;
    while (n + 8 <= max) {
        uint64_t x, y;
        memcpy(&x, a + n, 8);
        memcpy(&y, b + n, 8);
        if (x != y) return n + (uint32_t)(__builtin_ctzll(x ^ y) >> 3);
        n += 8;
    }
    while (n < max && a[n] == b[n]) n++;
    return n;
}

// Costs in 1/16 bit for choosing between candidates. They start from rough
// guesses and then follow the code lengths of the last block written.
const int32_t kUnit = 16;

}  // namespace

struct LzEncoder::Prices {
    int32_t literal;  // average literal
    uint16_t main[kMainSymbols];
    uint16_t dist[kDistanceSymbols];
    uint16_t low[kLowDistanceSymbols];
    uint16_t rep[kRepeatLengthSymbols];

    Prices() {
        literal = 9 * kUnit;
        for (uint32_t s = 0; s < kMainSymbols; s++) main[s] = 8 * kUnit;
        main[kRepeatLastSymbol] = 5 * kUnit;
        for (uint32_t k = 0; k < kRecentDistances; k++) main[kRecentDistanceSymbol + k] = (uint16_t)((7 + k) * kUnit);
        for (uint32_t s = 0; s < kDistanceSymbols; s++) dist[s] = 5 * kUnit;
        for (uint32_t s = 0; s < kLowDistanceSymbols; s++) low[s] = 3 * kUnit;
        for (uint32_t s = 0; s < kRepeatLengthSymbols; s++) rep[s] = 0;
    }

    // From the lengths just sent; symbols without a code cost as much as a long one.
    void follow(const uint8_t* lengths, const uint32_t* literalFreq) {
        auto price = [](uint8_t len) { return (uint16_t)((len != 0 ? len : 13) * kUnit); };
        for (uint32_t s = 0; s < kMainSymbols; s++) main[s] = price(lengths[s]);
        for (uint32_t s = 0; s < kDistanceSymbols; s++) dist[s] = price(lengths[kDistanceTableStart + s]);
        for (uint32_t s = 0; s < kLowDistanceSymbols; s++) low[s] = price(lengths[kLowDistanceTableStart + s]);
        for (uint32_t s = 0; s < kRepeatLengthSymbols; s++)
            rep[s] = price(lengths[kRepeatLengthTableStart + s]);
        uint64_t bits = 0, count = 0;
        for (uint32_t b = 0; b < kLiteralSymbols; b++) {
            bits += (uint64_t)literalFreq[b] * main[b];
            count += literalFreq[b];
        }
        if (count > 0) literal = (int32_t)(bits / count);
    }

    int32_t distance(uint32_t d) const {
        uint32_t slot = kSlots.distanceSlot(d);
        uint32_t bits = kDistanceSlots.bits[slot];
        if (slot < kFirstLowDistanceSlot) return dist[slot] + (int32_t)bits * kUnit;
        uint32_t lowBits = (d - 1 - kDistanceSlots.base[slot]) & 15;
        return dist[slot] + (int32_t)(bits - kLowDistanceBits) * kUnit + low[lowBits];
    }
    // A match without its distance, which callers trying many lengths price once.
    int32_t matchLength(uint32_t length, uint32_t bonus) const {
        uint32_t slot = kSlots.lengthSlot[length - kMinMatchLength - bonus];
        return main[kMatchSymbol + slot] + kLengthBits[slot] * kUnit;
    }
    int32_t match(uint32_t length, uint32_t d) const { return matchLength(length, LengthBonus(d)) + distance(d); }
    int32_t recent(uint32_t length, uint32_t index) const {
        uint32_t slot = kSlots.lengthSlot[length - kMinRecentLength];
        return main[kRecentDistanceSymbol + index] + rep[slot] + kLengthBits[slot] * kUnit;
    }
    int32_t shortMatch(uint32_t d) const {
        uint32_t k = kSlots.shortSlot[d - 1];
        return main[kShortDistanceSymbol + k] + kShortDistanceBits[k] * kUnit;
    }
};

struct LzEncoder::MatchCandidate {
    uint32_t length, distance;
};

struct LzEncoder::OptimumNode {
    int32_t cost;      // 1/16 bit from the stretch start
    uint32_t from;     // the node the cheapest step came from
    uint32_t back;     // scratch: the path read backwards
    uint32_t distance;
    uint32_t recent[4];  // the distances this path leaves behind
    uint32_t repeatLength;
    uint16_t kind;     // 1 literal, or the main symbol class of candidates
    uint16_t length;
};

namespace {

void* AllocateOrDie(size_t size) {
    void* p = malloc(size);
    if (p == nullptr) ReportOutOfMemory();
    return p;
}

}  // namespace

LzEncoder::LzEncoder(int level) {
    if (level < kMinLevel) level = kMinLevel;
    if (level > kMaxLevel) level = kMaxLevel;
    level_ = level;
    useSearch(level);

    bufCap_ = 2 * kWindow + kSlack;
    buf_ = (uint8_t*)AllocateOrDie(bufCap_ + 8);
    memset(buf_ + bufCap_, 0, 8);
    // Level 1 finds matches in its own small table (fastBuckets_): the hash chains,
    // 20 MiB, are neither made nor kept up to date there.
    head4_ = head3_ = chain_ = nullptr;
    if (level_ != 1) {
        head4_ = (int32_t*)AllocateOrDie(sizeof(int32_t) << kHash4Bits);
        head3_ = (int32_t*)AllocateOrDie(sizeof(int32_t) << kHash3Bits);
        chain_ = (int32_t*)AllocateOrDie(sizeof(int32_t) * (size_t)kWindow);
        memset(head4_, 0xFF, sizeof(int32_t) << kHash4Bits);
        memset(head3_, 0xFF, sizeof(int32_t) << kHash3Bits);
    }
    tokenCapacity_ = kBlockTokens + 8;
    tokens_ = (Token*)AllocateOrDie(sizeof(Token) * tokenCapacity_);
    bufEnd_ = pos_ = inserted_ = historyStart_ = 0;
    tokenCount_ = 0;
    chunkStart_ = 0;
    blockBits_ = UINT64_MAX;
    firstBlockOfEntry_ = false;
    afterPpm_ = false;
    solidEntry_ = false;
    detachNext_ = false;
    sink_ = nullptr;
    packedSize_ = 0;
    memset(recent_, 0, sizeof(recent_));
    repeatDistance_ = repeatLength_ = 0;
    memset(previousLengths_, 0, sizeof(previousLengths_));
    memset(currentLengths_, 0, sizeof(currentLengths_));
    tablesValid_ = false;
    haveTables_ = false;
    prices_ = new Prices();
    logInsertions_ = false;
    pricesGuessed_ = true;
    optimum_ = level_ >= 4 ? (OptimumNode*)AllocateOrDie(sizeof(OptimumNode) * (kOptimumSpan + 1)) : nullptr;
    if (optimum_ != nullptr) lazyFound_.resize(kOptimumSpan);
    fastBuckets_ = nullptr;
    fastInserted_ = 0;
    if (level_ == 1) {
        fastBuckets_ = (int32_t*)AllocateOrDie(sizeof(int32_t) * (kFastWays << kFastBits));
        memset(fastBuckets_, 0xFF, sizeof(int32_t) * (kFastWays << kFastBits));
    }
}

void LzEncoder::useSearch(int level) {
    // Chain steps, the length that ends a search, the length after which only a
    // quarter of the steps are taken, lazy steps and the longest match still
    // checked lazily.
    static const uint32_t kDepth[6] = {0, 4, 16, 32, 24, 64};
    static const uint32_t kNice[6] = {0, 24, 48, 96, 64, 128};
    static const uint32_t kGood[6] = {0, 8, 16, 24, 48, 64};
    static const int kLazy[6] = {0, 0, 1, 1, 1, 2};
    static const uint32_t kLazyLimit[6] = {0, 0, 24, 48, 96, 260};
    chainDepth_ = kDepth[level];
    niceLength_ = kNice[level];
    goodLength_ = kGood[level];
    lazySteps_ = kLazy[level];
    lazyLimit_ = kLazyLimit[level];
}

LzEncoder::~LzEncoder() {
    delete prices_;
    free(optimum_);
    free(fastBuckets_);
    free(buf_);
    free(head4_);
    free(head3_);
    free(chain_);
    free(tokens_);
}

void LzEncoder::beginEntry(bool solid, LzSink* sink) {
    sink_ = sink;
    packedSize_ = 0;
    solidEntry_ = solid;
    if (!solid) {
        // The decoder starts from nothing: no history, distances or tables.
        historyStart_ = pos_;
        memset(recent_, 0, sizeof(recent_));
        repeatDistance_ = repeatLength_ = 0;
        memset(previousLengths_, 0, sizeof(previousLengths_));
        tablesValid_ = false;
        haveTables_ = false;
    }
    // Every entry starts from the same guesses: prices that followed the tables of
    // the entry before describe that entry's text, and led the parser of a similar
    // next one to far matches that broke its runs of repeats.
    *prices_ = Prices();
    pricesGuessed_ = true;
    firstBlockOfEntry_ = true;
    chunkStart_ = 0;
    afterPpm_ = false;
    tokenCount_ = 0;
}

void LzEncoder::write(const uint8_t* data, size_t size) {
    while (size > 0) {
        if (bufEnd_ == bufCap_) {
            parse(false);
            slide();
        }
        uint32_t room = bufCap_ - bufEnd_;
        uint32_t n = size < room ? (uint32_t)size : room;
        memcpy(buf_ + bufEnd_, data, n);
        bufEnd_ += n;
        data += n;
        size -= n;
    }
    if (bufEnd_ - pos_ > kSlack / 2) parse(false);
}

void LzEncoder::beginDetachedEntry(const uint8_t* history, size_t historySize, LzSink* sink) {
    // Distances, repeat, tables and prices as for an entry without history. The
    // decoder's recent distances are unknown here; ours start at 0, which is never
    // used, and each distance this entry pushes is known to both sides. With
    // previousLengths_ all 0 the first tables go out absolute (delta costs the
    // same and loses the tie), so the decoder's old lengths are not used either.
    beginEntry(false, sink);
    // The match finder starts empty and takes in the history: nothing this
    // encoder saw before can be found, and nothing depends on where it was.
    bufEnd_ = pos_ = inserted_ = historyStart_ = 0;
    if (chain_ != nullptr) {
        memset(head4_, 0xFF, sizeof(int32_t) << kHash4Bits);
        memset(head3_, 0xFF, sizeof(int32_t) << kHash3Bits);
    }
    undo_.clear();
    if (historySize > kWindow) {
        history += historySize - kWindow;
        historySize = kWindow;
    }
    memcpy(buf_, history, historySize);
    bufEnd_ = pos_ = (uint32_t)historySize;
    if (fastBuckets_ != nullptr) {
        memset(fastBuckets_, 0xFF, sizeof(int32_t) * (kFastWays << kFastBits));
        fastInserted_ = 0;
        insertFastUpTo(pos_);
        inserted_ = pos_;
    } else {
        insertUpTo(pos_);
    }
}

void LzEncoder::endPiece() {
    parse(true);
    // With nothing coded yet the decoder has no tables of ours: send them first.
    if (tokenCount_ > 0 || firstBlockOfEntry_) emitBlock(false);
    // 256 then 1 in the tables just used: a table header follows, from a byte
    // boundary, so the next piece's bytes simply follow these.
    uint16_t codes[kMainSymbols];
    BuildCanonicalCodes(currentLengths_, kMainSymbols, codes);
    out_.put(codes[kBlockEndSymbol], currentLengths_[kBlockEndSymbol]);
    out_.put(1, 1);
    out_.finish();
    handOn();
}

void LzEncoder::endEntry(bool detachNext) {
    detachNext_ = detachNext;
    parse(true);
    emitBlock(true);
    out_.finish();
    handOn();
}

void LzEncoder::slide() {
    // Keep one window of history before the parse position; moving by exactly the
    // window size keeps every chain slot where it is.
    if (pos_ < 2 * kWindow) return;
    memmove(buf_, buf_ + kWindow, bufEnd_ - kWindow);
    bufEnd_ -= kWindow;
    pos_ -= kWindow;
    inserted_ -= kWindow;
    historyStart_ = historyStart_ > kWindow ? historyStart_ - kWindow : 0;
    const int32_t shift = (int32_t)kWindow;
    if (chain_ != nullptr) {
        for (uint32_t i = 0; i < (1u << kHash4Bits); i++) head4_[i] = head4_[i] >= shift ? head4_[i] - shift : -1;
        for (uint32_t i = 0; i < (1u << kHash3Bits); i++) head3_[i] = head3_[i] >= shift ? head3_[i] - shift : -1;
        for (uint32_t i = 0; i < kWindow; i++) chain_[i] = chain_[i] >= shift ? chain_[i] - shift : -1;
    }
    if (fastBuckets_ != nullptr) {
        for (uint32_t i = 0; i < (kFastWays << kFastBits); i++)
            fastBuckets_[i] = fastBuckets_[i] >= shift ? fastBuckets_[i] - shift : -1;
        fastInserted_ = fastInserted_ > kWindow ? fastInserted_ - kWindow : 0;
    }
}

void LzEncoder::insertUpTo(uint32_t position) {
    uint32_t last = bufEnd_ >= 4 ? bufEnd_ - 3 : 0;
    if (position > last) position = last;
    if (chain_ == nullptr) {
        if (position > inserted_) inserted_ = position;
        return;
    }
    for (uint32_t p = inserted_; p < position; p++) {
        uint32_t h = Hash4(buf_ + p);
        if (logInsertions_) undo_.push_back({chain_[p & kChainMask], head3_[Hash3(buf_ + p)]});
        chain_[p & kChainMask] = head4_[h];
        head4_[h] = (int32_t)p;
        head3_[Hash3(buf_ + p)] = (int32_t)p;
    }
    if (position > inserted_) inserted_ = position;
}

void LzEncoder::undoInsertions(uint32_t mark) {
    for (uint32_t p = inserted_; p > mark; p--) {
        const Insertion& e = undo_.back();
        uint32_t at = p - 1;
        head4_[Hash4(buf_ + at)] = chain_[at & kChainMask];
        chain_[at & kChainMask] = e.chain;
        head3_[Hash3(buf_ + at)] = e.head3;
        undo_.pop_back();
    }
    inserted_ = mark;
    undo_.clear();
}

// Recent distances first: cheap to code. Both searches start here.
LzEncoder::Candidate LzEncoder::bestRecent(const uint8_t* cur, uint32_t avail, uint32_t history) const {
    Candidate best = {0, 0, 0, 0};
    for (uint32_t k = 0; k < kRecentDistances; k++) {
        uint32_t d = recent_[k];
        if (d == 0 || d > history) continue;
        uint32_t len = MatchLength(cur, cur - d, avail < kMaxRecentLength ? avail : kMaxRecentLength);
        if (len < kMinRecentLength) continue;
        if (k == 0 && repeatLength_ != 0 && len >= repeatLength_) {
            int32_t gain = (int32_t)repeatLength_ * prices_->literal - prices_->main[kRepeatLastSymbol];
            if (gain > best.gain) best = {repeatLength_, d, gain, kRepeatLastSymbol};
        }
        int32_t gain = (int32_t)len * prices_->literal - prices_->recent(len, k);
        if (gain > best.gain) best = {len, d, gain, (uint16_t)(kRecentDistanceSymbol + k)};
    }
    return best;
}

LzEncoder::Candidate LzEncoder::findBest(uint32_t q, uint32_t avail) {
    Candidate best = {0, 0, 0, 0};
    if (avail < 2) return best;
    const uint8_t* cur = buf_ + q;
    uint32_t history = reachAt(q);
    best = bestRecent(cur, avail, history);
    if (avail < 3 || best.length >= niceLength_ || best.length >= avail) return best;

    uint32_t bestLen = best.length > 2 ? best.length : 2;
    // Three-byte matches are worth it only close by.
    int32_t c3 = head3_[Hash3(cur)];
    if (c3 >= 0 && (uint32_t)c3 >= historyStart_ && (uint32_t)c3 < q) {
        uint32_t d = q - (uint32_t)c3;
        if (d <= history && d < kLengthBonusDistance) {
            uint32_t max = avail < kMaxMatchLength ? avail : kMaxMatchLength;
            uint32_t len = MatchLength(cur, cur - d, max);
            if (len >= kMinMatchLength) {
                int32_t gain = (int32_t)len * prices_->literal - prices_->match(len, d);
                if (gain > best.gain) {
                    best = {len, d, gain, kMatchSymbol};
                    if (len > bestLen) bestLen = len;
                }
            } else if (len == kShortMatchLength && d <= kMaxShortDistance && best.gain <= 0) {
                int32_t gain = (int32_t)kShortMatchLength * prices_->literal - prices_->shortMatch(d);
                if (gain > best.gain) best = {kShortMatchLength, d, gain, kShortDistanceSymbol};
            }
        }
    }
    if (avail < 4 || bestLen >= avail) return best;

    int32_t cand = head4_[Hash4(cur)];
    uint32_t depth = bestLen >= goodLength_ ? chainDepth_ / 4 + 1 : chainDepth_;
    uint32_t maxAvail = avail < kLongestMatch ? avail : kLongestMatch;
    while (cand >= 0 && depth-- > 0) {
        uint32_t c = (uint32_t)cand;
        if (c < historyStart_ || c >= q) break;
        uint32_t d = q - c;
        if (d > history) break;
        const uint8_t* m = buf_ + c;
        if (m[bestLen] == cur[bestLen] && Load32(m) == Load32(cur)) {
            uint32_t bonus = LengthBonus(d);
            uint32_t max = kMaxMatchLength + bonus;
            if (max > maxAvail) max = maxAvail;
            uint32_t len = MatchLength(cur, m, max);
            if (len >= kMinMatchLength + bonus) {
                int32_t gain = (int32_t)len * prices_->literal - prices_->match(len, d);
                if (gain > best.gain) {
                    best = {len, d, gain, kMatchSymbol};
                    if (len > bestLen) {
                        if (bestLen < goodLength_ && len >= goodLength_) depth /= 4;
                        bestLen = len;
                    }
                    if (len >= niceLength_ || len >= maxAvail) break;
                }
            }
        }
        int32_t next = chain_[c & kChainMask];
        if (next >= cand) break;
        cand = next;
    }
    return best;
}

// Match candidates at q by the hash chains, each longer than the one before.
uint32_t LzEncoder::findMatches(uint32_t q, uint32_t avail, MatchCandidate* out) {
    uint32_t count = 0;
    if (avail < 3) return 0;
    const uint8_t* cur = buf_ + q;
    uint32_t history = reachAt(q);
    uint32_t maxAvail = avail < kLongestMatch ? avail : kLongestMatch;
    uint32_t bestLen = 1;
    int32_t c3 = head3_[Hash3(cur)];
    if (c3 >= 0 && (uint32_t)c3 >= historyStart_ && (uint32_t)c3 < q) {
        uint32_t d = q - (uint32_t)c3;
        if (d <= history && d < kLengthBonusDistance) {
            uint32_t len = MatchLength(cur, cur - d, maxAvail < kMaxMatchLength ? maxAvail : kMaxMatchLength);
            if (len >= kShortMatchLength && (len >= kMinMatchLength || d <= kMaxShortDistance)) {
                out[count++] = {len, d};
                bestLen = len;
            }
        }
    }
    if (avail < 4 || bestLen >= maxAvail) return count;
    int32_t cand = head4_[Hash4(cur)];
    uint32_t depth = bestLen >= goodLength_ ? chainDepth_ / 4 + 1 : chainDepth_;
    while (cand >= 0 && depth-- > 0 && count < kMaxMatchCandidates) {
        uint32_t c = (uint32_t)cand;
        if (c < historyStart_ || c >= q) break;
        uint32_t d = q - c;
        if (d > history) break;
        const uint8_t* m = buf_ + c;
        if (m[bestLen] == cur[bestLen] && Load32(m) == Load32(cur)) {
            uint32_t bonus = LengthBonus(d);
            uint32_t max = kMaxMatchLength + bonus;
            if (max > maxAvail) max = maxAvail;
            uint32_t len = MatchLength(cur, m, max);
            if (len > bestLen && len >= kMinMatchLength + bonus) {
                out[count++] = {len, d};
                if (bestLen < goodLength_ && len >= goodLength_) depth /= 4;
                bestLen = len;
                if (len >= niceLength_ || len >= maxAvail) break;
            }
        }
        int32_t next = chain_[c & kChainMask];
        if (next >= cand) break;
        cand = next;
    }
    return count;
}

// Cheapest coding of the bytes up to `stop`, a stretch of kOptimumSpan at a time:
// every position is reached by its cheapest path (literal, last match again, a
// recent distance, a short or a full match), each path carrying the distances it
// leaves behind, and the path to the stretch's end is then sent.
void LzEncoder::parseOptimal(uint32_t stop, bool finishing) {
    const int32_t kInfinite = 0x7FFFFFFF;
    while (pos_ < stop) {
        // Whole stretches only until the entry ends: a stretch cut where the buffer
        // happens to end would make the parse depend on where the entry lies in the
        // buffer (on what this encoder packed before), not on its data alone.
        if (!finishing && stop - pos_ < kOptimumSpan) break;
        uint32_t start = pos_;
        uint32_t span = stop - start < kOptimumSpan ? stop - start : kOptimumSpan;
        OptimumNode* nodes = optimum_;
        nodes[0].cost = 0;
        memcpy(nodes[0].recent, recent_, sizeof(recent_));
        nodes[0].repeatLength = repeatLength_;
        for (uint32_t k = 1; k <= span; k++) nodes[k].cost = kInfinite;
        // Inside a match as long as niceLength_ the chains are not searched again:
        // what they would find is mostly that match's own tail.
        uint32_t searchFrom = start;
        // Inside such a match the lazy path takes the rest of it.
        uint32_t coverEnd = 0, coverDistance = 0;
        // Steps that end by `keep` are sent. The chains are rolled back to where
        // the next stretch starts, so insertions near the end are logged.
        uint32_t keep = (finishing && start + span == stop) || span <= kOptimumMargin ? span : span - kOptimumMargin;
        uint32_t logFrom = keep == span ? span : keep - kLongestMatch;
        uint32_t mark = inserted_;
        for (uint32_t k = 0; k < span; k++) {
            const OptimumNode& n = nodes[k];
            uint32_t q = start + k;
            if (k == logFrom) {
                insertUpTo(q);
                mark = inserted_;
                logInsertions_ = true;
            }
            insertUpTo(q);
            LazyFound& lazyFound = lazyFound_[k];
            lazyFound.match = {0, 0, 0, 0};
            lazyFound.shortDistance = 0;
            uint32_t room = span - k;  // no step beyond the stretch
            uint32_t avail = bufEnd_ - q;
            const uint8_t* cur = buf_ + q;
            auto relax = [&](uint32_t length, int32_t cost, uint16_t kind, uint32_t distance) {
                OptimumNode& t = nodes[k + length];
                if (cost >= t.cost) return;
                t.cost = cost;
                t.from = k;
                t.kind = kind;
                t.length = (uint16_t)length;
                t.distance = distance;
                if (kind == 1) {  // literal: distances unchanged
                    memcpy(t.recent, n.recent, sizeof(t.recent));
                    t.repeatLength = n.repeatLength;
                } else if (kind == kRepeatLastSymbol) {
                    memcpy(t.recent, n.recent, sizeof(t.recent));
                    t.repeatLength = n.repeatLength;
                } else if (kind >= kRecentDistanceSymbol && kind < kShortDistanceSymbol) {
                    uint32_t idx = kind - kRecentDistanceSymbol;
                    memcpy(t.recent, n.recent, sizeof(t.recent));
                    for (uint32_t i = idx; i > 0; i--) t.recent[i] = t.recent[i - 1];
                    t.recent[0] = distance;
                    t.repeatLength = length;
                } else {
                    t.recent[0] = distance;
                    t.recent[1] = n.recent[0];
                    t.recent[2] = n.recent[1];
                    t.recent[3] = n.recent[2];
                    t.repeatLength = length;
                }
            };
            relax(1, n.cost + prices_->main[*cur], 1, 0);
            if (avail < 2 || room < 2) continue;

            uint32_t history = reachAt(q);
            uint32_t longest = 0;
            for (uint32_t r = 0; r < kRecentDistances; r++) {
                uint32_t d = n.recent[r];
                if (d == 0 || d > history) continue;
                uint32_t max = avail < kMaxRecentLength ? avail : kMaxRecentLength;
                if (max > room) max = room;
                uint32_t len = MatchLength(cur, cur - d, max);
                if (len < kMinRecentLength) continue;
                if (r == 0 && n.repeatLength != 0 && len >= n.repeatLength)
                    relax(n.repeatLength, n.cost + prices_->main[kRepeatLastSymbol], kRepeatLastSymbol, d);
                // All lengths of short ones, only the longest of long ones.
                uint32_t from = len > kOptimumEnumerate ? len : kMinRecentLength;
                for (uint32_t l = from; l <= len; l++)
                    relax(l, n.cost + prices_->recent(l, r), (uint16_t)(kRecentDistanceSymbol + r), d);
                if (len > longest) longest = len;
            }

            MatchCandidate found[kMaxMatchCandidates];
            uint32_t count = q >= searchFrom ? findMatches(q, avail, found) : 0;
            // What the lazy path finds inside a long match: the rest of it (elsewhere,
            // the match that saves most, below).
            if (q < searchFrom && coverEnd - q >= kMinMatchLength + LengthBonus(coverDistance)) {
                uint32_t len = coverEnd - q;
                int32_t gain = (int32_t)len * prices_->literal - prices_->match(len, coverDistance);
                if (gain > 0) lazyFound.match = {len, coverDistance, gain, kMatchSymbol};
            }
            if (count > 0 && found[count - 1].length >= niceLength_) {
                searchFrom = q + found[count - 1].length;
                coverEnd = searchFrom;
                coverDistance = found[count - 1].distance;
            }
            uint32_t lengthFrom = kShortMatchLength;
            for (uint32_t m = 0; m < count; m++) {
                uint32_t d = found[m].distance;
                uint32_t len = found[m].length < room ? found[m].length : room;
                if (found[m].length == kShortMatchLength) lazyFound.shortDistance = d;
                if (lengthFrom == kShortMatchLength && d <= kMaxShortDistance && len >= kShortMatchLength)
                    relax(kShortMatchLength, n.cost + prices_->shortMatch(d), kShortDistanceSymbol, d);
                uint32_t bonus = LengthBonus(d);
                int32_t distancePrice = prices_->distance(d);
                if (found[m].length >= kMinMatchLength + bonus) {
                    int32_t gain = (int32_t)found[m].length * prices_->literal -
                                   prices_->matchLength(found[m].length, bonus) - distancePrice;
                    if (gain > lazyFound.match.gain) lazyFound.match = {found[m].length, d, gain, kMatchSymbol};
                }
                uint32_t from = lengthFrom > kMinMatchLength + bonus ? lengthFrom : kMinMatchLength + bonus;
                if (len > kOptimumEnumerate && from < len) from = len > from + kOptimumEnumerate ? len - kOptimumEnumerate : from;
                for (uint32_t l = from; l <= len; l++)
                    relax(l, n.cost + prices_->matchLength(l, bonus) + distancePrice, kMatchSymbol, d);
                if (len + 1 > lengthFrom) lengthFrom = len + 1;
                if (len > longest) longest = len;
            }
        }

        // One path per node loses ties that pay later (a farther distance whose
        // repeats run on), so the lazy path through the stretch, made from what the
        // search found, is weighed too.
        int64_t lazyCost = lazyPath(start, start + span, lazyRoute_);
        // The cheapest path to the stretch's end, read from the back.
        dpRoute_.clear();
        for (uint32_t k = span; k > 0; k = nodes[k].from) {
            const OptimumNode& t = nodes[k];
            dpRoute_.push_back({t.length, t.distance, 0, t.kind});
        }
        std::reverse(dpRoute_.begin(), dpRoute_.end());
        // Prices are guesses until a block was written: the two paths are then
        // weighed by what they cost with the tables they would make.
        bool lazyWins = pricesGuessed_ ? routeBits(lazyRoute_, start) < routeBits(dpRoute_, start)
                                       : lazyCost < (int64_t)nodes[span].cost;
        for (const Candidate& c : lazyWins ? lazyRoute_ : dpRoute_) {
            if (pos_ > start && pos_ + c.length > start + keep) break;
            if (c.kind == 1)
                pushToken(buf_[pos_], 1, 0);
            else
                emitCandidate(pos_, c);
            pos_ += c.length;
        }
        if (logInsertions_) {
            logInsertions_ = false;
            undoInsertions(pos_ > mark ? pos_ : mark);
        }
    }
    insertUpTo(pos_);
}

void LzEncoder::pushToken(uint16_t symbol, uint32_t length, uint32_t distance) {
    Token& t = tokens_[tokenCount_++];
    t.symbol = symbol;
    t.length = (uint16_t)length;
    t.distance = distance;
    if (tokenCount_ - chunkStart_ >= kChunkTokens) considerSplit();
    if (tokenCount_ >= kBlockTokens) emitBlock(false);
}

namespace {

// Symbol counts of tokens for the four tables (low distances counted as sent
// explicitly; close enough for choosing block ends).
void CountTokens(const LzEncoder::Token* tokens, uint32_t n, uint32_t* freq) {
    uint32_t* distFreq = freq + kDistanceTableStart;
    uint32_t* lowFreq = distFreq + kDistanceSymbols;
    uint32_t* repFreq = lowFreq + kLowDistanceSymbols;
    for (uint32_t t = 0; t < n; t++) {
        const LzEncoder::Token& tk = tokens[t];
        freq[tk.symbol]++;
        if (tk.symbol >= kRecentDistanceSymbol && tk.symbol < kShortDistanceSymbol)
            repFreq[kSlots.lengthSlot[tk.length - kMinRecentLength]]++;
        if (tk.symbol >= kMatchSymbol) {
            uint32_t d = tk.distance & kDistanceMask;
            uint32_t slot = kSlots.distanceSlot(d);
            distFreq[slot]++;
            if (slot >= kFirstLowDistanceSlot) lowFreq[(d - 1 - kDistanceSlots.base[slot]) & 15]++;
        }
    }
}

// Bits of the symbol codes (extra bits left out: they do not depend on tables).
uint64_t CodedBits(const uint32_t* freq) {
    static const uint32_t sizes[4] = {kMainSymbols, kDistanceSymbols, kLowDistanceSymbols, kRepeatLengthSymbols};
    uint8_t lengths[kMainSymbols];
    uint64_t bits = 0;
    for (uint32_t a = 0, at = 0; a < 4; at += sizes[a], a++) {
        BuildCodeLengths(freq + at, sizes[a], kMaxCodeLength, lengths);
        for (uint32_t i = 0; i < sizes[a]; i++) bits += (uint64_t)freq[at + i] * lengths[i];
    }
    return bits;
}

}  // namespace

uint64_t LzEncoder::routeBits(const std::vector<Candidate>& route, uint32_t start) {
    uint32_t freq[kTableSetSymbols];
    memset(freq, 0, sizeof(freq));
    CountTokens(tokens_, tokenCount_, freq);
    uint32_t* distFreq = freq + kDistanceTableStart;
    uint32_t* lowFreq = distFreq + kDistanceSymbols;
    uint32_t* repFreq = lowFreq + kLowDistanceSymbols;
    uint64_t extra = 0;
    uint32_t q = start;
    for (const Candidate& c : route) {
        uint32_t d = c.distance, len = c.length;
        if (c.kind == 1) {
            freq[buf_[q]]++;
        } else if (c.kind == kRepeatLastSymbol) {
            freq[kRepeatLastSymbol]++;
        } else if (c.kind < kShortDistanceSymbol) {
            uint32_t slot = kSlots.lengthSlot[len - kMinRecentLength];
            freq[c.kind]++;
            repFreq[slot]++;
            extra += kLengthBits[slot];
        } else if (c.kind == kShortDistanceSymbol) {
            uint32_t k = kSlots.shortSlot[d - 1];
            freq[kShortDistanceSymbol + k]++;
            extra += kShortDistanceBits[k];
        } else {
            uint32_t slot = kSlots.lengthSlot[len - kMinMatchLength - LengthBonus(d)];
            freq[kMatchSymbol + slot]++;
            extra += kLengthBits[slot];
            uint32_t ds = kSlots.distanceSlot(d);
            distFreq[ds]++;
            uint32_t bits = kDistanceSlots.bits[ds];
            if (ds < kFirstLowDistanceSlot) {
                extra += bits;
            } else {
                extra += bits - kLowDistanceBits;
                lowFreq[(d - 1 - kDistanceSlots.base[ds]) & 15]++;
            }
        }
        q += len;
    }
    return CodedBits(freq) + extra;
}

void LzEncoder::considerSplit() {
    // Tokens are judged kChunkTokens at a time: a chunk whose statistics differ
    // enough from the block so far to pay for a table header starts a new block.
    uint32_t chunkFreq[kTableSetSymbols];
    memset(chunkFreq, 0, sizeof(chunkFreq));
    CountTokens(tokens_ + chunkStart_, tokenCount_ - chunkStart_, chunkFreq);
    uint64_t chunkBits = UINT64_MAX;  // not known yet
    if (chunkStart_ > 0) {
        uint32_t merged[kTableSetSymbols];
        for (uint32_t i = 0; i < kTableSetSymbols; i++) merged[i] = blockFreq_[i] + chunkFreq[i];
        uint64_t together = CodedBits(merged);
        if (blockBits_ == UINT64_MAX) blockBits_ = CodedBits(blockFreq_);
        chunkBits = CodedBits(chunkFreq);
        uint64_t apart = blockBits_ + chunkBits + kTableHeaderBits;
        if (apart >= together) {
            memcpy(blockFreq_, merged, sizeof(merged));
            blockBits_ = together;
            chunkStart_ = tokenCount_;
            return;
        }
        emitTokens(chunkStart_, false);
    }
    memcpy(blockFreq_, chunkFreq, sizeof(chunkFreq));
    blockBits_ = chunkBits;
    chunkStart_ = tokenCount_;
}

void LzEncoder::followDistances(const Candidate& c) {
    if (c.kind == kRepeatLastSymbol) return;
    // A full or short match drops the oldest distance, a recent one moves up.
    uint32_t k = c.kind >= kRecentDistanceSymbol && c.kind < kShortDistanceSymbol ? c.kind - kRecentDistanceSymbol
                                                                                  : kRecentDistances - 1;
    for (uint32_t i = k; i > 0; i--) recent_[i] = recent_[i - 1];
    recent_[0] = c.distance;
    repeatDistance_ = c.distance;
    repeatLength_ = c.length;
}

void LzEncoder::emitCandidate(uint32_t q, const Candidate& c) {
    uint32_t d = c.distance, len = c.length;
    followDistances(c);
    if (c.kind == kRepeatLastSymbol) {
        pushToken(kRepeatLastSymbol, len, d);
        return;
    }
    if (c.kind >= kRecentDistanceSymbol && c.kind < kShortDistanceSymbol) {
        pushToken(c.kind, len, d);
        return;
    }
    if (c.kind == kShortDistanceSymbol) {
        pushToken((uint16_t)(kShortDistanceSymbol + kSlots.shortSlot[d - 1]), kShortMatchLength, d);
        return;
    }
    uint32_t v = len - kMinMatchLength - LengthBonus(d);
    pushToken((uint16_t)(kMatchSymbol + kSlots.lengthSlot[v]), len, d);
}

uint32_t LzEncoder::chooseLazy(uint32_t q, Candidate& c) {
    insertUpTo(q);
    c = findBest(q, bufEnd_ - q);
    if (c.gain <= 0) return 0;
    uint32_t skip = 0;
    if (lazySteps_ == 0) {
        // Greedy: only a repeat of the last match one byte on is looked at, so that
        // a full match does not break a run of repeats.
        uint32_t d = recent_[0], len = repeatLength_, p = q + 1;
        if (c.kind == kMatchSymbol && len != 0 && d != 0 && p + len <= bufEnd_ && p + len >= q + c.length &&
            p - historyStart_ >= d && d < kWindow && MatchLength(buf_ + p, buf_ + p - d, len) == len) {
            int32_t gain = (int32_t)len * prices_->literal - prices_->main[kRepeatLastSymbol] - prices_->literal;
            if (gain >= c.gain) c = {len, d, gain, kRepeatLastSymbol}, skip = 1;
        }
        return skip;
    }
    // Lazy evaluation: a clearly better match one (or two) bytes on wins.
    while (c.length < lazyLimit_ && q + skip + 1 < bufEnd_) {
        uint32_t p = q + skip;
        insertUpTo(p + 1);
        Candidate next = findBest(p + 1, bufEnd_ - p - 1);
        if (next.gain > c.gain + prices_->literal / 2) {
            skip++;
            c = next;
            continue;
        }
        if (lazySteps_ < 2 || p + 2 >= bufEnd_) break;
        insertUpTo(p + 2);
        Candidate after = findBest(p + 2, bufEnd_ - p - 2);
        if (after.gain > c.gain + 2 * prices_->literal) {
            skip += 2;
            c = after;
            continue;
        }
        break;
    }
    return skip;
}

int64_t LzEncoder::lazyPath(uint32_t start, uint32_t end, std::vector<Candidate>& steps) {
    uint32_t savedRecent[4];
    memcpy(savedRecent, recent_, sizeof(recent_));
    uint32_t savedDistance = repeatDistance_, savedLength = repeatLength_;
    // The lazy choice at q as findBest makes it: recent distances first, a short
    // match only when they save nothing, then the match found by the search.
    auto best = [&](uint32_t q) {
        Candidate c = {0, 0, 0, 0};
        uint32_t avail = bufEnd_ - q;
        if (avail < 2) return c;
        uint32_t history = reachAt(q);
        c = bestRecent(buf_ + q, avail, history);
        if (q >= end) return c;
        const LazyFound& f = lazyFound_[q - start];
        if (c.gain <= 0 && f.shortDistance != 0) {
            int32_t gain = (int32_t)kShortMatchLength * prices_->literal - prices_->shortMatch(f.shortDistance);
            if (gain > c.gain) c = {kShortMatchLength, f.shortDistance, gain, kShortDistanceSymbol};
        }
        if (f.match.gain > c.gain) c = f.match;
        return c;
    };
    steps.clear();
    int64_t cost = 0;
    const Candidate literal = {1, 0, 0, 1};
    for (uint32_t q = start; q < end;) {
        Candidate c = best(q);
        uint32_t skip = 0;
        // A clearly better match one byte on wins, as at the lazy level.
        while (c.gain > 0 && c.length < kLazyPathLimit && q + skip + 1 < bufEnd_) {
            Candidate next = best(q + skip + 1);
            if (next.gain <= c.gain + prices_->literal / 2) break;
            skip++;
            c = next;
        }
        if (c.gain <= 0) skip = 1;
        for (; skip > 0 && q < end; skip--, q++) {
            steps.push_back(literal);
            cost += prices_->main[buf_[q]];
        }
        if (c.gain <= 0 || q >= end) continue;
        if (q + c.length > end) {
            // Cut at the stretch's end: a match may end early, a repeat of the last
            // one may not.
            uint32_t len = end - q;
            uint32_t minimum = c.kind == kMatchSymbol ? kMinMatchLength + LengthBonus(c.distance) : kMinRecentLength;
            if (c.kind == kRepeatLastSymbol || c.kind == kShortDistanceSymbol || len < minimum) {
                steps.push_back(literal);
                cost += prices_->main[buf_[q]];
                q++;
                continue;
            }
            c.length = len;
        }
        if (c.kind == kRepeatLastSymbol)
            cost += prices_->main[kRepeatLastSymbol];
        else if (c.kind >= kRecentDistanceSymbol && c.kind < kShortDistanceSymbol)
            cost += prices_->recent(c.length, c.kind - kRecentDistanceSymbol);
        else if (c.kind == kShortDistanceSymbol)
            cost += prices_->shortMatch(c.distance);
        else
            cost += prices_->match(c.length, c.distance);
        followDistances(c);
        steps.push_back(c);
        q += c.length;
    }
    memcpy(recent_, savedRecent, sizeof(recent_));
    repeatDistance_ = savedDistance;
    repeatLength_ = savedLength;
    return cost;
}

void LzEncoder::parse(bool finishing) {
    uint32_t stop = finishing ? bufEnd_ : (bufEnd_ > kLookahead ? bufEnd_ - kLookahead : 0);
    if (optimum_ != nullptr) {
        parseOptimal(stop, finishing);
        return;
    }
    if (fastBuckets_ != nullptr) {
        parseFast(stop);
        return;
    }
    while (pos_ < stop) {
        Candidate c;
        uint32_t skip = chooseLazy(pos_, c);
        if (c.gain <= 0) {
            pushToken(buf_[pos_], 1, 0);
            pos_++;
            continue;
        }
        for (; skip > 0; skip--) pushToken(buf_[pos_++], 1, 0);
        emitCandidate(pos_, c);
        uint32_t end = pos_ + c.length;
        if (level_ == 1 && c.length > 32) {
            insertUpTo(pos_ + 4);
            inserted_ = end > inserted_ ? end : inserted_;
        }
        pos_ = end;
    }
    insertUpTo(pos_);
}

void LzEncoder::writeTables(const uint8_t* lengths) {
    // Pre-code symbols for one variant: absolute (base zeros) or delta.
    struct Coded {
        uint8_t symbol[kTableSetSymbols];
        uint8_t extra[kTableSetSymbols];
        uint32_t count;
        uint32_t freq[kPreSymbols];
        uint8_t preLengths[kPreSymbols];
        uint64_t bits;
    };
    Coded variants[2];
    uint8_t zeros[kTableSetSymbols];
    memset(zeros, 0, sizeof(zeros));
    for (int v = 0; v < 2; v++) {
        Coded& c = variants[v];
        const uint8_t* base = v == 0 ? zeros : previousLengths_;
        c.count = 0;
        memset(c.freq, 0, sizeof(c.freq));
        for (uint32_t i = 0; i < kTableSetSymbols;) {
            uint32_t run = 1;
            if (lengths[i] == 0) {
                while (i + run < kTableSetSymbols && lengths[i + run] == 0 && run < 138) run++;
                if (run >= 3) {
                    uint8_t symbol = (uint8_t)(run < 11 ? kPreZerosSymbol : kPreZerosSymbol + 1);
                    c.symbol[c.count] = symbol;
                    c.extra[c.count++] = (uint8_t)(run < 11 ? run - 3 : run - 11);
                    c.freq[symbol]++;
                    i += run;
                    continue;
                }
            } else if (i > 0 && lengths[i] == lengths[i - 1]) {
                run = 0;
                while (i + run < kTableSetSymbols && lengths[i + run] == lengths[i - 1] && run < 138) run++;
                if (run >= 3) {
                    uint8_t symbol = (uint8_t)(run < 11 ? kPreRepeatSymbol : kPreRepeatSymbol + 1);
                    c.symbol[c.count] = symbol;
                    c.extra[c.count++] = (uint8_t)(run < 11 ? run - 3 : run - 11);
                    c.freq[symbol]++;
                    i += run;
                    continue;
                }
            }
            uint8_t s = (uint8_t)((lengths[i] - base[i]) & 15);
            c.symbol[c.count] = s;
            c.extra[c.count++] = 0;
            c.freq[s]++;
            i++;
        }
        BuildCodeLengths(c.freq, kPreSymbols, kMaxCodeLength, c.preLengths);
        uint64_t bits = 2;
        for (uint32_t i = 0; i < kPreSymbols;) {
            if (c.preLengths[i] == 0) {
                uint32_t run = 1;
                while (i + run < kPreSymbols && c.preLengths[i + run] == 0 && run < 17) run++;
                if (run >= 3) {
                    bits += 8;
                    i += run;
                    continue;
                }
            }
            bits += c.preLengths[i] == 15 ? 8 : 4;
            i++;
        }
        for (uint32_t k = 0; k < c.count; k++) {
            uint32_t s = c.symbol[k];
            bits += c.preLengths[s] + (s == kPreRepeatSymbol || s == kPreZerosSymbol           ? 3
                                       : s == kPreRepeatSymbol + 1 || s == kPreZerosSymbol + 1 ? 7
                                                                                               : 0);
        }
        c.bits = bits;
    }
    int v = variants[1].bits < variants[0].bits ? 1 : 0;
    const Coded& c = variants[v];
    out_.put(v, 2);  // top bit 0: an LZ block; next bit: lengths are deltas
    for (uint32_t i = 0; i < kPreSymbols;) {
        if (c.preLengths[i] == 0) {
            uint32_t run = 1;
            while (i + run < kPreSymbols && c.preLengths[i + run] == 0 && run < 17) run++;
            if (run >= 3) {
                out_.put(15, 4);
                out_.put(run - 2, 4);
                i += run;
                continue;
            }
        }
        if (c.preLengths[i] == 15) {
            out_.put(15, 4);
            out_.put(0, 4);
        } else {
            out_.put(c.preLengths[i], 4);
        }
        i++;
    }
    uint16_t preCodes[kPreSymbols];
    BuildCanonicalCodes(c.preLengths, kPreSymbols, preCodes);
    for (uint32_t k = 0; k < c.count; k++) {
        uint32_t s = c.symbol[k];
        out_.put(preCodes[s], c.preLengths[s]);
        if (s == kPreRepeatSymbol || s == kPreZerosSymbol) out_.put(c.extra[k], 3);
        if (s == kPreRepeatSymbol + 1 || s == kPreZerosSymbol + 1) out_.put(c.extra[k], 7);
    }
    memcpy(previousLengths_, lengths, kTableSetSymbols);
    memcpy(currentLengths_, lengths, kTableSetSymbols);
    haveTables_ = true;
}

void LzEncoder::emitBlock(bool last) { emitTokens(tokenCount_, last); }

void LzEncoder::emitTokens(uint32_t count, bool last) {
    // Long distances whose low four bits repeat 16 times in a row take one
    // repeat symbol instead of 16 low-distance codes. Only runs inside this block
    // that follow an explicit low value of the block are used, so the choice holds
    // whether or not a table header comes first.
    bool knownLow = false;
    uint32_t lowBits = 0;
    for (uint32_t t = 0; t < count; t++) {
        Token& tk = tokens_[t];
        if (tk.symbol < kMatchSymbol) continue;
        uint32_t d = tk.distance & kDistanceMask;
        if (kSlots.distanceSlot(d) < kFirstLowDistanceSlot) continue;
        uint32_t low = (d - 1 - kDistanceSlots.base[kSlots.distanceSlot(d)]) & 15;
        if (knownLow && low == lowBits) {
            uint32_t found = 1;
            uint32_t u = t + 1;
            for (; u < count && found < kLowRepeatCount + 1; u++) {
                const Token& nt = tokens_[u];
                if (nt.symbol < kMatchSymbol) continue;
                uint32_t nd = nt.distance & kDistanceMask;
                uint32_t ns = kSlots.distanceSlot(nd);
                if (ns < kFirstLowDistanceSlot) continue;
                if (((nd - 1 - kDistanceSlots.base[ns]) & 15) != lowBits) break;
                found++;
            }
            if (found == kLowRepeatCount + 1) {
                tk.distance = d | (kLowRepeatStart << kLowModeShift);
                uint32_t marked = 0;
                for (uint32_t w = t + 1; marked < kLowRepeatCount; w++) {
                    Token& nt = tokens_[w];
                    if (nt.symbol < kMatchSymbol) continue;
                    uint32_t nd = nt.distance & kDistanceMask;
                    if (kSlots.distanceSlot(nd) < kFirstLowDistanceSlot) continue;
                    nt.distance = nd | (kLowImplicit << kLowModeShift);
                    marked++;
                    t = w;
                }
                continue;
            }
        }
        knownLow = true;
        lowBits = low;
    }

    uint32_t freq[kTableSetSymbols];
    memset(freq, 0, sizeof(freq));
    uint32_t* mainFreq = freq;
    uint32_t* distFreq = freq + kDistanceTableStart;
    uint32_t* lowFreq = distFreq + kDistanceSymbols;
    uint32_t* repFreq = lowFreq + kLowDistanceSymbols;
    for (uint32_t t = 0; t < count; t++) {
        const Token& tk = tokens_[t];
        mainFreq[tk.symbol]++;
        if (tk.symbol >= kRecentDistanceSymbol && tk.symbol < kShortDistanceSymbol)
            repFreq[kSlots.lengthSlot[tk.length - kMinRecentLength]]++;
        if (tk.symbol >= kMatchSymbol) {
            uint32_t d = tk.distance & kDistanceMask;
            uint32_t slot = kSlots.distanceSlot(d);
            distFreq[slot]++;
            if (slot >= kFirstLowDistanceSlot) {
                uint32_t mode = tk.distance >> kLowModeShift;
                if (mode == kLowExplicit) lowFreq[(d - 1 - kDistanceSlots.base[slot]) & 15]++;
                if (mode == kLowRepeatStart) lowFreq[kLowRepeatSymbol]++;
            }
        }
    }
    mainFreq[kBlockEndSymbol]++;

    uint8_t lengths[kTableSetSymbols];
    BuildCodeLengths(mainFreq, kMainSymbols, kMaxCodeLength, lengths);
    BuildCodeLengths(distFreq, kDistanceSymbols, kMaxCodeLength, lengths + kDistanceTableStart);
    BuildCodeLengths(lowFreq, kLowDistanceSymbols, kMaxCodeLength, lengths + kLowDistanceTableStart);
    BuildCodeLengths(repFreq, kRepeatLengthSymbols, kMaxCodeLength, lengths + kRepeatLengthTableStart);

    // A solid entry may start with the previous entry's tables: keep them when
    // they code every symbol of this block and cost less than new ones.
    bool newTables = true;
    if (firstBlockOfEntry_ && solidEntry_ && tablesValid_ && haveTables_) {
        uint64_t oldBits = 0, newBits = 0;
        bool usable = true;
        for (uint32_t i = 0; i < kTableSetSymbols; i++) {
            if (freq[i] == 0) continue;
            if (currentLengths_[i] == 0) {
                usable = false;
                break;
            }
            oldBits += (uint64_t)freq[i] * currentLengths_[i];
            newBits += (uint64_t)freq[i] * lengths[i];
        }
        // New tables cost a header (estimated) plus the switch.
        if (usable && oldBits <= newBits + 8 * 80 + currentLengths_[kBlockEndSymbol] + 9) newTables = false;
    }

    if (newTables) {
        if (!afterPpm_ && (!firstBlockOfEntry_ || (solidEntry_ && tablesValid_))) {
            // 256 then 1: new tables follow in this entry, from a byte boundary.
            uint16_t codes[kMainSymbols];
            BuildCanonicalCodes(currentLengths_, kMainSymbols, codes);
            out_.put(codes[kBlockEndSymbol], currentLengths_[kBlockEndSymbol]);
            out_.put(1, 1);
            out_.alignToByte();
        }
        writeTables(lengths);
    }
    firstBlockOfEntry_ = false;
    afterPpm_ = false;

    const uint8_t* L = currentLengths_;
    uint16_t mainCodes[kMainSymbols], distCodes[kDistanceSymbols], lowCodes[kLowDistanceSymbols], repCodes[kRepeatLengthSymbols];
    BuildCanonicalCodes(L, kMainSymbols, mainCodes);
    BuildCanonicalCodes(L + kDistanceTableStart, kDistanceSymbols, distCodes);
    BuildCanonicalCodes(L + kLowDistanceTableStart, kLowDistanceSymbols, lowCodes);
    BuildCanonicalCodes(L + kRepeatLengthTableStart, kRepeatLengthSymbols, repCodes);
    const uint8_t* distLen = L + kMainSymbols;
    const uint8_t* lowLen = distLen + kDistanceSymbols;
    const uint8_t* repLen = lowLen + kLowDistanceSymbols;

    for (uint32_t t = 0; t < count; t++) {
        const Token& tk = tokens_[t];
        uint32_t s = tk.symbol;
        out_.put(mainCodes[s], L[s]);
        if (s == kFilterSymbol) {
            const uint8_t* r = records_.data() + tk.distance;
            uint32_t n;
            memcpy(&n, r, 4);
            for (uint32_t i = 0; i < n; i++) out_.put(r[4 + i], 8);
            continue;
        }
        if (s < kLiteralSymbols || s == kRepeatLastSymbol) continue;
        if (s < kShortDistanceSymbol) {
            uint32_t v = tk.length - kMinRecentLength;
            uint32_t slot = kSlots.lengthSlot[v];
            out_.put(repCodes[slot], repLen[slot]);
            out_.put(v - kLengthBase[slot], kLengthBits[slot]);
            continue;
        }
        uint32_t d = tk.distance & kDistanceMask;
        if (s < kMatchSymbol) {
            uint32_t k = s - kShortDistanceSymbol;
            out_.put(d - 1 - kShortDistanceBase[k], kShortDistanceBits[k]);
            continue;
        }
        uint32_t lengthSlot = s - kMatchSymbol;
        uint32_t v = tk.length - kMinMatchLength - LengthBonus(d);
        out_.put(v - kLengthBase[lengthSlot], kLengthBits[lengthSlot]);
        uint32_t slot = kSlots.distanceSlot(d);
        out_.put(distCodes[slot], distLen[slot]);
        uint32_t bits = kDistanceSlots.bits[slot];
        uint32_t extra = d - 1 - kDistanceSlots.base[slot];
        if (slot < kFirstLowDistanceSlot) {
            out_.put(extra, bits);
            continue;
        }
        if (bits > kLowDistanceBits) out_.put(extra >> kLowDistanceBits, bits - kLowDistanceBits);
        uint32_t mode = tk.distance >> kLowModeShift;
        if (mode == kLowExplicit) {
            out_.put(lowCodes[extra & 15], lowLen[extra & 15]);
        } else if (mode == kLowRepeatStart) {
            out_.put(lowCodes[kLowRepeatSymbol], lowLen[kLowRepeatSymbol]);
        }
    }
    // Tokens after the block move to the front; records stay where they are until
    // no token refers to them any more.
    memmove(tokens_, tokens_ + count, sizeof(Token) * (tokenCount_ - count));
    tokenCount_ -= count;
    chunkStart_ = chunkStart_ > count ? chunkStart_ - count : 0;
    if (tokenCount_ == 0) records_.clear();
    prices_->follow(currentLengths_, mainFreq);
    pricesGuessed_ = false;

    if (last) {
        // 256 then 00: end of the entry; the tables stay valid for a solid successor.
        // 256 then 01: the successor starts with a table header.
        out_.put(mainCodes[kBlockEndSymbol], L[kBlockEndSymbol]);
        out_.put(detachNext_ ? 1 : 0, 2);
        tablesValid_ = !detachNext_;
        detachNext_ = false;
    }
    // Otherwise the next block opens with 256 and 1 in these tables.
    handOn();
}

void LzEncoder::writeFilterRecord(const uint8_t* record, size_t size) {
    parse(true);
    uint32_t at = (uint32_t)records_.size();
    uint32_t n = (uint32_t)size;
    records_.insert(records_.end(), (const uint8_t*)&n, (const uint8_t*)&n + 4);
    records_.insert(records_.end(), record, record + size);
    pushToken(kFilterSymbol, 0, at);
}

void LzEncoder::endLzForPpm() {
    parse(true);
    if (tokenCount_ > 0) emitBlock(false);
    if (!afterPpm_ && (!firstBlockOfEntry_ || (solidEntry_ && tablesValid_))) {
        // 256 then 1 in the current tables: a block header follows at a byte boundary.
        uint16_t codes[kMainSymbols];
        BuildCanonicalCodes(currentLengths_, kMainSymbols, codes);
        out_.put(codes[kBlockEndSymbol], currentLengths_[kBlockEndSymbol]);
        out_.put(1, 1);
        out_.alignToByte();
    }
    firstBlockOfEntry_ = false;
    afterPpm_ = true;
}

void LzEncoder::resumeAfterPpm(const uint8_t* data, size_t size) {
    // Everything before was coded: the bytes only join the history.
    while (size > 0) {
        if (bufEnd_ == bufCap_) slide();
        uint32_t room = bufCap_ - bufEnd_;
        uint32_t n = size < room ? (uint32_t)size : room;
        memcpy(buf_ + bufEnd_, data, n);
        bufEnd_ += n;
        pos_ = bufEnd_;
        insertUpTo(pos_);
        data += n;
        size -= n;
    }
}

void LzEncoder::handOn() {
    if (out_.size() == 0) return;
    if (sink_ != nullptr) sink_->write(out_.data(), out_.size());
    packedSize_ += out_.size();
    out_.consume(out_.size());
}

void LzEncoder::insertFastUpTo(uint32_t position) {
    uint32_t last = bufEnd_ >= 4 ? bufEnd_ - 3 : 0;
    if (position > last) position = last;
    for (uint32_t p = fastInserted_ < historyStart_ ? historyStart_ : fastInserted_; p < position; p++) {
        int32_t* b = fastBuckets_ + (Hash4(buf_ + p) >> (kHash4Bits - kFastBits)) * kFastWays;
        b[3] = b[2];
        b[2] = b[1];
        b[1] = b[0];
        b[0] = (int32_t)p;
    }
    if (position > fastInserted_) fastInserted_ = position;
}

LzEncoder::Candidate LzEncoder::findBestFast(uint32_t q, uint32_t avail) {
    Candidate best = {0, 0, 0, 0};
    if (avail < 2) return best;
    const uint8_t* cur = buf_ + q;
    uint32_t history = reachAt(q);
    best = bestRecent(cur, avail, history);
    if (avail < 4 || best.length >= niceLength_) return best;
    const int32_t* b = fastBuckets_ + (Hash4(cur) >> (kHash4Bits - kFastBits)) * kFastWays;
    uint32_t maxAvail = avail < kLongestMatch ? avail : kLongestMatch;
    uint32_t head = Load32(cur);
    for (uint32_t w = 0; w < kFastWays; w++) {
        int32_t cand = b[w];
        if (cand < 0) break;
        uint32_t c = (uint32_t)cand;
        if (c < historyStart_ || c >= q) continue;
        uint32_t d = q - c;
        if (d > history) continue;
        if (Load32(buf_ + c) != head) continue;
        uint32_t bonus = LengthBonus(d);
        uint32_t max = kMaxMatchLength + bonus;
        if (max > maxAvail) max = maxAvail;
        uint32_t len = MatchLength(cur, buf_ + c, max);
        if (len < kMinMatchLength + bonus) continue;
        int32_t gain = (int32_t)len * prices_->literal - prices_->match(len, d);
        if (gain > best.gain) {
            best = {len, d, gain, kMatchSymbol};
            if (len >= niceLength_ || len >= maxAvail) break;
        }
    }
    return best;
}

void LzEncoder::parseFast(uint32_t stop) {
    while (pos_ < stop) {
        insertFastUpTo(pos_);
        Candidate c = findBestFast(pos_, bufEnd_ - pos_);
        if (c.gain <= 0) {
            pushToken(buf_[pos_], 1, 0);
            pos_++;
            continue;
        }
        // As the greedy parse does: a repeat of the last match one byte on wins over
        // a new match, so that runs of repeats stay unbroken.
        uint32_t d = recent_[0], len = repeatLength_, p = pos_ + 1;
        if (c.kind == kMatchSymbol && len != 0 && d != 0 && p + len <= bufEnd_ && p + len >= pos_ + c.length &&
            p - historyStart_ >= d && d < kWindow && MatchLength(buf_ + p, buf_ + p - d, len) == len) {
            int32_t gain = (int32_t)len * prices_->literal - prices_->main[kRepeatLastSymbol] - prices_->literal;
            if (gain >= c.gain) {
                c = {len, d, gain, kRepeatLastSymbol};
                pushToken(buf_[pos_], 1, 0);
                pos_++;
            }
        }
        emitCandidate(pos_, c);
        uint32_t end = pos_ + c.length;
        // Inside a long match only its first positions go into the table.
        if (c.length > 32) {
            insertFastUpTo(pos_ + 4);
            if (end > fastInserted_) fastInserted_ = end;
        }
        pos_ = end;
    }
    insertFastUpTo(pos_);
    // The chains are not kept at this level; their mark follows so that the slide
    // and the other callers of insertUpTo see a consistent position.
    if (inserted_ < pos_) inserted_ = pos_;
}
