#include "unpack/lz_decoder.h"

#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "unpack/filter_queue.h"
#include "unpack/lz_tables.h"
#include "unpack/unpack_io.h"

#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE2__)
#include <cpuid.h>
#include <emmintrin.h>
#endif

namespace {

const int32_t kInputSize = BitReader::kBufferSize;
// Unread bytes below which the loop refills before the next symbol; one symbol
// with its extra bits never takes more.
const int32_t kInputMargin = 30;
const uint32_t kFlushChunk = 0x20000;
static_assert(kMainSymbols <= HuffmanTable::kMaxSymbols, "the largest table fits");

}  // namespace

LzDecoder::LzDecoder(UnpackIo& io)
    : expectedSize(0),
      writtenSize_(0),
      ppmEscape_(2),
      repeatDistance_(0),
      repeatLength_(0),
      previousLowBits_(0),
      lowBitsRepeat_(0),
      tablesValid_(false),
      blockMode_(kBlockLz),
      io_(io),
      inputEnd_(0),
      inputBorder_(0),
      window_(nullptr),
      outPos_(0),
      flushedPos_(0),
      ppm_(nullptr),
      filters_(nullptr) {
    // Zeroed so that a match reaching before the first decoded byte (damaged or
    // hostile data) reads zeros rather than whatever the heap held before. A reset
    // does not clear it again: entries of one run may see each other's bytes.
    window_ = (uint8_t*)calloc(kWindowSize + kWindowSlack, 1);
    if (window_ == nullptr) ReportOutOfMemory();
    memset(recentDistances_, 0, sizeof(recentDistances_));
    memset(previousLengths_, 0, sizeof(previousLengths_));
    uint8_t noLengths[kTableSetSymbols];
    memset(noLengths, 0, sizeof(noLengths));
    buildTable(mainTable_, noLengths, kMainSymbols);
    buildTable(distanceTable_, noLengths, kDistanceSymbols);
    buildTable(lowDistanceTable_, noLengths, kLowDistanceSymbols);
    buildTable(repeatLengthTable_, noLengths, kRepeatLengthSymbols);
    buildTable(preTable_, noLengths, kPreSymbols);
    resetForFile(false);
}

LzDecoder::~LzDecoder() {
    releaseFilters();
    releasePpm();
    free(window_);
}

void LzDecoder::resetForFile(bool solid) {
    if (!solid) {
        tablesValid_ = false;
        memset(recentDistances_, 0, sizeof(recentDistances_));
        repeatDistance_ = 0;
        repeatLength_ = 0;
        memset(previousLengths_, 0, sizeof(previousLengths_));
        outPos_ = 0;
        flushedPos_ = 0;
        ppmEscape_ = 2;
        resetFilters();
    }
    reader_.rewind();
    writtenSize_ = 0;
    inputEnd_ = 0;
    inputBorder_ = 0;
}

void LzDecoder::decodeFile(uint32_t unpackVersion, bool solid) {
    if (unpackVersion != 29 && unpackVersion != 36) return;
    resetForFile(solid);
    if (!refillInput()) return;
    if ((!solid || !tablesValid_) && !readCodeTables()) return;
    if (decodeLoop()) flushWindow();
}

// The stub is built for size; the few helpers of the symbol loop are inlined anyway.
#if defined(__GNUC__)
#define LZ_ALWAYS_INLINE inline __attribute__((always_inline))
#define LZ_LAMBDA_INLINE __attribute__((always_inline))
#else
#define LZ_ALWAYS_INLINE inline
#define LZ_LAMBDA_INLINE
#endif

namespace {

const uint32_t kQuickShift = 32 - HuffmanTable::kQuickBits;
// Most bits one symbol of the LZ loop reads: a match with a 15-bit main code, 5
// length bits, a 15-bit distance code, 14 high distance bits and a 15-bit low code.
const uint32_t kMaxSymbolBits = 64;

#if UINTPTR_MAX > 0xFFFFFFFFu
// The reader's position as one bit count, so that the symbol loop keeps it in a
// register (stores into the window may alias any member), and the bits from there
// in a machine word: several codes decode from one load.
struct BitCursor {
    const uint8_t* buf;
    uint32_t pos;
    uint64_t bits;   // from pos on, first bit at the top
    uint32_t avail;  // valid bits in `bits`

