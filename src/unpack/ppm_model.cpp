/*
 * Builds, resets and updates the PPM model outside the coding templates. startModel fills the
 * lookup tables once and calls resetModel, which creates the root context holding all 256 symbols
 * and the starting escape estimates. restart repeats that reset when the allocator or a
 * consistency check fails, and zeroes escapeCount so that codeSymbol clears the mask. learnSymbol
 * runs after each coded symbol. It raises the symbol in the suffix context, adds it to every
 * context that escaped, and calls buildSuccessors to create the higher-order contexts the found
 * state leads to. Every link is a 32-bit offset into memory.base(), and each is checked with valid
 * or findState before use.
 */
#include "unpack/ppm_model.h"

namespace ppm_detail {
const uint8_t kEscapeExpansion[16] = {25, 14, 9, 7, 5, 5, 4, 4, 4, 3, 3, 3, 2, 2, 2, 2};
}

namespace {

// One starting value for each k column group of binaryProbabilities; resetModel divides each by
// the row number plus 2.
const uint16_t kInitialBinaryEscapes[8] = {0x3CDD, 0x1F3F, 0x59BF, 0x48F3,
                                           0x64A1, 0x5ABC, 0x6632, 0x6051};

}  // namespace

// No memory is held yet, so exists() stays false until startModel.
PpmModel::PpmModel()
    : maxOrder(0), currentContext(0), topContext(0), foundState(0), maskedCount(0),
      initialEscape(0), orderFall(0), runLength(0), initialRunLength(0), escapeCount(0),
      previousSuccess(0), highBitsOfLast(0), restarts(0) {
    memset(symbolMask, 0, sizeof(symbolMask));
    memset(seeContexts, 0, sizeof(seeContexts));
    memset(&fixedSeeContext, 0, sizeof(fixedSeeContext));
    memset(binaryProbabilities, 0, sizeof(binaryProbabilities));
    memset(seeIndexOfCount_, 0, sizeof(seeIndexOfCount_));
    memset(binIndexOfCount_, 0, sizeof(binIndexOfCount_));
    memset(highBitFlag_, 0, sizeof(highBitFlag_));
}

void PpmModel::release() {
    memory.release();
    currentContext = topContext = foundState = 0;
}

void PpmModel::startModel(uint32_t order) {
    // With escapeCount at 1, mask entries of 0 count as unmasked.
    escapeCount = 1;
    maxOrder = order;
    restarts = 0;
    resetModel();
    // Maps the suffix symbol count minus one to a column offset for codeBinary: 0 to 0, 1 to 2,
    // 2..10 to 4, and 11 or more to 6.
    binIndexOfCount_[0] = 0;
    binIndexOfCount_[1] = 2;
    for (int i = 2; i < 11; ++i) binIndexOfCount_[i] = 4;
    for (int i = 11; i < 256; ++i) binIndexOfCount_[i] = 6;
    // 0, 1, 2, then 3 once, 4 twice, 5 three times, ... up to 24.
    int i = 0;
    for (; i < 3; ++i) seeIndexOfCount_[i] = uint8_t(i);
    // The 253 entries from 3 to 255 take exactly the values 3..24 (1+2+...+22 = 253), so the index
    // always stays within seeContexts' 25 rows.
    for (int value = 3, run = 1, left = 1; i < 256; ++i) {
        seeIndexOfCount_[i] = uint8_t(value);
        if (--left == 0) {
            left = ++run;
            ++value;
        }
    }
    // Adds 0 or 8 to the binary column, or to the 0..7 SEE column in codeAfterEscape, where it
    // gives 0..15.
    for (i = 0; i < 256; ++i) highBitFlag_[i] = i < 0x40 ? 0 : 8;
    // With shift at 7, codeAfterEscape never adapts this context.
    fixedSeeContext.shift = 7;
}

