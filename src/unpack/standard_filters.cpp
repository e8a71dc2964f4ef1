/*
 * Recognises a fixed set of filter programs by length and CRC-32 and runs native routines in their
 * place on the filter VM's memory. RunStandardFilter takes the block size from vm.R[4] and
 * parameters from R[0], R[1] and R[6]. Some routines decode in place: E8/E9 call and jump
 * operands, and fields in 16-byte bundles. Others read the first size bytes and write behind them:
 * delta channels, image planes, audio channels and case escapes. Output position and size are
 * reported through the VM's global area.
 */
#include "unpack/standard_filters.h"

#include <string.h>

// The x86 routine's vector scan: built in where the compiler may use SSE2, and on
// 32-bit x86 built for SSE2 on its own and taken when the processor has it.
#if defined(__SSE2__)
#include <emmintrin.h>
// 1 means the compiler may use SSE2 everywhere; 2 means a runtime processor check decides.
#define KEZ_X86_VECTOR_SCAN 1
#elif defined(__GNUC__) && defined(__i386__)
#include <cpuid.h>
#include <emmintrin.h>
#define KEZ_X86_VECTOR_SCAN 2
#endif

#include "crypt/crc32.h"
#include "unpack/filter_vm.h"

// Each entry pairs a program length and the CRC-32 of its bytes with the native routine that
// replaces it.
const StandardProgramId kStandardPrograms[7] = {
    {53, 0xAD576887u, kFilterX86Calls},
    {57, 0x3CD7E57Eu, kFilterX86CallsJumps},
    {120, 0x3769893Fu, kFilterIa64Branches},
    {29, 0x0E06077Du, kFilterDelta},
    {149, 0x1C2C5DC8u, kFilterRgbImage},
    {216, 0xBC85E701u, kFilterAudio},
    {40, 0x46B9C560u, kFilterCaseEscape},
};

// The CRC is computed only once some length matches, and at most once; the first entry that
// matches both is returned.
StandardFilter RecognizeStandardProgram(const uint8_t* code, uint32_t length) {
    bool crcDone = false;
    uint32_t crc = 0;
    for (const StandardProgramId& id : kStandardPrograms) {
        if (id.length != length)
            continue;
        if (!crcDone) {
            crc = Crc32Of(code, length);
            crcDone = true;
        }
        if (id.crc == crc)
            return id.kind;
    }
    return kFilterNone;
}

static inline uint32_t GetLe32(const uint8_t* p) {
    return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) | ((uint32_t)p[3] << 24);
}

static inline void PutLe32(uint8_t* p, uint32_t v) {
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
    p[2] = (uint8_t)(v >> 16);
    p[3] = (uint8_t)(v >> 24);
}

// Machine words for the scan for opcodes: 4 or 8 bytes.
#if UINTPTR_MAX > 0xFFFFFFFFu
typedef uint64_t ScanWord;
#else
typedef uint32_t ScanWord;
#endif
// Holds 0x01 in every byte; on 32-bit builds the constant truncates to four bytes.
static const ScanWord kEveryByte = (ScanWord)0x0101010101010101ull;

// Marks with its top bit each byte of w that equals the pattern byte (bits of fold
// ignored); no mark spills into a neighbouring byte.
static inline ScanWord MatchingBytes(ScanWord w, ScanWord fold, ScanWord pattern) {
    const ScanWord low7 = kEveryByte * 0x7F;
    // t is zero in exactly the bytes where w, with the fold bits set, equals the pattern.
    ScanWord t = (w | fold) ^ pattern;
    // Each byte of (t & low7) + low7 is at most 0xFE, so no carry crosses bytes. Its top bit is
    // set where the low seven bits are nonzero, and OR-ing t adds bytes with their own top bit
    // set. Only all-zero bytes keep a top bit after the complement. For example, with fold 1 and
    // pattern E9, both E8 and E9 are marked but 00 is not.
    return ~(((t & low7) + low7) | t | low7);
}