    void init(const uint8_t* buffer) {
        buf = buffer;
        bits = 0;
        setPos(0);
    }
    LZ_ALWAYS_INLINE void reload() {
        uint64_t v;
        memcpy(&v, buf + (pos >> 3), sizeof(v));
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        v = __builtin_bswap64(v);
#else
        const uint8_t* p = buf + (pos >> 3);
        v = 0;
        for (uint32_t i = 0; i < sizeof(v); i++) v = v << 8 | p[i];
#endif
        bits = v << (pos & 7);
        avail = 64 - (pos & 7);
    }
    LZ_ALWAYS_INLINE void setPos(uint32_t p) {
        pos = p;
        avail = 0;
    }
    // The bits from pos on, first bit at the top; at least 25 of them are valid.
    LZ_ALWAYS_INLINE uint32_t word() {
        if (avail < 25) reload();
        return (uint32_t)(bits >> 32);
    }
    LZ_ALWAYS_INLINE void skip(uint32_t n) {
        pos += n;
        bits <<= n;
        avail -= n;
    }
#else
// 32-bit targets: a word holds too few bits to serve several codes, and registers
// are scarce, so the position is all there is and every peek loads afresh.
struct BitCursor {
    const uint8_t* buf;
    uint32_t pos;

    void init(const uint8_t* buffer) {
        buf = buffer;
        pos = 0;
    }
    LZ_ALWAYS_INLINE void setPos(uint32_t p) { pos = p; }
    // The bits from pos on, first bit at the top; at least 25 of them are valid.
    LZ_ALWAYS_INLINE uint32_t word() {
        uint32_t v;
        memcpy(&v, buf + (pos >> 3), sizeof(v));
#if defined(__GNUC__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
        v = __builtin_bswap32(v);
#else
        const uint8_t* p = buf + (pos >> 3);
        v = (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3];
#endif
        return v << (pos & 7);
    }
    LZ_ALWAYS_INLINE void skip(uint32_t n) { pos += n; }
#endif
};

// Fixed-size moves as plain loads and stores (a size-optimising compiler would
// otherwise turn a 16-byte memcpy into a slow string instruction).
LZ_ALWAYS_INLINE uint64_t Load8(const uint8_t* p) {
    uint64_t v;
    memcpy(&v, p, 8);
    return v;
}
LZ_ALWAYS_INLINE void Store8(uint8_t* p, uint64_t v) { memcpy(p, &v, 8); }
struct Chunk16 {
    uint64_t a, b;
};
LZ_ALWAYS_INLINE Chunk16 Load16(const uint8_t* p) { return Chunk16{Load8(p), Load8(p + 8)}; }
LZ_ALWAYS_INLINE void Store16(uint8_t* p, Chunk16 v) {
    Store8(p, v.a);
    Store8(p + 8, v.b);
}

// Copies a match whose source and destination do not cross the window end, with
// a distance of at least Step, in steps of Step bytes that may run up to Step - 1
// bytes past the match end; the bytes there (older window contents, still history
// for long distances) are saved and put back, and the window has room behind its
// end. Most matches take one step, so the loop branch is well predicted.
template <uint32_t Step, class Word, Word (*Load)(const uint8_t*), void (*Store)(uint8_t*, Word)>
LZ_ALWAYS_INLINE void CopyInSteps(uint8_t* d, const uint8_t* s, uint32_t length) {
    Word saved = Load(d + length);
    uint32_t i = 0;
    do {
        Store(d + i, Load(s + i));
        i += Step;
    } while (i < length);
    Store(d + length, saved);
}
const uint32_t kCopyStep = 16;
LZ_ALWAYS_INLINE void CopyForward(uint8_t* d, const uint8_t* s, uint32_t length) {
    CopyInSteps<16, Chunk16, Load16, Store16>(d, s, length);
}

#if defined(__GNUC__) && defined(__i386__) && !defined(__SSE2__)
// 32-bit x86 cannot assume SSE2: where the processor has it, a 16-byte step is one
// load and one store instead of four of each.
#define LZ_COPY_SSE2_AT_RUN_TIME 1
bool ProcessorHasSse2() {
    static int known = -1;  // asked once: CPUID is slow under a hypervisor
    if (known < 0) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        known = __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
    }
    return known != 0;
}
__attribute__((target("sse2"), noinline)) void CopyForwardSse2(uint8_t* d, const uint8_t* s, uint32_t length) {
    __m128i saved = _mm_loadu_si128((const __m128i*)(d + length));
    uint32_t i = 0;
    do {
        _mm_storeu_si128((__m128i*)(d + i), _mm_loadu_si128((const __m128i*)(s + i)));
        i += 16;
    } while (i < length);
    _mm_storeu_si128((__m128i*)(d + length), saved);
}
#endif

// Any match inside the window.
void CopyMatch(uint8_t* window, uint32_t dst, uint32_t length, uint32_t distance) {
    const uint32_t kSize = LzDecoder::kWindowSize, kMask = LzDecoder::kWindowMask;
    uint32_t src = (dst - distance) & kMask;
    if (src + length <= kSize && dst + length <= kSize) {
        uint8_t* d = window + dst;
        const uint8_t* s = window + src;
        if (distance >= kCopyStep) {
            CopyForward(d, s, length);
        } else if (distance >= 8) {
            CopyInSteps<8, uint64_t, Load8, Store8>(d, s, length);
        } else if (distance == 1) {
            memset(d, *s, length);
        } else {
            for (uint32_t i = 0; i < length; i++) d[i] = s[i];
        }
        return;
    }
    for (uint32_t i = 0; i < length; i++) {
        window[dst] = window[src];
        dst = (dst + 1) & kMask;
        src = (src + 1) & kMask;
    }
}

}  // namespace

