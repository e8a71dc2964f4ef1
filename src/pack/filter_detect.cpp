/*
 * Chooses the standard filters for a file's bytes before packing, and encodes each chosen block.
 * ChooseFilters tries, in order, a wave file, a 24-bit bitmap, a Windows program's code sections,
 * code-like bytes overall, and capitalised prose (when caseText is set). The last resort is byte
 * deltas, kept only where a rough LZ cost estimate drops by more than ten percent. Split cuts
 * every choice into blocks below a size limit. EncodeFilterBlock turns a block into its coded
 * bytes, and FilterUseFor gives the kind and registers that describe it.
 */
#include "pack/filter_detect.h"

#include <math.h>
#include <string.h>

#include "pack/filter_transforms.h"
#include "unpack/lz_tables.h"

namespace {

// Largest plain blocks per kind, kept below the reader's limits.
const uint32_t kInPlaceBlock = 0x3B000;
const uint32_t kSecondHalfBlock = 0x1D000;
// No block is made shorter than this, and a tail below it stays unfiltered.
const size_t kMinFilterSize = 1024;

uint32_t Le16(const uint8_t* p) { return p[0] | (p[1] << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// Shannon entropy in bits per byte, or 0 when nothing was counted. Two values seen equally often
// give 1.0.
double Entropy(const uint32_t counts[256], uint32_t total) {
    if (total == 0)
        return 0;
    double h = 0;
    for (int i = 0; i < 256; i++) {
        if (counts[i] == 0)
            continue;
        double p = (double)counts[i] / total;
        h -= p * log2(p);
    }
    return h;
}

// Keeps the top 16 bits of the 32-bit product, so the result indexes the 65536-entry head table in
// EstimateLzBits.
inline uint32_t Hash4(const uint8_t* p) {
    return ((uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24)) * 2654435761u >> 16;
}

void Split(uint64_t start, uint64_t length, uint32_t unit, uint32_t limit, StandardFilter kind,
           uint32_t channels, uint32_t redPos, std::vector<FilterBlock>& blocks) {
    // The step is the limit rounded down to whole units: unit 6 and limit 0x1D000 (118784) give
    // 118782. A last block may be shorter, and it is dropped when under kMinFilterSize.
    uint32_t step = limit / unit * unit;
    while (length >= kMinFilterSize && step != 0) {
        uint32_t n = length > step ? step : (uint32_t)length;
        blocks.push_back(FilterBlock{start, n, kind, channels, redPos});
        start += n;
        length -= n;
    }
}

// 16-bit PCM in a RIFF/WAVE file: the audio filter over the sample data.
bool ChooseWave(const uint8_t* data, size_t size, std::vector<FilterBlock>& blocks) {
    // 44 bytes is the RIFF header, a 16-byte fmt chunk and the data chunk's header.
    if (size < 44 || memcmp(data, "RIFF", 4) != 0 || memcmp(data + 8, "WAVE", 4) != 0)
        return false;
    size_t pos = 12;
    uint32_t blockAlign = 0, bits = 0, format = 0;
    // Walks the chunks. Each has an 8-byte header and a body padded to an even length.
    while (pos + 8 <= size) {
        uint32_t chunk = Le32(data + pos + 4);
        const uint8_t* body = data + pos + 8;
        // The fmt body gives the format tag at 0, the block alignment at 12 and the bits per
        // sample at 14.
        if (memcmp(data + pos, "fmt ", 4) == 0 && chunk >= 16 && pos + 8 + 16 <= size) {
            format = Le16(body);
            blockAlign = Le16(body + 12);
            bits = Le16(body + 14);
        } else if (memcmp(data + pos, "data", 4) == 0) {
            // Only PCM (format 1) with 16-bit samples is used. A data chunk seen before fmt leaves
            // format 0 and fails. The block alignment becomes the channel count.
            if (format != 1 || bits != 16 || blockAlign == 0 || blockAlign > 32)
                return false;
            uint64_t length = chunk;
            // A data chunk claiming more than the file holds is cut at the file's end.
            if (length > size - (pos + 8))
                length = size - (pos + 8);
            Split(pos + 8, length, blockAlign, kSecondHalfBlock, kFilterAudio, blockAlign, 0, blocks);
            return true;
        }
        // Summed in 64 bits, so a huge chunk size ends the loop instead of wrapping.
        pos += 8 + (uint64_t)chunk + (chunk & 1);
    }
    return false;
}

// Uncompressed 24-bit bitmap: the image filter over the pixel rows.
bool ChooseBitmap(const uint8_t* data, size_t size, std::vector<FilterBlock>& blocks) {
    // 54 bytes is the 14-byte file header plus a 40-byte info header.
    if (size < 54 || data[0] != 'B' || data[1] != 'M')
        return false;
    uint32_t pixels = Le32(data + 10);
    uint32_t width = Le32(data + 18);
    // Planes and bit count are read as one word, so the high half is bits per pixel.
    uint32_t planesBits = Le32(data + 26);
    uint32_t compression = Le32(data + 30);
    if ((planesBits >> 16) != 24 || compression != 0 || width == 0 || width > 0x10000 || pixels >= size)
        return false;
    // Rows are padded to 4 bytes. Width 4 gives stride 12, whole pixels, so the RGB filter
    // applies. Width 5 gives 15 padded to 16, not whole pixels, so plain deltas apply.
    uint32_t stride = (width * 3 + 3) & ~3u;
    if (stride % 3 != 0 || stride > kSecondHalfBlock / 2) {
        // Rows padded to a length that is not whole pixels: plain byte deltas.
        Split(pixels, size - pixels, 3, kSecondHalfBlock, kFilterDelta, 3, 0, blocks);
        return true;
    }
    // Bytes stand blue, green, red: the red byte of the first pixel is at 2.
    Split(pixels, size - pixels, stride, kSecondHalfBlock, kFilterRgbImage, stride, 2, blocks);
    return true;
}

// A Windows program (32- or 64-bit x86): its code sections, as its section table
// gives them, take the x86 filter. Programs built with debug data are mostly that
// data, so the whole file rarely looks like code, and filtering the data and
// resources around the code costs what the code gains. False when data is not
// such a program; a program without a section worth filtering gets no block.
bool ChooseProgramCode(const uint8_t* data, size_t size, std::vector<FilterBlock>& blocks) {
    // The section flags are read at offset 36 of each 40-byte section header.
    const uint32_t kCodeSection = 0x20;  // IMAGE_SCN_CNT_CODE
    if (size < 0x40 || data[0] != 'M' || data[1] != 'Z')
        return false;
    // The PE header's offset sits at 0x3C, and its 24-byte file header must fit in the data.
    uint64_t pe = Le32(data + 0x3C);
    if (pe + 24 > size || Le32(data + pe) != 0x4550)
        return false;
    uint32_t machine = Le16(data + pe + 4);
    if (machine != 0x14C && machine != 0x8664)
        return false;
    uint32_t sections = Le16(data + pe + 6);
    // The section table follows the 24-byte file header and the optional header, whose size is at
    // pe+20.
    uint64_t table = pe + 24 + Le16(data + pe + 20);
    uint64_t end = 0;  // blocks in file order, none overlapping
    // Stops at the first section header that would run past the data.
    for (uint32_t i = 0; i < sections && table + 40 * (uint64_t)(i + 1) <= size; i++) {
        const uint8_t* h = data + table + 40 * (uint64_t)i;
        // Raw size is at 16, file offset at 20, and virtual size at 8.
        uint64_t length = Le32(h + 16), offset = Le32(h + 20);
        uint32_t used = Le32(h + 8);  // the code without the padding to the file alignment
        if (used != 0 && used < length)
            length = used;
        // A section starting before the previous block ends is skipped, so blocks stay ordered and
        // never overlap.
        if (!(Le32(h + 36) & kCodeSection) || offset < end || offset >= size)
            continue;
        if (length > size - offset)
            length = size - offset;
        bool jumps = false;
        if (!LooksLikeX86(data + offset, (size_t)length, &jumps))
            continue;
        Split(offset, length, 1, kInPlaceBlock, jumps ? kFilterX86CallsJumps : kFilterX86Calls, 0, 0, blocks);
        end = offset + length;
    }
    // True for any x86 program even with no block, so ChooseFilters tries nothing else on it.
    return true;
}

}  // namespace

// A greedy matcher keeps one candidate per hash. Each match costs a flat 24 bits, and literals
// cost their order-0 entropy. Positions inside a match are hashed too, so later matches can reach
// them.
double EstimateLzBits(const uint8_t* data, size_t size) {
    std::vector<int32_t> head(1 << 16, -1);
    uint32_t counts[256] = {0};
    uint32_t literals = 0;
    double bits = 0;
    size_t i = 0;
    while (i < size) {
        if (i + 4 <= size) {
            uint32_t h = Hash4(data + i);
            int32_t c = head[h];
            head[h] = (int32_t)i;
            if (c >= 0 && memcmp(data + c, data + i, 4) == 0) {
                size_t len = 4;
                while (i + len < size && len < kMaxMatchLength && data[c + len] == data[i + len])
                    len++;
                bits += 24;  // a length and a distance, roughly
                for (size_t k = 1; k < len && i + k + 4 <= size; k++)
                    head[Hash4(data + i + k)] = (int32_t)(i + k);
                i += len;
                continue;
            }
        }
        counts[data[i]]++;
        literals++;
        i++;
    }
    return bits + literals * Entropy(counts, literals);
}

// Counts E8 (call) and E9 (jump) bytes whose 32-bit relative target is non-zero and lands inside
// the data.
bool LooksLikeX86(const uint8_t* data, size_t size, bool* jumpsToo) {
    if (size < 64)
        return false;
    size_t calls = 0, jumps = 0, e8 = 0;
    for (size_t i = 0; i + 5 <= size; i++) {
        if (data[i] != 0xE8 && data[i] != 0xE9)
            continue;
        int32_t rel = (int32_t)Le32(data + i + 1);
        int64_t target = (int64_t)i + 5 + rel;
        bool plausible = rel != 0 && target >= 0 && target < (int64_t)size;
        if (data[i] == 0xE8) {
            e8++;
            calls += plausible;
        } else {
            jumps += plausible;
        }
    }
    // Code has a call every few hundred bytes, most of them into the same file.
    bool code = calls >= 8 && calls * 400 >= size && calls * 3 >= e8;
    // Jumps count only when calls already pass, at one plausible jump per 800 bytes. For calls, a
    // 64 KiB buffer needs at least 164 plausible ones.
    if (jumpsToo)
        *jumpsToo = code && jumps * 800 >= size;
    return code;
}

// Looks at up to the first 64 KiB. Data under 4 bits per byte is left alone. Each delta distance
// from 1 to 4 must beat the best entropy so far by a full bit to be chosen.
uint32_t BestDeltaChannels(const uint8_t* data, size_t size) {
    if (size < 4096)
        return 0;
    size_t n = size > 65536 ? 65536 : size;
    uint32_t raw[256] = {0};
    for (size_t i = 0; i < n; i++)
        raw[data[i]]++;
    double best = Entropy(raw, (uint32_t)n);
    if (best < 4.0)
        return 0;  // already well compressible
    uint32_t bestChannels = 0;
    for (uint32_t ch = 1; ch <= 4; ch++) {
        uint32_t counts[256] = {0};
        for (size_t i = ch; i < n; i++)
            counts[(uint8_t)(data[i] - data[i - ch])]++;
        double h = Entropy(counts, (uint32_t)(n - ch));
        if (h + 1.0 < best) {
            best = h;
            bestChannels = ch;
        }
    }
    return bestChannels;
}

// Byte 2 costs an extra byte when escaped, so its presence rejects the data outright. Prose must
// be 99% printable and at least half lowercase, with capitals between 1% and one twelfth.
bool LooksLikeCaseText(const uint8_t* data, size_t size) {
    if (size < 4096)
        return false;
    size_t text = 0, upper = 0, lower = 0;
    for (size_t i = 0; i < size; i++) {
        uint8_t b = data[i];
        if (b == 2)
            return false;
        if ((b >= 0x20 && b < 0x7F) || b == '\n' || b == '\r' || b == '\t')
            text++;
        if (b >= 'A' && b <= 'Z')
            upper++;
        else if (b >= 'a' && b <= 'z')
            lower++;
    }
    // Prose: nearly all printable, capitals at sentence and name starts only.
    return text * 100 >= size * 99 && lower * 2 >= size && upper * 100 >= size && upper * 12 <= size;
}

// The checks run in a fixed order, and the first that claims the data ends the search. A wave or
// bitmap that fails its checks falls through to the rest.
void ChooseFilters(const uint8_t* data, size_t size, std::vector<FilterBlock>& blocks, bool caseText) {
    blocks.clear();
    if (size < kMinFilterSize)
        return;
    if (ChooseWave(data, size, blocks) || ChooseBitmap(data, size, blocks))
        return;
    if (ChooseProgramCode(data, size, blocks))
        return;
    bool jumps = false;
    if (LooksLikeX86(data, size, &jumps)) {
        Split(0, size, 1, kInPlaceBlock, jumps ? kFilterX86CallsJumps : kFilterX86Calls, 0, 0, blocks);
        return;
    }
    if (caseText && LooksLikeCaseText(data, size)) {
        // Each plain block is cut so that its escaped form stays below the limit.
        uint64_t start = 0;
        // Each block grows until its escaped length, where capitals and byte 2 count twice, would
        // pass 0x1D000. All-lowercase text therefore takes 118784 bytes per block.
        while (size - start >= kMinFilterSize) {
            uint32_t coded = 0, n = 0;
            while (start + n < size) {
                uint8_t b = data[start + n];
                uint32_t add = (b == 2 || (b >= 'A' && b <= 'Z')) ? 2 : 1;
                if (coded + add > kSecondHalfBlock)
                    break;
                coded += add;
                n++;
            }
            blocks.push_back(FilterBlock{start, n, kFilterCaseEscape, 0, 0});
            start += n;
        }
        return;
    }
    uint32_t channels = BestDeltaChannels(data, size);
    if (channels == 0)
        return;
    // Deltas undo the repeats LZ lives on: keep only blocks where they still pay.
    std::vector<FilterBlock> candidates;
    // Every candidate is delta-coded and kept only when its estimate is under 0.9 of the plain
    // bytes' estimate.
    Split(0, size, channels, kSecondHalfBlock, kFilterDelta, channels, 0, candidates);
    std::vector<uint8_t> coded;
    for (const FilterBlock& b : candidates) {
        coded.resize(b.length);
        DeltaEncode(data + b.start, coded.data(), b.length, channels);
        if (EstimateLzBits(coded.data(), b.length) < 0.9 * EstimateLzBits(data + b.start, b.length))
            blocks.push_back(b);
    }
}

// In-place kinds copy the bytes and transform the copy. The x86 and IA-64 transforms take the
// block's start as its position. False when the block is too long for its kind or its encoder
// refuses it.
bool EncodeFilterBlock(const FilterBlock& b, const uint8_t* plain, std::vector<uint8_t>& coded) {
    coded.clear();
    switch (b.kind) {
    case kFilterX86Calls:
    case kFilterX86CallsJumps:
        if (b.length >= (uint32_t)kInPlaceFilterLimit)
            return false;
        coded.assign(plain, plain + b.length);
        return X86Encode(coded.data(), b.length, (uint32_t)b.start, b.kind == kFilterX86CallsJumps);
    case kFilterIa64Branches:
        if (b.length >= (uint32_t)kInPlaceFilterLimit)
            return false;
        coded.assign(plain, plain + b.length);
        Ia64Encode(coded.data(), b.length, (uint32_t)b.start);
        return true;
    case kFilterDelta:
    case kFilterAudio:
    case kFilterRgbImage:
        if (b.length >= (uint32_t)kSecondHalfFilterLimit || b.channels == 0)
            return false;
        coded.resize(b.length);
        if (b.kind == kFilterDelta)
            DeltaEncode(plain, coded.data(), b.length, b.channels);
        else if (b.kind == kFilterAudio)
            AudioEncode(plain, coded.data(), b.length, b.channels);
        else if (!RgbEncode(plain, coded.data(), b.length, b.channels, b.redPos))
            return false;
        return true;
    case kFilterCaseEscape:
        CaseEscapeEncode(plain, b.length, coded);
        // Escaping can lengthen the block, so the limit is checked on the coded size.
        return coded.size() < (size_t)kSecondHalfFilterLimit;
    default:
        return false;
    }
}

// Delta and audio carry the channel count in register 0. The RGB filter carries stride plus 3 in
// register 0 and the red position in register 1. Other kinds use no registers.
FilterUse FilterUseFor(const FilterBlock& b, uint32_t codedLength) {
    FilterUse u{};
    u.kind = b.kind;
    u.offset = 0;
    u.regionLength = codedLength;
    if (b.kind == kFilterDelta || b.kind == kFilterAudio) {
        u.registerMask = 1;
        u.registers[0] = b.channels;
    } else if (b.kind == kFilterRgbImage) {
        u.registerMask = 3;
        u.registers[0] = b.channels + 3;
        u.registers[1] = b.redPos;
    }
    return u;
}