static inline uint32_t LowestSetBit(ScanWord w) {
    // Callers pass only nonzero words, since counting trailing zeros of 0 is undefined.
    return sizeof(ScanWord) == 8 ? (uint32_t)__builtin_ctzll(w) : (uint32_t)__builtin_ctz((uint32_t)w);
}

// Converts the operand after the opcode at data[pos].
static inline void ConvertOperand(uint8_t* data, int64_t pos, uint32_t fileOffset) {
    const uint32_t fileSize = 0x1000000;
    uint8_t* operand = data + pos + 1;
    // offset is the operand's position in the whole file.
    uint32_t offset = (uint32_t)pos + 1 + fileOffset;
    uint32_t addr = GetLe32(operand);
    uint32_t value = addr;
    // For example, with fileOffset 0 and pos 0x10, offset is 0x11: addr 0x111 becomes 0x100, and
    // addr 0xFFFFFFF0 plus 0x11 is nonnegative, so it becomes 0x00FFFFF0. Addresses of 2^24 or
    // more stay unchanged.
    if ((int32_t)addr < 0)
        value = (int32_t)(addr + offset) >= 0 ? addr + fileSize : addr;
    else if (addr < fileSize)
        value = addr - offset;
    PutLe32(operand, value);
}

#if KEZ_X86_VECTOR_SCAN == 2
static bool ProcessorHasSse2() {
    // The cpuid answer is cached in the static after the first call.
    static int known = -1;
    if (known < 0) {
        unsigned a = 0, b = 0, c = 0, d = 0;
        known = __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) != 0;
    }
    return known != 0;
}
#endif

#ifdef KEZ_X86_VECTOR_SCAN
// Converts the operands in the whole chunks of data (one bit of a word per byte): the
// opcodes of a chunk are found at once and converted in order, with no mispredicted
// branch per opcode. Returns where the rest starts.
#if KEZ_X86_VECTOR_SCAN == 2
__attribute__((target("sse2")))
#endif
static int64_t X86VectorScan(uint8_t* data, int64_t end, uint32_t fileOffset, bool jumpsToo) {
    // 64 bytes per chunk on 64-bit builds and 32 on 32-bit builds, so each chunk yields one mask
    // bit per byte.
    const int64_t chunk = 8 * sizeof(ScanWord);
    // OR-ing 1 makes E8 compare equal to E9, so jumpsToo matches both opcodes.
    const __m128i fold = _mm_set1_epi8(jumpsToo ? 1 : 0), want = _mm_set1_epi8((char)(jumpsToo ? 0xE9 : 0xE8));
    int64_t pos = 0;
    while (pos + chunk <= end) {
        ScanWord m = 0;
        for (int i = 0; i < (int)chunk / 16; i++) {
            __m128i v = _mm_loadu_si128((const __m128i*)(data + pos + 16 * i));
            v = _mm_cmpeq_epi8(_mm_or_si128(v, fold), want);
            m |= (ScanWord)(uint32_t)_mm_movemask_epi8(v) << (16 * i);
        }
        int64_t next = pos + chunk;  // past this chunk and the last operand
        while (m != 0) {
            uint32_t i = LowestSetBit(m);
            ConvertOperand(data, pos + i, fileOffset);
            // The operand's bytes are no opcodes (in this chunk or the next).
            m &= (~(ScanWord)0 << i) << 5;
            // When an operand runs past the chunk, the next chunk starts after it, so its bytes
            // are never tested as opcodes.
            if (pos + i + 5 > next)
                next = pos + i + 5;
        }
        pos = next;
    }
    // May end up to four bytes past end when the last operand spilled over; the caller's loop then
    // does nothing more.
    return pos;
}
#endif

