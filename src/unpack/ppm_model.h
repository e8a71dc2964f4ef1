// The PPM context model shared by the decoder and the encoder: contexts up to order
// 64, one-symbol contexts with adaptive probabilities, secondary escape estimation,
// masking of symbols already excluded, rescaling and restart when memory runs out.
// The coding step is written once (codeSymbol) and parametrised by the coder: the
// decoder picks the symbol from the arithmetic count, the encoder from the byte it
// was given, and both then update the model identically.
#pragma once
#include <stdint.h>
#include <string.h>

#include "unpack/ppm_allocator.h"

#if defined(__GNUC__)
#define KEZ_PPM_ALIAS __attribute__((may_alias))
#define KEZ_PPM_PREFETCH(p) __builtin_prefetch(p)
#else
#define KEZ_PPM_ALIAS
#define KEZ_PPM_PREFETCH(p) ((void)0)
#endif

#pragma pack(push, 1)
// 6 bytes: two per unit.
struct KEZ_PPM_ALIAS PpmState {
    uint8_t symbol;
    uint8_t frequency;
    uint32_t successor;  // a context, or a position in the text area before it exists
};
// One unit. With one symbol, the state sits in place of totalFrequency and states.
struct KEZ_PPM_ALIAS PpmContext {
    uint16_t symbolCount;
    uint16_t totalFrequency;
    uint32_t states;
    uint32_t suffix;
};
#pragma pack(pop)

struct SeeContext {
    uint16_t summ;
    uint8_t shift;
    uint8_t count;
};

// The area's base and limits held in locals for one coding step: the model's
// byte-sized stores may alias anything, and locals keep them out of reach.
struct PpmView {
    uint8_t* base;
    uint32_t textPos;
    uint32_t heapEnd;
    PpmContext* context(uint32_t offset) const { return reinterpret_cast<PpmContext*>(base + offset); }
    PpmState* state(uint32_t offset) const { return reinterpret_cast<PpmState*>(base + offset); }
    uint32_t offsetOf(const void* p) const { return uint32_t(static_cast<const uint8_t*>(p) - base); }
    bool valid(uint32_t offset) const { return offset > textPos && offset <= heapEnd; }
    // A multi-symbol context whose whole state array lies inside the area.
    bool validStates(const PpmContext* c) const {
        return c->symbolCount <= 256 && valid(c->states) &&
               c->states + c->symbolCount * uint32_t(sizeof(PpmState)) <= heapEnd + 12;
    }
};

class PpmModel {
public:
    static const uint32_t kMaxOrder = 64;
    static const uint32_t kMaxFrequency = 124;
    static const uint32_t kBinaryScale = 1u << 14;

    PpmModel();

    // A fresh model of the given order (2..64) in the reserved memory.
    void startModel(uint32_t order);
    // Frees the memory; no model exists afterwards.
    void release();
    bool exists() const { return currentContext != 0; }

    // One step: codes the next symbol (the coder decides how it is chosen) and
    // updates the model. The symbol, or -1 when the model or the count is broken.
    template <class Coder>
    int codeSymbol(Coder& coder);

    UnitAllocator memory;
    uint32_t maxOrder;

    // Model state, open for tests.
    uint32_t currentContext;
    uint32_t topContext;
    uint32_t foundState;
    uint32_t maskedCount;
    uint32_t initialEscape;
    uint32_t orderFall;
    int32_t runLength;
    int32_t initialRunLength;
    uint8_t escapeCount;
    uint8_t previousSuccess;
    uint8_t highBitsOfLast;
    uint8_t symbolMask[256];
    SeeContext seeContexts[25][16];
    SeeContext fixedSeeContext;
    uint16_t binaryProbabilities[128][64];
    // Restarts after memory ran out, since the model was started.
    uint32_t restarts;

    PpmContext* context(uint32_t offset) const {
        return reinterpret_cast<PpmContext*>(memory.base() + offset);
    }
    PpmState* state(uint32_t offset) const {
        return reinterpret_cast<PpmState*>(memory.base() + offset);
    }
    static uint32_t singleStateOf(uint32_t context) { return context + 2; }

private:
    void resetModel();
    void restart();
    void learnSymbol();
    uint32_t buildSuccessors(bool skip, uint32_t p1);
    void rescaleContext(PpmContext* c);
    // The state of `symbol` in a multi-symbol context, 0 when it is missing.
    uint32_t findState(const PpmContext* c, uint32_t symbol) const;
    uint32_t offsetOf(const void* p) const {
        return uint32_t(static_cast<const uint8_t*>(p) - memory.base());
    }
    // A context or state array lies strictly above the text and not past the end.
    bool valid(uint32_t offset) const {
        return offset > memory.textPos && offset <= memory.heapEnd;
    }