bool LzDecoder::decodeLoop() {
    uint8_t* const win = window_;
#ifdef LZ_COPY_SSE2_AT_RUN_TIME
    const bool sse2 = ProcessorHasSse2();
#endif
    BitCursor in;
    in.init(reader_.buffer());
    uint32_t out = 0;
    // Decoder state in locals: stores into the window may alias any member, so
    // members would be reloaded after every byte. Members are current before
    // every call out of the loop, locals after it.
    uint32_t rd[4];
    uint32_t repDistance = 0, repLength = 0, lowRepeat = 0, prevLow = 0;
    auto save = [&]() LZ_LAMBDA_INLINE {
        outPos_ = out;
        reader_.bytePos = (int32_t)(in.pos >> 3);
        reader_.bitPos = in.pos & 7;
        memcpy(recentDistances_, rd, sizeof(rd));
        repeatDistance_ = repDistance;
        repeatLength_ = repLength;
        lowBitsRepeat_ = (int32_t)lowRepeat;
        previousLowBits_ = prevLow;
    };
    auto load = [&]() LZ_LAMBDA_INLINE {
        out = outPos_;
        in.setPos((uint32_t)reader_.bytePos * 8 + reader_.bitPos);
        memcpy(rd, recentDistances_, sizeof(rd));
        repDistance = repeatDistance_;
        repLength = repeatLength_;
        lowRepeat = lowBitsRepeat_ > 0 ? (uint32_t)lowBitsRepeat_ : 0;
        prevLow = previousLowBits_;
    };
    load();
    for (;;) {
        out &= kWindowMask;
        if ((int32_t)(in.pos >> 3) > inputBorder_) {
            save();
            bool ok = refillInput();
            load();
            if (!ok) return true;
        }
        uint32_t flushed = flushedPos_;
        // Without pending filters the window goes out in chunks small enough for
        // the CRC to find them still in cache.
        bool chunked = filters_ == nullptr || !filters_->hasPending();
        uint32_t unflushed = (out - flushed) & kWindowMask;
        if ((((flushed - out) & kWindowMask) < kFlushMargin && flushed != out) ||
            (chunked && unflushed >= kFlushChunk)) {
            save();
            flushWindow();
            if (writtenSize_ > expectedSize) return false;
            load();
            flushed = flushedPos_;
            unflushed = (out - flushed) & kWindowMask;
        }
        if (blockMode_ == kBlockPpm) {
            save();
            bool ok = decodePpmStep();
            load();
            if (!ok) return true;
            continue;
        }

        // Symbols until one of the checks above could fire: while the bytes added
        // stay within the free space less the flush margin, and the reader stays
        // before the refill border. The run also ends a flush margin before the
        // window end, so that inside it the output pointer never wraps.
        int32_t budget = (int32_t)(flushed == out ? kWindowSize : ((flushed - out) & kWindowMask)) -
                         (int32_t)kFlushMargin;
        if (chunked && budget > (int32_t)(kFlushChunk - unflushed)) budget = (int32_t)(kFlushChunk - unflushed);
        if (budget > (int32_t)(kWindowSize - kFlushMargin - out)) budget = (int32_t)(kWindowSize - kFlushMargin - out);
        // The reader must stay before the refill border at the start of every
        // symbol. A symbol takes at most kMaxSymbolBits and adds at least one
        // byte, so bounding the bytes bounds the input too.
        // At the end of the data the reader may already be past the border (the
        // refill found nothing more): then one symbol per check, as the checks
        // above stop the loop once it runs past the valid bytes.
        int32_t inputBits = (inputBorder_ + 1) * 8 - (int32_t)in.pos;
        if (inputBorder_ < 0 || inputBits <= 0) {
            budget = -1;
        } else {
            int32_t inputBudget = inputBits / (int32_t)kMaxSymbolBits - 1;
            if (budget > inputBudget) budget = inputBudget;
        }
        if (budget < 0) budget = -1;  // one symbol per check
        uint8_t* op = win + out;
        uint8_t* const opEnd = op + budget + 1;
        do {
            // Each code is read from a word of at least 25 valid bits; a code takes
            // at most 15 of them, so what follows it in the same word can be used
            // within the limits noted below.
            uint32_t w = in.word();
            uint32_t e = mainTable_.quick[w >> kQuickShift];
            if (e - 1 < 0xFFF) {
                // Literals from one word while the quick table resolves them
                // (entries of literals lie in 1..0xFFF): with at most 15 bits used,
                // the next 10-bit lookup and a code of up to 10 bits stay within
                // the 25 valid ones. Each literal after the first only while the
                // run goes on: the first symbol of a run may be the last one before
                // the window end.
                uint32_t used = 0;
                for (;;) {
                    *op++ = (uint8_t)(e >> 4);
                    used += e & 15;
                    if (used > 15 || op >= opEnd) break;
                    e = mainTable_.quick[(w << used) >> kQuickShift];
                    if (e - 1 >= 0xFFF) break;
                }
                in.skip(used);
                continue;
            }
            uint32_t s, n;
            if (e != 0) {
                s = e >> 4;
                n = e & 15;
            } else {
                s = decodeSlow(mainTable_, w >> 16, &n);
                if (s < kLiteralSymbols) {
                    in.skip(n);
                    *op++ = (uint8_t)s;
                    continue;
                }
            }
            in.skip(n);
            w <<= n;  // at least 10 valid bits left
            uint32_t length, distance;
            if (s >= kMatchSymbol) {
                uint32_t slot = s - kMatchSymbol;
                length = kLengthBase[slot] + kMinMatchLength;
                // Extra bits without a branch: 0 to 5 of them, taken from the top
                // 16 bits (a shift by 16 leaves nothing).
                uint32_t extra = kLengthBits[slot];
                length += (w >> 16) >> (16 - extra);
                in.skip(extra);

                w = in.word();
                uint32_t dslot;
                e = distanceTable_.quick[w >> kQuickShift];
                if (e != 0) {
                    dslot = e >> 4;
                    n = e & 15;
                } else {
                    dslot = decodeSlow(distanceTable_, w >> 16, &n);
                }
                distance = kDistanceSlots.base[dslot] + 1;
                uint32_t bits = kDistanceSlots.bits[dslot];
                if (dslot < kFirstLowDistanceSlot) {  // 0..3 bits after a code of at most 15
                    distance += ((w << n) >> 16) >> (16 - bits);
                    in.skip(n + bits);
                } else {
                    in.skip(n);
                    w = in.word();
                    // The high bits (0 to 14, then at least 11 valid bits are left),
                    // then the low 4 bits.
                    distance += ((w >> 16) >> (16 + kLowDistanceBits - bits)) << kLowDistanceBits;
                    in.skip(bits - kLowDistanceBits);
                    w <<= bits - kLowDistanceBits;
                    if (lowRepeat > 0) {
                        lowRepeat--;
                        distance += prevLow;
                    } else {
                        uint32_t low;
                        e = lowDistanceTable_.quick[w >> kQuickShift];
                        if (e != 0) {
                            low = e >> 4;
                            n = e & 15;
                        } else {
                            low = decodeSlow(lowDistanceTable_, in.word() >> 16, &n);
                        }
                        in.skip(n);
                        if (low == kLowRepeatSymbol) {
                            lowRepeat = kLowRepeatCount;
                            distance += prevLow;
                        } else {
                            distance += low;
                            prevLow = low;
                        }
                    }
                }
                length += LengthBonus(distance);
                rd[3] = rd[2];
                rd[2] = rd[1];
                rd[1] = rd[0];
                rd[0] = distance;
            } else if (s < kShortDistanceSymbol) {
                if (s <= kFilterSymbol) {
                    out = (uint32_t)(op - win) & kWindowMask;
                    save();
                    bool ok = s == kBlockEndSymbol ? readBlockEnd() : readFilterRecord(false);
                    load();
                    if (!ok) return true;
                    op = win + out;
                    break;  // the coder or the tables may have changed
                }
                if (s == kRepeatLastSymbol) {
                    // Nothing to copy (only damaged data does this): the run's
                    // bound on the input assumes every symbol adds a byte.
                    if (repLength == 0) break;
                    length = repLength;
                    distance = repDistance;
                    goto copy;
                }
                uint32_t k = s - kRecentDistanceSymbol;
                distance = rd[k];
                if (k >= 2) {
                    if (k == 3) rd[3] = rd[2];
                    rd[2] = rd[1];
                }
                if (k >= 1) rd[1] = rd[0];
                rd[0] = distance;
                w = in.word();
                uint32_t slot;
                e = repeatLengthTable_.quick[w >> kQuickShift];
                if (e != 0) {
                    slot = e >> 4;
                    n = e & 15;
                } else {
                    slot = decodeSlow(repeatLengthTable_, w >> 16, &n);
                }
                length = kLengthBase[slot] + kMinRecentLength;
                uint32_t extra = kLengthBits[slot];  // 0 to 5 bits after a code of at most 15
                length += ((w << n) >> 16) >> (16 - extra);
                in.skip(n + extra);
            } else {
                // Short distance, length 2; 2..6 bits.
                uint32_t k = s - kShortDistanceSymbol;
                uint32_t bits = kShortDistanceBits[k];
                distance = kShortDistanceBase[k] + 1 + (w >> (32 - bits));
                in.skip(bits);
                length = kShortMatchLength;
                rd[3] = rd[2];
                rd[2] = rd[1];
                rd[1] = rd[0];
                rd[0] = distance;
            }
            repDistance = distance;
            repLength = length;
        copy:
            {
                // Inside the run the destination stays clear of the window end.
                uint32_t dst = (uint32_t)(op - win);
                uint32_t src = (dst - distance) & kWindowMask;
                if (distance >= kCopyStep && src + length <= kWindowSize && dst + length <= kWindowSize) {
#ifdef LZ_COPY_SSE2_AT_RUN_TIME
                    if (sse2)
                        CopyForwardSse2(op, win + src, length);
                    else
#endif
                        CopyForward(op, win + src, length);
                } else
                    CopyMatch(win, dst, length, distance);
                op += length;
            }
        } while (op < opEnd);
        out = (uint32_t)(op - win);
    }
}