void X86Decode(uint8_t* data, int32_t size, uint32_t fileOffset, bool jumpsToo) {
    const uint8_t second = jumpsToo ? 0xE9 : 0xE8;
    // Opcodes stand before the last 4 bytes; an operand's bytes are never opcodes.
    const int64_t end = (int64_t)size - 4;
    int64_t pos = 0;
    // Calls are a few percent of machine code: the scan skips plain bytes a vector
    // or a word at a time.
#if KEZ_X86_VECTOR_SCAN == 1
    pos = X86VectorScan(data, end, fileOffset, jumpsToo);
#elif KEZ_X86_VECTOR_SCAN == 2
    if (ProcessorHasSse2())
        pos = X86VectorScan(data, end, fileOffset, jumpsToo);
#endif
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
    // Mapping a set bit to a byte index with >> 3 assumes byte 0 is the lowest byte of the loaded
    // word.
    const bool wordScan = true;
#else
    const bool wordScan = false;
#endif
    // fold sets bit 0 in every byte, so E8 and E9 both match the E9 pattern.
    const ScanWord fold = jumpsToo ? kEveryByte : 0, pattern = kEveryByte * second;
    while (pos < end) {
        // A word that would reach end falls back to the bytewise test.
        if (wordScan && pos + (int64_t)sizeof(ScanWord) <= end) {
            ScanWord w;
            memcpy(&w, data + pos, sizeof(w));
            ScanWord m = MatchingBytes(w, fold, pattern);
            if (m == 0) {
                pos += sizeof(ScanWord);
                continue;
            }
            // Bit 8j+7 shifted right by 3 gives byte index j.
            pos += LowestSetBit(m) >> 3;
        } else if (data[pos] != 0xE8 && data[pos] != second) {
            pos++;
            continue;
        }
        ConvertOperand(data, pos, fileOffset);
        // The four operand bytes are skipped, so they are never read as opcodes.
        pos += 5;
    }
}

// Indexed by template minus 16; bit s set means slot s is examined.
static const uint8_t kBundleMasks[16] = {4, 4, 6, 6, 0, 0, 7, 7, 4, 4, 0, 0, 4, 4, 0, 0};

static inline uint32_t BundleBits(const uint8_t* bundle, uint32_t bitPos, uint32_t n) {
    // Needs n plus (bitPos & 7) to be at most 32; here that is at most 27.
    return (GetLe32(bundle + bitPos / 8) >> (bitPos & 7)) & ((1u << n) - 1);
}

static inline void SetBundleBits(uint8_t* bundle, uint32_t bitPos, uint32_t n, uint32_t value) {
    uint8_t* p = bundle + bitPos / 8;
    uint32_t shift = bitPos & 7;
    uint32_t mask = ~(((1u << n) - 1) << shift);
    value <<= shift;
    for (int i = 0; i < 4; i++) {
        p[i] = (uint8_t)((p[i] & mask) | value);
        // Later bytes get all-ones masks above the field, so their bits outside it are kept.
        mask = (mask >> 8) | 0xFF000000u;
        value >>= 8;
    }
}

void Ia64Decode(uint8_t* data, int32_t size, uint32_t fileOffset) {
    uint32_t bundleIndex = fileOffset >> 4;
    // The bound keeps every 4-byte access inside data: the deepest reaches byte 18 of a bundle,
    // which is still at least four bytes before size.
    for (int32_t pos = 0; (int64_t)pos < (int64_t)size - 21; pos += 16, bundleIndex++) {
        uint8_t* bundle = data + pos;
        // Only the low five bits of the first byte are used; values below 16 are skipped.
        int32_t t = (bundle[0] & 0x1F) - 16;
        if (t < 0)
            continue;
        uint32_t m = kBundleMasks[t];
        if (m == 0)
            continue;
        for (uint32_t slot = 0; slot < 3; slot++) {
            if ((m & (1u << slot)) == 0)
                continue;
            // Each slot is 41 bits wide and follows the 5-bit template.
            uint32_t start = 41 * slot + 5;
            if (BundleBits(bundle, start + 37, 4) != 5)
                continue;
            uint32_t v = BundleBits(bundle, start + 13, 20);
            // Subtracts the bundle index modulo 2^20: for example, v=0x10 and bundleIndex 0x20
            // give 0xFFFF0.
            SetBundleBits(bundle, start + 13, 20, (v - bundleIndex) & 0xFFFFF);
        }
    }
}