void PpmModel::resetModel() {
    memset(symbolMask, 0, sizeof(symbolMask));
    memory.resetArea();
    // For example, order 6 gives -7 and order 64 gives -13; while runLength stays negative,
    // codeBinary's (runLength >> 26) & 0x20 selects the upper 32 columns.
    initialRunLength = -int32_t(maxOrder < 12 ? maxOrder : 12) - 1;
    currentContext = topContext = memory.takeContext();
    PpmContext* c = context(currentContext);
    c->suffix = 0;
    orderFall = maxOrder;
    c->symbolCount = 256;
    // 256 states of frequency 1, plus 1.
    c->totalFrequency = 257;
    // Two 6-byte states per unit, so 256 states take 128 units.
    c->states = memory.takeUnits(128);
    // A nonzero foundState lets codeFirstTry go on past a first-state miss on the first step.
    foundState = c->states;
    runLength = initialRunLength;
    previousSuccess = 0;
    PpmState* s = state(c->states);
    for (uint32_t i = 0; i < 256; ++i) {
        s[i].symbol = uint8_t(i);
        s[i].frequency = 1;
        s[i].successor = 0;
    }
    // Row i fills columns k, k+8, ..., k+56 with the same value, which falls as the starting value
    // divided by i+2 shrinks.
    for (uint32_t i = 0; i < 128; ++i)
        for (uint32_t k = 0; k < 8; ++k)
            for (uint32_t m = 0; m < 64; m += 8)
                binaryProbabilities[i][k + m] = uint16_t(kBinaryScale - kInitialBinaryEscapes[k] / (i + 2));
    for (uint32_t i = 0; i < 25; ++i)
        for (uint32_t k = 0; k < 16; ++k) {
            // The first escape estimate, summ >> shift, is 5i+10: 10 for row 0 and 130 for row 24.
            seeContexts[i][k].summ = uint16_t((5 * i + 10) << 3);
            seeContexts[i][k].shift = 3;
            seeContexts[i][k].count = 4;
        }
}

void PpmModel::restart() {
    restarts += 1;
    resetModel();
    // A zero escapeCount makes codeSymbol clear the mask and set the count back to 1.
    escapeCount = 0;
}

uint32_t PpmModel::findState(const PpmContext* c, uint32_t symbol) const {
    uint32_t n = c->symbolCount;
    uint32_t states = c->states;
    // The state array must hold at most 256 entries and lie above the text, and its end may pass
    // heapEnd by at most one unit.
    if (n > 256 || !valid(states) || states + n * sizeof(PpmState) > memory.heapEnd + UnitAllocator::kUnitSize)
        return 0;
    const PpmState* s = state(states);
    for (uint32_t i = 0; i < n; ++i)
        if (s[i].symbol == symbol) return states + i * uint32_t(sizeof(PpmState));
    return 0;
}

void PpmModel::rescaleContext(PpmContext* c) {
    uint32_t oldCount = c->symbolCount;
    PpmState* first = state(c->states);
    // Moves the found state to the front by adjacent swaps before all frequencies are halved.
    for (PpmState* p = state(foundState); p != first; --p) {
        PpmState t = p[0];
        p[0] = p[-1];
        p[-1] = t;
    }
    first->frequency = uint8_t(first->frequency + 4);
    c->totalFrequency = uint16_t(c->totalFrequency + 4);
    // After the loop subtracts every old frequency, escape holds the part of the total that no
    // symbol owns.
    int32_t escape = int32_t(c->totalFrequency) - first->frequency;
    // With orderFall nonzero, halving rounds up, so 1 stays 1; only at orderFall 0 can a frequency
    // of 1 drop to 0.
    uint32_t adder = orderFall != 0 ? 1 : 0;
    first->frequency = uint8_t((first->frequency + adder) >> 1);
    c->totalFrequency = first->frequency;
    for (uint32_t i = 1; i < oldCount; ++i) {
        PpmState* p = first + i;
        escape -= p->frequency;
        p->frequency = uint8_t((p->frequency + adder) >> 1);
        c->totalFrequency = uint16_t(c->totalFrequency + p->frequency);
        // Insertion step that keeps the array in descending frequency order after halving.
        if (p->frequency > p[-1].frequency) {
            PpmState t = *p;
            PpmState* q = p;
            do {
                q[0] = q[-1];
            } while (--q != first && t.frequency > q[-1].frequency);
            *q = t;
        }
    }
    // Zero-frequency states sit at the tail because of the sort. The first state holds at least 4
    // before halving, which stops the scan.
    PpmState* last = first + oldCount - 1;
    if (last->frequency == 0) {
        uint32_t zeros = 0;
        do {
            ++zeros;
            --last;
        } while (last->frequency == 0);
        escape += int32_t(zeros);
        c->symbolCount = uint16_t(c->symbolCount - zeros);
        // The lone state moves into the context itself at offset 2. For example, escape 6 halves
        // to 3 and then 1, so a frequency of 20 becomes 10 and then 5.
        if (c->symbolCount == 1) {
            PpmState t = *first;
            do {
                t.frequency = uint8_t(t.frequency - (t.frequency >> 1));
                escape >>= 1;
            } while (escape > 1);
            memory.releaseUnits(c->states, (oldCount + 1) >> 1);
            PpmState* single = reinterpret_cast<PpmState*>(reinterpret_cast<uint8_t*>(c) + 2);
            *single = t;
            foundState = offsetOf(single);
            return;
        }
    }
    // Halves the escape part, rounding up: 7 becomes 4.
    escape -= escape >> 1;
    c->totalFrequency = uint16_t(c->totalFrequency + escape);
    // Units needed are the count rounded up to pairs: 5 states need 3 units and 4 need 2. The
    // block shrinks only when that number changes.
    uint32_t n0 = (oldCount + 1) >> 1, n1 = (uint32_t(c->symbolCount) + 1) >> 1;
    if (n0 != n1) c->states = memory.shrinkBlock(c->states, n0, n1);
    foundState = c->states;
}

