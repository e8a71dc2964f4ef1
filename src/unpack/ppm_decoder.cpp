/*
 * Decodes PPM-packed bytes by running PpmModel::codeSymbol with a coder that picks each symbol
 * from the range decoder's arithmetic count. readBlockHeader must run first. It reads the flag
 * byte, may start a fresh model in newly reserved memory, and always restarts the range coder on
 * the given input. decodeChar and decodeRun copy the coder registers into a local DecodingCoder,
 * run one or many model steps, then copy low, code and range back, so the stored RangeDecoder
 * changes only between calls.
 */
#include "unpack/ppm_decoder.h"

namespace {

// The decoder's side of PpmModel::codeSymbol: the arithmetic count picks the symbol.
// The coder registers are copied in and out so that they stay in registers while
// the model writes its byte-sized fields.
struct DecodingCoder {
    uint32_t low;
    uint32_t value;  // the code register
    uint32_t range;
    uint32_t count;
    PpmByteInput input;

    // count is meaningful only after scale has run for the current step.
    explicit DecodingCoder(const RangeDecoder& rc) : low(rc.low), value(rc.code), range(rc.range), count(0), input(rc.input) {}
    void store(RangeDecoder& rc) const {
        rc.low = low;
        rc.code = value;
        rc.range = range;
    }
    // False both when total exceeds range (range becomes 0) and when the count lands at or past
    // total; codeSymbol turns either into -1.
    bool scale(uint32_t total) {
        range /= total;
        if (range == 0) return false;
        count = (value - low) / range;
        return count < total;
    }
    // (value - low) / range < probability, without the division: the product
    // stays below 2^32 as range < 2^18 and probability < 2^14.
    bool binaryHit(uint32_t probability, uint32_t /*symbol*/) {
        range >>= 14;
        return value - low < probability * range;
    }
    bool hit(uint32_t /*symbol*/, uint32_t cumulative) const { return count < cumulative; }
    bool below(uint32_t cumulative) const { return count < cumulative; }
    // Works in units of the range already divided by scale or shifted by binaryHit, so it must
    // follow one of them within the same step.
    void code(uint32_t rangeLow, uint32_t rangeHigh) {
        low += range * rangeLow;
        range *= rangeHigh - rangeLow;
    }
    void normalize() {
        for (;;) {
            // The loop ends once low and low+range differ in their top byte and range is at least
            // kBottom. If range is still smaller, it is clipped to the distance from low to the
            // next multiple of kBottom, and a byte is shifted in.
            if ((low ^ (low + range)) >= RangeDecoder::kTop) {
                if (range >= RangeDecoder::kBottom) break;
                range = (0u - low) & (RangeDecoder::kBottom - 1);
            }
            value = (value << 8) | input.next();
            range <<= 8;
            low <<= 8;
        }
    }
};

}  // namespace

// For example, field 15 gives 16, field 16 gives 17 and then 16+3 = 19, and field 31 gives 16+16*3
// = 64; field 0 gives 1, which readBlockHeader treats as a release.
uint32_t PpmOrderOfField(uint32_t field) {
    uint32_t order = (field & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    return order;
}

// There is no input yet, so readBlockHeader's coder_.init must run before any decode call.
PpmdDecoder::PpmdDecoder() {
    coder_.low = coder_.code = 0;
    coder_.range = 0xFFFFFFFFu;
    coder_.input.read = nullptr;
    coder_.input.context = nullptr;
}

bool PpmdDecoder::readBlockHeader(PpmByteInput input, int32_t& escape) {
    uint32_t flags = input.next();
    bool fresh = (flags & 0x20) != 0;
    uint32_t maxMegabytes = 0;
    // The memory-size byte follows the flags only for a fresh model; continuing needs memory that
    // is already reserved.
    if (fresh)
        maxMegabytes = input.next();
    else if (!model_.memory.reserved())
        return false;
    // Without flag 0x40 the caller's escape value is left as it was.
    if (flags & 0x40) escape = int32_t(input.next());
    // The coder's four starting bytes follow whichever optional header bytes were present.
    coder_.init(input);
    if (fresh) {
        uint32_t order = PpmOrderOfField(flags);
        if (order == 1) {
            model_.release();
            return false;
        }
        // The field plus one, so a field of 0 still reserves one.
        model_.memory.reserve(maxMegabytes + 1);
        model_.startModel(order);
    }
    // True only when startModel, or an earlier block, left a current context.
    return model_.exists();
}

int PpmdDecoder::decodeChar() {
    DecodingCoder c(coder_);
    // The registers are written back even when the step failed with -1.
    int symbol = model_.codeSymbol(c);
    c.store(coder_);
    return symbol;
}

int PpmdDecoder::decodeRun(uint8_t* out, uint32_t max, int32_t escape, const int32_t* watch,
                           int32_t watchLimit, uint32_t& stored) {
    DecodingCoder c(coder_);
    uint32_t i = 0;
    int result = kRunStopped;
    while (i < max) {
        int symbol = model_.codeSymbol(c);
        // A -1 error or the escape byte ends the run without being stored.
        if (symbol < 0 || symbol == escape) {
            result = symbol;
            break;
        }
        out[i++] = uint8_t(symbol);
        // *watch is read again after each byte because decoding advances the caller's input
        // position through the byte callback.
        if (*watch > watchLimit) break;
    }
    c.store(coder_);
    stored = i;
    return result;
}