// src holds all of channel 0's bytes, then channel 1's, and so on. Each output byte is its
// channel's previous output minus the source byte, modulo 256. With 2 channels and size 4, source
// bytes fill dst[0], dst[2], dst[1] and dst[3] in that order.
bool DeltaDecode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels) {
    if (channels == 0)
        return false;
    const uint8_t* s = src;
    // Channels beyond the size have no bytes; strides are kept in 64 bits.
    uint64_t used = channels < size ? channels : size;
    for (uint64_t c = 0; c < used; c++) {
        uint8_t prev = 0;
        for (uint64_t d = c; d < size; d += channels) {
            prev = (uint8_t)(prev - *s++);
            dst[d] = prev;
        }
    }
    return true;
}

// The three colour planes come one after another in src. Each byte's prediction is left+up-upleft,
// and the result is whichever of left, up and upleft lies nearest, with ties going to left, then
// up.
bool RgbDecode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t widthPlus3, uint32_t redPos) {
    // The prediction reads the row above, which must lie before the byte being made;
    // the colour step must start inside the output.
    int32_t width = (int32_t)(widthPlus3 - 3);
    if (width < 1 || (int32_t)redPos < 0)
        return false;
    const uint8_t* s = src;
    for (uint32_t c = 0; c < 3; c++) {
        uint32_t prev = 0;
        for (uint32_t i = c; i < size; i += 3) {
            uint32_t predicted = prev;
            int64_t up = (int64_t)i - width;
            // Bytes whose up-left byte would fall before the output start use only the left byte.
            if (up >= 3) {
                int32_t b = dst[up], cc = dst[up - 3];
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
            prev = (predicted - *s++) & 0xFF;
            dst[i] = (uint8_t)prev;
        }
    }
    // Adds green to red and blue in every complete triple from redPos on; a partial triple at the
    // end is left alone.
    for (uint64_t i = redPos; i + 2 < size; i += 3) {
        uint8_t g = dst[i + 1];
        dst[i] = (uint8_t)(dst[i] + g);
        dst[i + 2] = (uint8_t)(dst[i + 2] + g);
    }
    return true;
}

void AudioPredictorReset(AudioPredictor& p) {
    // With all weights zero, the first prediction is the previous byte alone.
    memset(&p, 0, sizeof(p));
}

uint32_t AudioPredict(AudioPredictor& p) {
    p.d3 = p.d2;
    p.d2 = p.prevDelta - p.d1;
    p.d1 = p.prevDelta;
    // Eight times the previous byte plus the weighted deltas, divided by 8; only the low byte is
    // returned.
    uint32_t v = 8 * p.prevByte + (uint32_t)(p.k1 * p.d1) + (uint32_t)(p.k2 * p.d2) + (uint32_t)(p.k3 * p.d3);
    return (v >> 3) & 0xFF;
}

static inline uint32_t Abs32(int32_t v) {
    // Negating through 64 bits keeps INT32_MIN from overflowing.
    return v < 0 ? (uint32_t)-(int64_t)v : (uint32_t)v;
}

uint8_t AudioUpdate(AudioPredictor& p, uint32_t predicted, uint32_t cur) {
    uint32_t r = predicted - cur;
    p.prevDelta = (int8_t)(uint8_t)(r - p.prevByte);
    p.prevByte = r;
    int32_t d = (int32_t)(int8_t)(uint8_t)cur * 8;
    // dif[0] sums the error of the current weights, and each later pair sums it for one weight
    // stepped down or up.
    p.dif[0] += Abs32(d);
    p.dif[1] += Abs32(d - p.d1);
    p.dif[2] += Abs32(d + p.d1);
    p.dif[3] += Abs32(d - p.d2);
    p.dif[4] += Abs32(d + p.d2);
    p.dif[5] += Abs32(d - p.d3);
    p.dif[6] += Abs32(d + p.d3);
    // Runs on the first call and every 32nd call after it. The smallest sum wins, with ties going
    // to the lower index, and weights stay within -17..16.
    if ((p.count & 31) == 0) {
        uint32_t best = 0, minDif = p.dif[0];
        for (uint32_t j = 1; j < 7; j++) {
            if (p.dif[j] < minDif) {
                minDif = p.dif[j];
                best = j;
            }
        }
        memset(p.dif, 0, sizeof(p.dif));
        switch (best) {
        case 1: if (p.k1 >= -16) p.k1--; break;
        case 2: if (p.k1 < 16) p.k1++; break;
        case 3: if (p.k2 >= -16) p.k2--; break;
        case 4: if (p.k2 < 16) p.k2++; break;
        case 5: if (p.k3 >= -16) p.k3--; break;
        case 6: if (p.k3 < 16) p.k3++; break;
        default: break;
        }
    }
    p.count++;
    return (uint8_t)r;
}

bool AudioDecode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels) {
    if (channels == 0)
        return false;
    const uint8_t* s = src;
    uint64_t used = channels < size ? channels : size;
    for (uint64_t c = 0; c < used; c++) {
        AudioPredictor p;
        AudioPredictorReset(p);
        // Each channel gets its own predictor, started afresh, and its source bytes are read in
        // one run.
        for (uint64_t i = c; i < size; i += channels) {
            uint32_t predicted = AudioPredict(p);
            dst[i] = AudioUpdate(p, predicted, *s++);
        }
    }
    return true;
}

