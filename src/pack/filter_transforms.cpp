/*
 * Holds the forward transforms the packer applies before LZ, each built so that the reader's
 * matching filter restores the plain bytes. X86Encode and Ia64Encode rewrite code in place, and
 * DeltaEncode, RgbEncode and AudioEncode write into dst. CaseEscapeEncode appends to out.
 */
#include "pack/filter_transforms.h"

#include <string.h>

#include "unpack/standard_filters.h"

static inline uint32_t GetLe32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// The reader's mapping of one operand.
static uint32_t X86DecodeOperand(uint32_t a, uint32_t offset) {
    const uint32_t fileSize = 0x1000000;
    // A negative a becomes a+fileSize when a+offset is non-negative, and otherwise stays. A
    // non-negative a below fileSize loses offset, and anything larger stays.
    if ((int32_t)a < 0)
        return (int32_t)(a + offset) >= 0 ? a + fileSize : a;
    return a < fileSize ? a - offset : a;
}

bool X86Encode(uint8_t* data, uint32_t size, uint32_t fileOffset, bool jumpsToo) {
    const uint8_t second = jumpsToo ? 0xE9 : 0xE8;
    const uint32_t fileSize = 0x1000000;
    // The reader finds the same opcode bytes: it skips every operand it looks at,
    // and only operands change.
    for (int64_t pos = 0; pos < (int64_t)size - 4;) {
        uint8_t b = data[pos++];
        if (b != 0xE8 && b != second)
            continue;
        uint32_t offset = (uint32_t)pos + fileOffset;
        uint32_t r = GetLe32(data + pos);
        // Each candidate is decoded, and the first one that gives back r is stored. For example,
        // with offset 100 and r 50, the candidate 150 decodes to 50. If no candidate works, the
        // block cannot be coded.
        const uint32_t candidates[3] = {r + offset, r - fileSize, r};
        bool found = false;
        for (uint32_t c : candidates) {
            if (X86DecodeOperand(c, offset) == r) {
                PutLe32(data + pos, c);
                found = true;
                break;
            }
        }
        if (!found)
            return false;
        pos += 4;
    }
    return true;
}

static const uint8_t kBundleMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

void Ia64Encode(uint8_t* data, uint32_t size, uint32_t fileOffset) {
    // Bundles are 16 bytes, so the bundle index counts from the entry start.
    uint32_t bundleIndex = fileOffset >> 4;
    for (int64_t pos = 0; pos < (int64_t)size - 21; pos += 16, bundleIndex++) {
        uint8_t* bundle = data + pos;
        // The template is the low five bits minus 16, so only templates 16..31 are considered. Its
        // mask selects the slots to inspect.
        int32_t t = (bundle[0] & 0x1F) - 16;
        if (t < 0 || kBundleMasks[t] == 0)
            continue;
        for (uint32_t slot = 0; slot < 3; slot++) {
            if ((kBundleMasks[t] & (1u << slot)) == 0)
                continue;
            // Each slot's 41 bits start at bit 5. If the slot's 4-bit field at bit start+37 equals
            // 5, the 20-bit field at bit start+13 gets bundleIndex added modulo 2^20.
            uint32_t start = 41 * slot + 5;
            uint8_t* p = bundle + (start + 37) / 8;
            if (((GetLe32(p) >> ((start + 37) & 7)) & 0xF) != 5)
                continue;
            uint32_t at = start + 13;
            uint8_t* q = bundle + at / 8;
            uint32_t shift = at & 7;
            uint32_t word = GetLe32(q);
            uint32_t v = (word >> shift) & 0xFFFFF;
            v = (v + bundleIndex) & 0xFFFFF;
            word = (word & ~(0xFFFFFu << shift)) | (v << shift);
            PutLe32(q, word);
        }
    }
}

// Channels are written one after another. Each byte becomes the previous byte of its channel minus
// the current one, with the previous byte starting at 0. With channels 2 and src 10,20,12,22, the
// output is 246,254,236,254.
void DeltaEncode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels) {
    uint8_t* out = dst;
    for (uint32_t c = 0; c < channels && c < size; c++) {
        uint8_t prev = 0;
        for (uint64_t i = c; i < size; i += channels) {
            *out++ = (uint8_t)(prev - src[i]);
            prev = src[i];
        }
    }
}

bool RgbEncode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t width, uint32_t redPos) {
    // width is bytes per row and must be a whole number of 3-byte pixels.
    if (width < 3 || width % 3 != 0 || redPos > 2)
        return false;
    // The reader first rebuilds the colour differences, then adds green back.
    std::vector<uint8_t> d(src, src + size);
    for (uint64_t i = redPos; i + 2 < size; i += 3) {
        d[i] = (uint8_t)(src[i] - src[i + 1]);
        d[i + 2] = (uint8_t)(src[i + 2] - src[i + 1]);
    }
    uint8_t* out = dst;
    for (uint32_t c = 0; c < 3; c++) {
        uint32_t prev = 0;
        for (uint32_t i = c; i < size; i += 3) {
            uint32_t predicted = prev;
            // The prediction uses the byte above and the one above-left only when up is at least
            // 3. It picks whichever of left, above or above-left is nearest to
            // left+above-aboveleft, preferring left, then above. The output is the prediction
            // minus the difference byte.
            int64_t up = (int64_t)i - width;
            if (up >= 3) {
                int32_t b = d[up], cc = d[up - 3];
                int32_t p = (int32_t)prev + b - cc;
                int32_t pa = p - (int32_t)prev, pb = p - b, pc = p - cc;
                if (pa < 0) pa = -pa;
                if (pb < 0) pb = -pb;
                if (pc < 0) pc = -pc;
                if (pa <= pb && pa <= pc)
                    predicted = prev;
                else if (pb <= pc)
                    predicted = (uint32_t)b;
                else
                    predicted = (uint32_t)cc;
            }
            *out++ = (uint8_t)(predicted - d[i]);
            prev = d[i];
        }
    }
    return true;
}

// Each channel gets a freshly reset predictor. The predictor is updated with the prediction and
// the coded byte, which are the same values the reader will have.
void AudioEncode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels) {
    uint8_t* out = dst;
    for (uint32_t c = 0; c < channels && c < size; c++) {
        AudioPredictor p;
        AudioPredictorReset(p);
        for (uint64_t i = c; i < size; i += channels) {
            uint32_t predicted = AudioPredict(p);
            uint32_t cur = (predicted - src[i]) & 0xFF;
            *out++ = (uint8_t)cur;
            AudioUpdate(p, predicted, cur);
        }
    }
}

// A byte 2 is doubled, and a capital becomes 2 followed by its lowercase letter, so "A" gives
// 2,'a'. Output is appended to out without clearing it.
void CaseEscapeEncode(const uint8_t* src, uint32_t size, std::vector<uint8_t>& out) {
    for (uint32_t i = 0; i < size; i++) {
        uint8_t b = src[i];
        if (b == 2) {
            out.push_back(2);
            out.push_back(2);
        } else if (b >= 'A' && b <= 'Z') {
            out.push_back(2);
            out.push_back((uint8_t)(b + 32));
        } else {
            out.push_back(b);
        }
    }
}