// Walks the suffix chain, stacking the states of the found symbol whose successor still equals the
// found state's raw text position. It stops at the first state whose successor differs, which is
// an existing context. It then creates one single-state context per stacked state and returns the
// deepest one, or 0 on any failure. skip leaves out the found state, and p1 is a suffix state that
// learnSymbol has already looked up.
uint32_t PpmModel::buildSuccessors(bool skip, uint32_t p1) {
    uint32_t pc = currentContext;
    const PpmState found = *state(foundState);
    uint32_t upBranch = found.successor;
    uint32_t stack[kMaxOrder];
    uint32_t depth = 0;
    uint32_t p = 0;
    bool fromP1 = false;
    if (!skip) {
        stack[depth++] = foundState;
        // The root has no suffix, so only the found state gets a new context.
        if (context(pc)->suffix == 0) goto built;
    }
    if (p1 != 0) {
        p = p1;
        pc = context(pc)->suffix;
        fromP1 = true;
    }
    do {
        if (!fromP1) {
            pc = context(pc)->suffix;
            if (!valid(pc)) return 0;
            PpmContext* c = context(pc);
            p = c->symbolCount != 1 ? findState(c, found.symbol) : singleStateOf(pc);
            if (p == 0) return 0;
        }
        fromP1 = false;
        if (state(p)->successor != upBranch) {
            pc = state(p)->successor;
            break;
        }
        if (depth >= kMaxOrder) return 0;
        stack[depth++] = p;
    } while (context(pc)->suffix != 0);
built:
    if (depth == 0) return pc;
    // upBranch must be a text position, because its byte becomes the new contexts' symbol.
    if (upBranch >= memory.heapEnd || pc > memory.heapEnd) return 0;
    PpmState up;
    up.symbol = memory.base()[upBranch];
    up.successor = upBranch + 1;
    PpmContext* c = context(pc);
    if (c->symbolCount != 1) {
        if (pc <= memory.textPos) return 0;
        uint32_t q = findState(c, up.symbol);
        if (q == 0) return 0;
        // For example, cf=10 and s0=4 give 2cf > s0, so extra = (20+12-1)/8 = 3 and the frequency
        // is 4; cf=1 and s0=4 give extra 1 because 5 > 4.
        uint32_t cf = state(q)->frequency - 1u;
        uint32_t s0 = c->totalFrequency - c->symbolCount - cf;
        uint32_t extra;
        if (2 * cf <= s0)
            extra = 5 * cf > s0 ? 1 : 0;
        else
            extra = (2 * cf + 3 * s0 - 1) / (s0 != 0 ? 2 * s0 : 1);
        up.frequency = uint8_t(1 + extra);
    } else {
        up.frequency = state(singleStateOf(pc))->frequency;
    }
    // Pops the state from the farthest suffix first, so each new context's suffix is the one made
    // just before it.
    do {
        uint32_t nc = memory.takeContext();
        if (nc == 0) return 0;
        PpmContext* child = context(nc);
        child->symbolCount = 1;
        *state(singleStateOf(nc)) = up;
        child->suffix = pc;
        state(stack[--depth])->successor = nc;
        pc = nc;
    } while (depth != 0);
    return pc;
}