    template <class Coder>
    void codeBinary(Coder& coder, const PpmView& v, PpmContext* c);
    template <class Coder>
    bool codeFirstTry(Coder& coder, const PpmView& v, PpmContext* c);
    template <class Coder>
    bool codeAfterEscape(Coder& coder, const PpmView& v, PpmContext* c);

    uint8_t seeIndexOfCount_[256];
    uint8_t binIndexOfCount_[256];
    uint8_t highBitFlag_[256];
};

namespace ppm_detail {
extern const uint8_t kEscapeExpansion[16];
}

template <class Coder>
void PpmModel::codeBinary(Coder& coder, const PpmView& v, PpmContext* c) {
    PpmState* s = reinterpret_cast<PpmState*>(reinterpret_cast<uint8_t*>(c) + 2);
    highBitsOfLast = highBitFlag_[v.state(foundState)->symbol];
    uint32_t row = s->frequency;
    if (row > 128) row = 128;
    if (row == 0) row = 1;
    const PpmContext* suffix = v.context(c->suffix);
    // An escape goes on in the suffix: start fetching its states now (a hint only,
    // whatever the field holds).
    KEZ_PPM_PREFETCH(v.base + suffix->states);
    uint16_t& p = binaryProbabilities[row - 1]
                                     [previousSuccess + binIndexOfCount_[(suffix->symbolCount - 1) & 0xFF] +
                                      highBitsOfLast + 2 * highBitFlag_[s->symbol] +
                                      ((runLength >> 26) & 0x20)];
    uint32_t prob = p;
    if (coder.binaryHit(prob, s->symbol)) {
        coder.code(0, prob);
        foundState = v.offsetOf(s);
        if (s->frequency < 128) s->frequency += 1;
        p = uint16_t(prob + 128 - ((prob + 32) >> 7));
        previousSuccess = 1;
        runLength += 1;
    } else {
        coder.code(prob, kBinaryScale);
        prob = uint16_t(prob - ((prob + 32) >> 7));
        p = uint16_t(prob);
        initialEscape = ppm_detail::kEscapeExpansion[prob >> 10];
        maskedCount = 1;
        symbolMask[s->symbol] = escapeCount;
        previousSuccess = 0;
        foundState = 0;
    }
}

template <class Coder>
bool PpmModel::codeFirstTry(Coder& coder, const PpmView& v, PpmContext* c) {
    KEZ_PPM_PREFETCH(v.base + c->suffix);
    uint32_t total = c->totalFrequency;
    if (!coder.scale(total)) return false;
    PpmState* p = v.state(c->states);
    uint32_t hi = p->frequency;
    if (coder.hit(p->symbol, hi)) {
        coder.code(0, hi);
        previousSuccess = 2 * hi > total ? 1 : 0;
        runLength += previousSuccess;
        p->frequency = uint8_t(hi + 4);
        foundState = c->states;
        c->totalFrequency = uint16_t(c->totalFrequency + 4);
        if (hi + 4 > kMaxFrequency) rescaleContext(c);
        return true;
    }
    if (foundState == 0) return false;
    previousSuccess = 0;
    uint32_t n = c->symbolCount;
    for (uint32_t i = 1; i < n; ++i) {
        ++p;
        hi += p->frequency;
        if (coder.hit(p->symbol, hi)) {
            coder.code(hi - p->frequency, hi);
            foundState = v.offsetOf(p);
            p->frequency = uint8_t(p->frequency + 4);
            c->totalFrequency = uint16_t(c->totalFrequency + 4);
            if (p[0].frequency > p[-1].frequency) {
                PpmState t = p[0];
                p[0] = p[-1];
                p[-1] = t;
                foundState -= sizeof(PpmState);
                if (t.frequency > kMaxFrequency) rescaleContext(c);
            }
            return true;
        }
    }
    highBitsOfLast = highBitFlag_[v.state(foundState)->symbol];
    coder.code(hi, total);
    p = v.state(c->states);
    for (uint32_t i = 0; i < n; ++i) symbolMask[p[i].symbol] = escapeCount;
    maskedCount = n;
    foundState = 0;
    return true;
}