void LzDecoder::copyMatch(uint32_t length, uint32_t distance) {
    CopyMatch(window_, outPos_, length, distance);
    outPos_ = (outPos_ + length) & kWindowMask;
}

void LzDecoder::copyPpmMatch(uint32_t length, uint32_t distance) {
    uint32_t freeSpace = (flushedPos_ - outPos_) & kWindowMask;
    if (freeSpace < length && flushedPos_ != outPos_) flushWindow();
    copyMatch(length, distance);
}

bool LzDecoder::readCodeTables() {
    if (reader_.bytePos > inputEnd_ - 25 && !refillInput()) return false;
    reader_.alignToByte();
    uint32_t v = reader_.peek16();
    if (v & 0x8000) {
        blockMode_ = kBlockPpm;
        return readPpmBlockHeader();
    }
    blockMode_ = kBlockLz;
    previousLowBits_ = 0;
    lowBitsRepeat_ = 0;
    if ((v & 0x4000) == 0) memset(previousLengths_, 0, sizeof(previousLengths_));
    reader_.skip(2);

    uint8_t preLengths[kPreSymbols];
    for (uint32_t i = 0; i < kPreSymbols;) {
        uint32_t n = reader_.getBits(4);
        if (n == 15) {
            uint32_t zeros = reader_.getBits(4);
            if (zeros == 0) {
                preLengths[i++] = 15;
            } else {
                for (zeros += 2; zeros > 0 && i < kPreSymbols; zeros--) preLengths[i++] = 0;
            }
        } else {
            preLengths[i++] = (uint8_t)n;
        }
    }
    buildTable(preTable_, preLengths, kPreSymbols);

    uint8_t lengths[kTableSetSymbols];
    for (uint32_t i = 0; i < kTableSetSymbols;) {
        if (reader_.bytePos > inputEnd_ - 5 && !refillInput()) return false;
        uint32_t s = readSymbol(preTable_, reader_);
        if (s < kPreRepeatSymbol) {
            lengths[i] = (uint8_t)((s + previousLengths_[i]) & 15);
            i++;
        } else if (s < kPreZerosSymbol) {
            uint32_t count = s == kPreRepeatSymbol ? reader_.getBits(3) + 3 : reader_.getBits(7) + 11;
            // A repeat needs a previous length; at the start it can only be damage.
            if (i == 0) return false;
            for (; count > 0 && i < kTableSetSymbols; count--, i++) lengths[i] = lengths[i - 1];
        } else {
            uint32_t count = s == kPreZerosSymbol ? reader_.getBits(3) + 3 : reader_.getBits(7) + 11;
            for (; count > 0 && i < kTableSetSymbols; count--) lengths[i++] = 0;
        }
    }
    tablesValid_ = true;
    if (reader_.bytePos > inputEnd_) return false;
    buildTable(mainTable_, lengths, kMainSymbols);
    buildTable(distanceTable_, lengths + kDistanceTableStart, kDistanceSymbols);
    buildTable(lowDistanceTable_, lengths + kLowDistanceTableStart, kLowDistanceSymbols);
    buildTable(repeatLengthTable_, lengths + kRepeatLengthTableStart, kRepeatLengthSymbols);
    memcpy(previousLengths_, lengths, sizeof(previousLengths_));
    return true;
}

