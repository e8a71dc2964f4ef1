#include "unpack/ppm_decoder.h"

namespace {

// The decoder's side of PpmModel::codeSymbol: the arithmetic count picks the symbol.
struct DecodingCoder {
    RangeDecoder& rc;
    uint32_t count;

    bool scale(uint32_t total) {
        count = rc.currentCount(total);
        return count < total;
    }
    bool binaryHit(uint32_t probability, uint32_t /*symbol*/) {
        return rc.currentShiftCount(14) < probability;
    }
    bool hit(uint32_t /*symbol*/, uint32_t cumulative) const { return count < cumulative; }
    bool below(uint32_t cumulative) const { return count < cumulative; }
    void code(uint32_t low, uint32_t high) { rc.decode(low, high); }
    void normalize() { rc.normalize(); }
};

}  // namespace

uint32_t PpmOrderOfField(uint32_t field) {
    uint32_t order = (field & 0x1F) + 1;
    if (order > 16) order = 16 + (order - 16) * 3;
    return order;
}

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
    if (fresh)
        maxMegabytes = input.next();
    else if (!model_.memory.reserved())
        return false;
    if (flags & 0x40) escape = int32_t(input.next());
    coder_.init(input);
    if (fresh) {
        uint32_t order = PpmOrderOfField(flags);
        if (order == 1) {
            model_.release();
            return false;
        }
        model_.memory.reserve(maxMegabytes + 1);
        model_.startModel(order);
    }
    return model_.exists();
}

int PpmdDecoder::decodeChar() {
    DecodingCoder c{coder_, 0};
    return model_.codeSymbol(c);
}