template <class Coder>
bool PpmModel::codeAfterEscape(Coder& coder, const PpmView& v, PpmContext* c) {
    uint32_t n = c->symbolCount;
    int32_t diff = int32_t(n) - int32_t(maskedCount);
    if (diff <= 0 || n > 256) return false;
    SeeContext* see;
    uint32_t total;
    if (n != 256) {
        int32_t suffixCount = v.context(c->suffix)->symbolCount;
        see = &seeContexts[seeIndexOfCount_[diff - 1]]
                          [(diff < suffixCount - int32_t(n) ? 1 : 0) +
                           2 * (c->totalFrequency < 11 * n ? 1 : 0) +
                           4 * (int32_t(maskedCount) > diff ? 1 : 0) + highBitsOfLast];
        uint32_t escape = uint32_t(see->summ) >> see->shift;
        see->summ = uint16_t(see->summ - escape);
        total = escape != 0 ? escape : 1;
    } else {
        see = &fixedSeeContext;
        total = 1;
    }

    // The first diff states whose symbols are not masked, in state order. They
    // are walked again below rather than listed: the states are in cache by then.
    PpmState* const first = v.state(c->states);
    const uint8_t generation = escapeCount;
    uint32_t k = 0, hi = 0, end = 0;
    for (; end < n; ++end) {
        if (symbolMask[first[end].symbol] == generation) continue;
        hi += first[end].frequency;
        if (++k == uint32_t(diff)) {
            ++end;
            break;
        }
    }
    total += hi;
    if (!coder.scale(total)) return false;

    if (coder.below(hi)) {
        uint32_t sum = 0;
        for (uint32_t i = 0; i < end; ++i) {
            PpmState* p = first + i;
            if (symbolMask[p->symbol] == generation) continue;
            sum += p->frequency;
            if (!coder.hit(p->symbol, sum)) continue;
            coder.code(sum - p->frequency, sum);
            if (see->shift < 7) {
                see->count -= 1;
                if (see->count == 0) {
                    see->summ = uint16_t(see->summ * 2);
                    see->count = uint8_t(3 << see->shift);
                    see->shift += 1;
                }
            }
            foundState = v.offsetOf(p);
            p->frequency = uint8_t(p->frequency + 4);
            c->totalFrequency = uint16_t(c->totalFrequency + 4);
            if (p->frequency > kMaxFrequency) rescaleContext(c);
            escapeCount += 1;
            runLength = initialRunLength;
            return true;
        }
    }
    coder.code(hi, total);
    for (uint32_t i = 0; i < end; ++i) symbolMask[first[i].symbol] = generation;
    see->summ = uint16_t(see->summ + total);
    maskedCount = n;
    return true;
}

template <class Coder>
int PpmModel::codeSymbol(Coder& coder) {
    const PpmView v = {memory.base(), memory.textPos, memory.heapEnd};
    if (!v.valid(currentContext)) return -1;
    PpmContext* c = v.context(currentContext);
    if (c->symbolCount != 1) {
        if (!v.validStates(c)) return -1;
        if (!codeFirstTry(coder, v, c)) return -1;
    } else {
        codeBinary(coder, v, c);
    }
    while (foundState == 0) {
        coder.normalize();
        do {
            orderFall += 1;
            currentContext = c->suffix;
            if (!v.valid(currentContext)) return -1;
            c = v.context(currentContext);
        } while (c->symbolCount == maskedCount);
        if (!v.validStates(c)) return -1;
        if (!codeAfterEscape(coder, v, c)) return -1;
    }
    PpmState* fs = v.state(foundState);
    int symbol = fs->symbol;
    if (orderFall == 0 && fs->successor > v.textPos) {
        currentContext = topContext = fs->successor;
        KEZ_PPM_PREFETCH(v.base + currentContext);
    } else {
        learnSymbol();
        if (escapeCount == 0) {
            escapeCount = 1;
            memset(symbolMask, 0, sizeof(symbolMask));
        }
    }
    coder.normalize();
    return symbol;
}