bool LzDecoder::readBlockEnd() {
    uint32_t v = reader_.peek16();
    bool newTables, endOfEntry;
    if (v & 0x8000) {
        newTables = true;
        endOfEntry = false;
        reader_.skip(1);
    } else {
        endOfEntry = true;
        newTables = (v & 0x4000) != 0;
        reader_.skip(2);
    }
    tablesValid_ = !newTables;
    if (endOfEntry) return false;
    return readCodeTables();
}

bool LzDecoder::refillInput() {
    int32_t keep = inputEnd_ - reader_.bytePos;
    if (keep < 0) return false;
    uint8_t* buffer = reader_.buffer();
    if (reader_.bytePos > kInputSize / 2) {
        memmove(buffer, buffer + reader_.bytePos, (size_t)keep);
        reader_.bytePos = 0;
        inputEnd_ = keep;
    }
    int32_t room = (kInputSize - inputEnd_) & ~15;
    int32_t n = io_.readPacked(buffer + inputEnd_, room);
    if (n > 0) inputEnd_ += n > room ? room : n;
    inputBorder_ = inputEnd_ - kInputMargin;
    return n >= 0;
}

uint32_t LzDecoder::nextInputByte() {
    if (reader_.bytePos > kInputSize - kInputMargin) refillInput();
    if (reader_.bytePos >= kInputSize) return 0;
    return reader_.buffer()[reader_.bytePos++];
}

void LzDecoder::writeWindowRange(uint32_t from, uint32_t to) {
    if (to < from) {
        writeOutput(window_ + from, kWindowSize - from);
        writeOutput(window_, to);
    } else {
        writeOutput(window_ + from, to - from);
    }
}

void LzDecoder::writeOutput(const uint8_t* data, uint32_t size) {
    if (writtenSize_ >= expectedSize) return;
    uint64_t left = expectedSize - writtenSize_;
    io_.writeUnpacked(data, left < size ? (size_t)left : size);
    writtenSize_ += size;
}