uint32_t CaseEscapeDecode(const uint8_t* src, uint8_t* dst, uint32_t size, bool readPastEnd) {
    uint32_t s = 0, d = 0;
    while (s < size) {
        uint8_t b = src[s++];
        // 2,2 yields 2, and 2 followed by b yields b-32: 2 then 0x61 gives 0x41.
        if (b == 2) {
            // A trailing escape takes the byte after the input where there is one
            // (in machine memory); in a plain buffer it ends the text.
            if (s == size && !readPastEnd)
                break;
            b = src[s++];
            if (b != 2)
                b = (uint8_t)(b - 32);
        }
        dst[d++] = b;
    }
    return d;
}

void RunStandardFilter(StandardFilter kind, FilterVm& vm) {
    uint8_t* mem = vm.memory;
    // R[4] holds the block size; R[6] passes the file offset to the in-place routines.
    const int32_t size = (int32_t)vm.R[4];
    const uint32_t global = kVmGlobalAddress;

    switch (kind) {
    case kFilterX86Calls:
    case kFilterX86CallsJumps:
        if (size < kInPlaceFilterLimit)
            X86Decode(mem, size, vm.R[6], kind == kFilterX86CallsJumps);
        return;
    case kFilterIa64Branches:
        if (size < kInPlaceFilterLimit)
            Ia64Decode(mem, size, vm.R[6]);
        return;
    case kFilterDelta:
    case kFilterRgbImage:
    case kFilterAudio: {
        // Output starts right after the input, at offset size.
        vm.writeU32(global + kVmOutputPositionOffset, (uint32_t)size);
        bool done = false;
        // The limit keeps the output of size bytes behind the input inside VM memory.
        if (size >= 0 && size < kSecondHalfFilterLimit) {
            uint32_t n = (uint32_t)size;
            if (kind == kFilterDelta)
                done = DeltaDecode(mem, mem + n, n, vm.R[0]);
            else if (kind == kFilterRgbImage)
                done = RgbDecode(mem, mem + n, n, vm.R[0], vm.R[1]);
            else
                done = AudioDecode(mem, mem + n, n, vm.R[0]);
        }
        // The block must not take in bytes the routine did not produce.
        uint32_t produced = done ? (uint32_t)size : 0;
        // A recorded output size larger than what was produced is set to 0.
        if (vm.readU32(global + kVmOutputSizeOffset) > produced)
            vm.writeU32(global + kVmOutputSizeOffset, 0);
        return;
    }
    case kFilterCaseEscape: {
        if (size < 0 || size >= kSecondHalfFilterLimit)
            return;
        // Passing true lets a trailing escape read the byte after the input, which lies inside VM
        // memory.
        uint32_t n = CaseEscapeDecode(mem, mem + size, (uint32_t)size, true);
        vm.writeU32(global + kVmOutputSizeOffset, n);
        vm.writeU32(global + kVmOutputPositionOffset, (uint32_t)size);
        return;
    }
    default:
        return;
    }
}