void PpmModel::learnSymbol() {
    PpmState fs = *state(foundState);
    // The next step starts in the successor: fetch it while the model learns.
    KEZ_PPM_PREFETCH(memory.base() + fs.successor);
    uint32_t p = 0;
    PpmContext* mc = context(currentContext);
    // kMaxFrequency/4 is 31: only symbols with frequencies below that are raised in the suffix
    // context.
    if (fs.frequency < kMaxFrequency / 4 && mc->suffix != 0) {
        uint32_t pcOffset = mc->suffix;
        PpmContext* pc = context(pcOffset);
        if (pc->symbolCount != 1) {
            p = findState(pc, fs.symbol);
            if (p == 0) return restart();
            // The raised symbol swaps ahead of an equal or lower predecessor, which keeps the
            // order roughly descending.
            if (p != pc->states && state(p)->frequency >= state(p - sizeof(PpmState))->frequency) {
                PpmState* a = state(p);
                PpmState t = a[0];
                a[0] = a[-1];
                a[-1] = t;
                p -= sizeof(PpmState);
            }
            if (state(p)->frequency < kMaxFrequency - 9) {
                state(p)->frequency = uint8_t(state(p)->frequency + 2);
                pc->totalFrequency = uint16_t(pc->totalFrequency + 2);
            }
        } else {
            p = singleStateOf(pcOffset);
            if (state(p)->frequency < 32) state(p)->frequency += 1;
        }
    }
    // At full order the found state's context is built directly, and coding continues in it.
    if (orderFall == 0) {
        uint32_t s = buildSuccessors(true, p);
        state(foundState)->successor = s;
        currentContext = topContext = s;
        if (s == 0) return restart();
        return;
    }
    // The symbol goes into the text area, and the position after it serves as a provisional
    // successor for the contexts that escaped.
    memory.base()[memory.textPos] = fs.symbol;
    memory.textPos += 1;
    uint32_t successor = memory.textPos;
    // A text area that has reached its limit forces a restart.
    if (memory.textPos >= memory.textLimit) return restart();
    if (fs.successor != 0) {
        // A successor that is still a text position has no context yet, so one is built.
        if (fs.successor <= memory.textPos) {
            fs.successor = buildSuccessors(false, p);
            if (fs.successor == 0) return restart();
        }
        if (--orderFall == 0) {
            successor = fs.successor;
            // The byte just written is taken back unless coding was already at the top context.
            if (topContext != currentContext) memory.textPos -= 1;
        }
    } else {
        state(foundState)->successor = successor;
        fs.successor = currentContext;
    }
    uint32_t ns = mc->symbolCount;
    // The found symbol's share and one per symbol are left out of s0.
    uint32_t s0 = mc->totalFrequency - ns - (fs.frequency - 1u);
    for (uint32_t pcOffset = topContext; pcOffset != currentContext; pcOffset = context(pcOffset)->suffix) {
        if (!valid(pcOffset)) return restart();
        PpmContext* pc = context(pcOffset);
        uint32_t ns1 = pc->symbolCount;
        if (ns1 != 1) {
            if (ns1 > 255) return restart();
            // An even count means every unit is full: for example, 4 states fill 2 units, so a 5th
            // state needs a third unit.
            if ((ns1 & 1) == 0) {
                uint32_t q = memory.growBlock(pc->states, ns1 >> 1);
                if (q == 0) return restart();
                pc->states = q;
            }
            pc->totalFrequency = uint16_t(pc->totalFrequency + (2 * ns1 < ns ? 1 : 0) +
                                          2 * ((4 * ns1 <= ns && pc->totalFrequency <= 8 * ns1) ? 1 : 0));
        } else {
            uint32_t q = memory.takeUnits(1);
            if (q == 0) return restart();
            PpmState* s = state(q);
            *s = *state(singleStateOf(pcOffset));
            pc->states = q;
            // The lone state moves into its own unit with its frequency doubled, capped at 120.
            s->frequency = s->frequency < kMaxFrequency / 4 - 1 ? uint8_t(s->frequency * 2)
                                                                : uint8_t(kMaxFrequency - 4);
            pc->totalFrequency = uint16_t(s->frequency + initialEscape + (ns > 3 ? 1 : 0));
        }
        // For example, freq 10, pc total 20 and s0 30 give cf=520 and sf=50. That is not below
        // 300, so cf = 4+1+0+0 = 5 and the total gains 5.
        uint32_t cf = 2 * fs.frequency * (pc->totalFrequency + 6u);
        uint32_t sf = s0 + pc->totalFrequency;
        if (cf < 6 * sf) {
            cf = 1 + (cf > sf ? 1 : 0) + (cf >= 4 * sf ? 1 : 0);
            pc->totalFrequency = uint16_t(pc->totalFrequency + 3);
        } else {
            cf = 4 + (cf >= 9 * sf ? 1 : 0) + (cf >= 12 * sf ? 1 : 0) + (cf >= 15 * sf ? 1 : 0);
            pc->totalFrequency = uint16_t(pc->totalFrequency + cf);
        }
        // The new state is appended at index ns1, pointing at the text position or, once orderFall
        // has reached 0, at the real context.
        PpmState* added = state(pc->states) + ns1;
        added->symbol = fs.symbol;
        added->frequency = uint8_t(cf);
        added->successor = successor;
        pc->symbolCount = uint16_t(ns1 + 1);
    }
    topContext = currentContext = fs.successor;
}
