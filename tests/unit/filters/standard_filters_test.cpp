// The native standard filters: their cases, their limits, the writer's forward
// transforms against them, and bytecode that does the same work interpreted.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "filter_test_util.h"
#include "pack/filter_record_writer.h"
#include "pack/filter_transforms.h"
#include "unpack/standard_filters.h"

namespace {

// Redeclares the Bytes alias that filter_samples.h also defines; the same type may be named again,
// so both can be seen together.
typedef std::vector<uint8_t> Bytes;

// Runs one filter use over `region` the way the decoder does: record from the
// writer, region decoded into the window, flush through the queue.
struct Pipeline {
    // Each run copies the region to the start of this buffer, and flushWindow is asked for offsets
    // 0 to region size. The buffer must be at least as long as the largest region a test passes.
    std::vector<uint8_t> window = std::vector<uint8_t>(0x400000);
    FilterRecordWriter writer;
    FilterQueue queue;
    std::vector<uint8_t> out;
    // writtenSize adds this to out.size(), so the queue sees the region as starting `before` bytes
    // into the entry. With before = 0x10, an x86 operand at index 2 counts as file offset 0x12.
    uint64_t before = 0;  // bytes of the entry before the region

    // Sink callback for window bytes: appends window[from, to) to out without change.
    static void writeWindow(void* c, uint32_t from, uint32_t to) {
        Pipeline* p = (Pipeline*)c;
        p->out.insert(p->out.end(), p->window.begin() + from, p->window.begin() + to);
    }
    // Sink callback for a filter's output buffer: appends its `size` bytes to out.
    static void writeFiltered(void* c, const uint8_t* data, uint32_t size) {
        Pipeline* p = (Pipeline*)c;
        p->out.insert(p->out.end(), data, data + size);
    }
    static uint64_t writtenSize(void* c) {
        Pipeline* p = (Pipeline*)c;
        return p->before + p->out.size();
    }

    // Order matters: the writer encodes the use, the queue reads that record byte by byte, and
    // only then is the region copied in and flushed. out is cleared first, so one Pipeline can be
    // reused and each call returns only its own output.
    Bytes run(FilterUse use, const Bytes& region) {
        ResetTestState();
        out.clear();
        // Offset 0 and the region's full length make the filter cover exactly the bytes copied to
        // window[0, size).
        use.offset = 0;
        use.regionLength = (uint32_t)region.size();
        std::vector<uint8_t> record;
        EXPECT_TRUE(writer.write(use, record));
        struct Feed {
            const std::vector<uint8_t>* bytes;
            size_t pos;
            // Gives the record's bytes one at a time, then -1 once all are used.
            static int next(void* c) {
                Feed* f = (Feed*)c;
                return f->pos < f->bytes->size() ? (*f->bytes)[f->pos++] : -1;
            }
        } feed{&record, 0};
        EXPECT_TRUE(queue.readFilterRecord(Feed::next, &feed, 0, 0));
        std::copy(region.begin(), region.end(), window.begin());
        FilterSink sink{this, writeWindow, writeFiltered, writtenSize};
        // The flush must report the whole region handled, even when the filter yields fewer bytes
        // or none. The returned `out` then shows what was actually written.
        EXPECT_EQ(queue.flushWindow(window.data(), 0, (uint32_t)region.size(), sink), (uint32_t)region.size());
        return out;
    }
};

// Mask 3 sets bits 0 and 1, marking R0 and R1 as given. Every other register is left unset.
FilterUse Use(StandardFilter kind, uint32_t r0 = 0, uint32_t r1 = 0) {
    FilterUse u{};
    u.kind = kind;
    u.registerMask = 3;
    u.registers[0] = r0;
    u.registers[1] = r1;
    return u;
}

TEST(StandardFilters, X86Cases) {
    struct Case {
        const char* name;
        StandardFilter kind;
        uint64_t before;
        Bytes in, out;
    };
    // Trace for "call at file start": the E8 is at index 0, so the operand starts at file offset 0
    // + 1 = 1, and 0 - 1 = 0xFFFFFFFF. For "negative target inside the file": the offset is 0xFF +
    // 1 = 0x100 and the operand is -1. Since -1 + 0x100 is not negative, 0x1000000 is added,
    // giving 0x00FFFFFF.
    const Case cases[] = {
        {"call at file start", kFilterX86Calls, 0, {0xE8, 0, 0, 0, 0}, {0xE8, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"jump ignored by calls-only", kFilterX86Calls, 0, {0xE9, 0, 0, 0, 0}, {0xE9, 0, 0, 0, 0}},
        {"jump converted", kFilterX86CallsJumps, 0, {0xE9, 0, 0, 0, 0}, {0xE9, 0xFF, 0xFF, 0xFF, 0xFF}},
        {"operand bytes are not opcodes", kFilterX86Calls, 0,
         {0xE8, 0xE8, 0, 0, 0, 0, 0, 0, 0}, {0xE8, 0xE7, 0, 0, 0, 0, 0, 0, 0}},
        {"last four bytes never examined", kFilterX86Calls, 0,
         {1, 2, 3, 4, 0xE8, 0, 0, 0}, {1, 2, 3, 4, 0xE8, 0, 0, 0}},
        {"negative target inside the file", kFilterX86Calls, 0xFF,
         {0xE8, 0xFF, 0xFF, 0xFF, 0xFF}, {0xE8, 0xFF, 0xFF, 0xFF, 0x00}},
        {"negative target before the file", kFilterX86Calls, 0,
         {0xE8, 0xFE, 0xFF, 0xFF, 0xFF}, {0xE8, 0xFE, 0xFF, 0xFF, 0xFF}},
        {"target beyond 16 MiB unchanged", kFilterX86Calls, 0,
         {0xE8, 0, 0, 0, 1}, {0xE8, 0, 0, 0, 1}},
        {"offset counts the bytes before", kFilterX86Calls, 0x10,
         {0x90, 0xE8, 0x20, 0, 0, 0}, {0x90, 0xE8, 0x0E, 0, 0, 0}},
    };
    // A fresh Pipeline for each case, so `before` is never carried over from the previous case.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipeline p;
        p.before = c.before;
        EXPECT_EQ(p.run(Use(c.kind), c.in), c.out);
    }
}

TEST(StandardFilters, DeltaCaseEscapeAudio) {
    Pipeline p;
    // One channel: a running byte starts at 0 and subtracts each source byte, so 0 - 0xFF = 1,
    // then 2, then 3.
    EXPECT_EQ(p.run(Use(kFilterDelta, 1), Bytes{0xFF, 0xFF, 0xFF}), (Bytes{1, 2, 3}));
    // Two channels stored one after the other come out interleaved.
    EXPECT_EQ(p.run(Use(kFilterDelta, 2), Bytes{0xFF, 0xFF, 0xFE, 0xFE}), (Bytes{1, 2, 2, 4}));
    // The escape byte 2 followed by 0x61 yields 0x41, and 2 followed by 2 yields a single 2. Five
    // input bytes therefore give three.
    EXPECT_EQ(p.run(Use(kFilterCaseEscape), Bytes{2, 0x61, 0x62, 2, 2}), (Bytes{0x41, 0x62, 2}));
    EXPECT_EQ(p.run(Use(kFilterAudio, 2), Bytes(64, 0)), Bytes(64, 0));

    // With both the prediction and the input at zero, every update returns 0. None of the weights
    // k1 to k3 moves in 100 steps.
    AudioPredictor a;
    AudioPredictorReset(a);
    for (int i = 0; i < 100; i++)
        EXPECT_EQ(AudioUpdate(a, AudioPredict(a), 0), 0);
    EXPECT_EQ(a.k1, 0);
    EXPECT_EQ(a.k2, 0);
    EXPECT_EQ(a.k3, 0);
}

TEST(StandardFilters, RgbAddsGreenToRedAndBlue) {
    std::mt19937 rng(5);
    Bytes in(3 * 40);
    for (uint8_t& b : in)
        b = (uint8_t)rng();
    Pipeline p;
    const uint32_t width = 30;  // ten pixels a row
    // R1 is the position where adding green begins. Setting it to the region length (120) puts it
    // past the end, which gives the output without that step. The second run, starting at 0, is
    // then compared with this one pixel by pixel.
    Bytes plain = p.run(Use(kFilterRgbImage, width + 3, (uint32_t)in.size()), in);  // colour step starts past the end
    Bytes withGreen = p.run(Use(kFilterRgbImage, width + 3, 0), in);
    ASSERT_EQ(plain.size(), in.size());
    ASSERT_EQ(withGreen.size(), in.size());
    // The region holds 40 three-byte pixels. Only red and blue change, each by exactly the green
    // byte, modulo 256.
    for (size_t i = 0; i < in.size(); i += 3) {
        EXPECT_EQ(withGreen[i], (uint8_t)(plain[i] + plain[i + 1]));
        EXPECT_EQ(withGreen[i + 1], plain[i + 1]);
        EXPECT_EQ(withGreen[i + 2], (uint8_t)(plain[i + 2] + plain[i + 1]));
    }
}

TEST(StandardFilters, Ia64BranchInABundle) {
    // Template 0x10: only slot 2 may branch. Slot 2 starts at bit 87: opcode
    // field at bit 124 (4 bits) = 5, target field at bit 100 (20 bits).
    Bytes in(32, 0);
    in[0] = 0x10;
    // Byte 15, high nibble: 5 << 4 stores opcode 5 in bits 124 to 127.
    in[124 / 8] |= (uint8_t)(5 << (124 % 8));
    uint32_t target = 0x12345;
    // Writes the 20-bit target least significant bit first, starting at bit 100 (byte 12, bit 4).
    for (int b = 0; b < 20; b++)
        if (target & (1u << b))
            in[(100 + b) / 8] |= (uint8_t)(1 << ((100 + b) % 8));
    Pipeline p;
    // 0x70 bytes before, at 16 bytes a bundle, makes this bundle number 7.
    p.before = 0x70;  // bundle index 7
    Bytes out = p.run(Use(kFilterIa64Branches), in);
    uint32_t got = 0;
    for (int b = 0; b < 20; b++)
        if (out[(100 + b) / 8] & (1 << ((100 + b) % 8)))
            got |= 1u << b;
    // The target comes back lowered by the bundle number: 0x12345 - 7. The opcode nibble is left
    // as it was.
    EXPECT_EQ(got, target - 7);
    EXPECT_EQ(out[124 / 8] >> (124 % 8), 5);
}

// Outputs that would take in bytes a routine did not write, and image parameters
// that reach outside the areas, produce nothing.
TEST(StandardFilters, UnsafeParametersProduceNothing) {
    struct Case {
        const char* name;
        StandardFilter kind;
        uint32_t r0, r1;
        uint32_t size;
        bool setR4;
        uint32_t r4;
        size_t expect;
    };
    // An expect of 0 means nothing was written. An expect equal to the size means output as long
    // as the region. The limits seen here are 0x1E000 bytes for delta, audio, RGB and case escape,
    // and an R4 of 0x3C000 for x86.
    const Case cases[] = {
        {"delta too large", kFilterDelta, 1, 0, 0x1E000, false, 0, 0},
        {"delta without channels", kFilterDelta, 0, 0, 100, false, 0, 0},
        {"delta with R4 below the region", kFilterDelta, 1, 0, 100, true, 50, 0},
        {"delta with R4 above the region", kFilterDelta, 1, 0, 100, true, 150, 100},
        {"delta with a huge channel count", kFilterDelta, 0xFFFFFFFF, 0, 100, false, 0, 100},
        {"audio without channels", kFilterAudio, 0, 0, 100, false, 0, 0},
        {"audio too large", kFilterAudio, 2, 0, 0x1E000, false, 0, 0},
        {"audio with a huge channel count", kFilterAudio, 0x80000000, 0, 100, false, 0, 100},
        {"rgb width 0", kFilterRgbImage, 3, 0, 99, false, 0, 0},
        {"rgb negative width", kFilterRgbImage, 0, 0, 99, false, 0, 0},
        {"rgb red position negative", kFilterRgbImage, 33, 0x80000000, 99, false, 0, 0},
        {"rgb red position past the end", kFilterRgbImage, 33, 0x7FFFFFFF, 99, false, 0, 99},
        {"rgb huge width", kFilterRgbImage, 0x7FFFFFF0, 0, 99, false, 0, 99},
        {"rgb too large", kFilterRgbImage, 33, 0, 0x1E000, false, 0, 0},
        {"case escape too large leaves the region", kFilterCaseEscape, 0, 0, 0x1E000, false, 0, 0x1E000},
        {"x86 with R4 past the limit leaves the region", kFilterX86Calls, 0, 0, 100, true, 0x3C000, 100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Filling with 0xE8 gives the x86 cases an opcode at every position.
        Bytes in(c.size, 0xE8);
        FilterUse u = Use(c.kind, c.r0, c.r1);
        if (c.setR4) {
            // Bit 4 marks registers[4] as given, just as Use sets bits 0 and 1 for R0 and R1.
            u.registerMask |= 0x10;
            u.registers[4] = c.r4;
        }
        Pipeline p;
        EXPECT_EQ(p.run(u, in).size(), c.expect);
    }
}

// Forward transform in the writer, native inverse in the reader.
Bytes SampleData(uint32_t size, uint32_t seed) {
    // Every fifth byte is 0xE8, so the x86 transforms find many calls. Of the other bytes, about
    // one in three is random and the rest are the low byte of a slowly rising sum.
    std::mt19937 rng(seed);
    Bytes b(size);
    uint32_t v = 0;
    for (uint32_t i = 0; i < size; i++) {
        v += rng() % 7;
        b[i] = (uint8_t)((i % 5 == 0) ? 0xE8 : (rng() % 3 == 0 ? rng() : v));
    }
    return b;
}

TEST(StandardFilterRoundTrips, X86AndIa64) {
    // Values reach past 32 bits, but the encoders below receive only (uint32_t)before, while the
    // pipeline reports the full 64-bit size. The round trip must still restore the original.
    const uint64_t befores[] = {0, 1, 0x1234, 0xFFFFF0, 0x7FFFFFF0ull, 0xFFFFFFF0ull, 0x1FFFFFFFFull};
    for (StandardFilter kind : {kFilterX86Calls, kFilterX86CallsJumps, kFilterIa64Branches}) {
        for (uint64_t before : befores) {
            SCOPED_TRACE(testing::Message() << "kind " << kind << " before " << before);
            Bytes original = SampleData(5000, (uint32_t)before + kind);
            if (kind == kFilterIa64Branches) {
                // Gives each 16-byte bundle a template byte, cycling through 0x10 to 0x1F.
                for (size_t i = 0; i + 16 <= original.size(); i += 16)
                    original[i] = (uint8_t)(0x10 + (i / 16) % 16);  // every template kind
                // In every second bundle, byte 15 = 0x50 puts opcode 5 at bit 124, as in
                // Ia64BranchInABundle.
                for (size_t i = 0; i + 16 <= original.size(); i += 32)
                    original[i + 15] = 0x50;                        // some branch opcodes
            }
            Bytes coded = original;
            if (kind == kFilterIa64Branches)
                Ia64Encode(coded.data(), (uint32_t)coded.size(), (uint32_t)before);
            else
                ASSERT_TRUE(X86Encode(coded.data(), (uint32_t)coded.size(), (uint32_t)before,
                                      kind == kFilterX86CallsJumps));
            // Guards the test: if the encoder had changed nothing, the round trip below would
            // prove nothing.
            EXPECT_NE(coded, original);
            Pipeline p;
            p.before = before;
            EXPECT_EQ(p.run(Use(kind), coded), original);
        }
    }
}

TEST(StandardFilterRoundTrips, X86EveryOperandValueNearTheBoundaries) {
    // Operands around 0, the 16 MiB border and the sign, at small and large offsets.
// Whenever the writer codes an operand, the reader gives it back.
    const uint32_t offsets[] = {1, 0x100, 0xFFFFFF, 0x1000000, 0x80000000u, 0xFFFFFFF0u};
    const int64_t centres[] = {0, 0x1000000, 0x80000000ll, 0x100000000ll};
    for (uint32_t offset : offsets) {
        for (int64_t centre : centres) {
            for (int64_t d = -300; d <= 300; d++) {
                for (int64_t extra : {(int64_t)0, -(int64_t)offset, 0x1000000 - (int64_t)offset}) {
                    // The buffer position offset - 1 puts the operand at file offset `offset`. The
                    // extra terms -offset and 0x1000000 - offset make r + offset land at centre +
                    // d and at centre + d + 16 MiB.
                    uint32_t r = (uint32_t)(centre + d + extra);
                    // In six bytes only positions below 6 - 4 = 2 are scanned, so the E8 at index
                    // 0 is the only opcode looked at.
                    uint8_t buf[6] = {0xE8, (uint8_t)r, (uint8_t)(r >> 8), (uint8_t)(r >> 16), (uint8_t)(r >> 24), 0};
                    // Below 2 GiB every operand has a coded form; beyond, the reader's
                    // mapping is not one-to-one and the writer must say so.
                    bool coded = X86Encode(buf, 6, offset - 1, false);
                    if (offset < 0x80000000u)
                        ASSERT_TRUE(coded) << r;
                    if (!coded)
                        continue;
                    X86Decode(buf, 6, offset - 1, false);
                    // The cast before << 24 keeps the top byte out of the sign bit of a promoted
                    // int.
                    uint32_t back = buf[1] | (buf[2] << 8) | (buf[3] << 16) | ((uint32_t)buf[4] << 24);
                    ASSERT_EQ(back, r) << "offset " << offset;
                }
            }
        }
    }
}

TEST(StandardFilterRoundTrips, SecondHalfFilters) {
    struct Case {
        StandardFilter kind;
        uint32_t channelsOrWidth;
        uint32_t redPos;
        uint32_t size;
    };
    // Sizes include ones that are not a whole number of channels (1001 with 4) or pixels (901).
    // 0x1DFFF sits one byte under the 0x1E000 limit at which delta produces nothing.
    const Case cases[] = {
        {kFilterDelta, 1, 0, 1000}, {kFilterDelta, 3, 0, 999}, {kFilterDelta, 4, 0, 1001},
        {kFilterDelta, 7, 0, 5}, {kFilterDelta, 2, 0, 0x1DFFF},
        {kFilterAudio, 1, 0, 3000}, {kFilterAudio, 2, 0, 4000}, {kFilterAudio, 4, 0, 4002},
        {kFilterRgbImage, 30, 0, 900}, {kFilterRgbImage, 30, 2, 901}, {kFilterRgbImage, 3, 1, 300},
        {kFilterRgbImage, 600, 0, 60000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " param " << c.channelsOrWidth << " size " << c.size);
        // Smooth signals with noise, as images and sound are.
        std::mt19937 rng(c.size);
        Bytes original(c.size);
        for (uint32_t i = 0; i < c.size; i++)
            original[i] = (uint8_t)(128 + 100 * ((i * 37 / 1000) % 7 - 3) / 3 + rng() % 9);
        Bytes coded(c.size);
        FilterUse u;
        if (c.kind == kFilterDelta) {
            DeltaEncode(original.data(), coded.data(), c.size, c.channelsOrWidth);
            u = Use(kFilterDelta, c.channelsOrWidth);
        } else if (c.kind == kFilterAudio) {
            AudioEncode(original.data(), coded.data(), c.size, c.channelsOrWidth);
            u = Use(kFilterAudio, c.channelsOrWidth);
        } else {
            ASSERT_TRUE(RgbEncode(original.data(), coded.data(), c.size, c.channelsOrWidth, c.redPos));
            // The reader takes the width plus 3 in R0 and the red position in R1, while RgbEncode
            // takes the plain width.
            u = Use(kFilterRgbImage, c.channelsOrWidth + 3, c.redPos);
        }
        Pipeline p;
        EXPECT_EQ(p.run(u, coded), original);
    }
}

TEST(StandardFilterRoundTrips, CaseEscape) {
    const std::string texts[] = {
        "The Quick Brown Fox. THE QUICK BROWN FOX. the quick brown fox.",
        std::string("control \x02 byte \x02\x02 and Upper"),
        "",
        "ZZZZ",
    };
    for (const std::string& t : texts) {
        Bytes original(t.begin(), t.end());
        Bytes coded;
        CaseEscapeEncode(original.data(), (uint32_t)original.size(), coded);
        // Texts whose coded form is empty are skipped rather than run through the pipeline.
        if (coded.empty())
            continue;
        Pipeline p;
        EXPECT_EQ(p.run(Use(kFilterCaseEscape), coded), original) << t;
    }
}

// Bytecode doing the work of the native routines, assembled and interpreted.
Bytes X86Program() {
    // Registers on entry: R4 is the region length and R6 is the file offset of the region. Memory
    // from 0 holds the region, which is changed in place.
    VmAssembler a;
    uint32_t loop = a.newLabel(), done = a.newLabel(), skip = a.newLabel(), negative = a.newLabel();
    a.emit(kVmMov, VmReg(0), VmImm(0));                 // pos
    // Regions of 0x3C000 bytes or more are left unconverted, matching the native case "x86 with R4
    // past the limit".
    a.emit(kVmCmp, VmReg(4), VmImm(0x3C000));
    a.emit(kVmJae, VmLabel(done));
    a.emit(kVmMov, VmReg(2), VmReg(4));
    a.emit(kVmSub, VmReg(2), VmImm(4));                 // last position + 1 to examine
    // The jump is taken when R4 <= 4, since the subtraction then borrows or reaches zero. Such
    // regions stay unchanged, and the last four bytes are never examined as opcodes.
    a.emit(kVmJbe, VmLabel(done));
    a.bind(loop);
    a.emit(kVmCmp, VmReg(0), VmReg(2));
    a.emit(kVmJae, VmLabel(done));
    a.emit(kVmMovzx, VmReg(1), VmMem(0));
    // The increment comes before the compare, so on a match R0 already points at the operand.
    a.emit(kVmInc, VmReg(0));
    a.emit(kVmCmp, VmReg(1), VmImm(0xE8));
    a.emit(kVmJnz, VmLabel(loop));
    a.emit(kVmMov, VmReg(3), VmReg(0));
    a.emit(kVmAdd, VmReg(3), VmReg(6));                 // file offset of the operand
    // Reads the 32-bit little-endian operand at R0.
    a.emit(kVmMov, VmReg(1), VmMem(0));
    a.emit(kVmTest, VmReg(1), VmReg(1));
    a.emit(kVmJs, VmLabel(negative));
    a.emit(kVmCmp, VmReg(1), VmImm(0x1000000));
    // Operands of 16 MiB or more stay unchanged.
    a.emit(kVmJae, VmLabel(skip));
    a.emit(kVmSub, VmReg(1), VmReg(3));
    a.emit(kVmMov, VmMem(0), VmReg(1));
    a.emit(kVmJmp, VmLabel(skip));
    a.bind(negative);
    // R5 = operand + file offset is the target. If it is negative, the target lies before the file
    // and the operand stays unchanged.
    a.emit(kVmMov, VmReg(5), VmReg(1));
    a.emit(kVmAdd, VmReg(5), VmReg(3));
    a.emit(kVmJs, VmLabel(skip));
    a.emit(kVmAdd, VmReg(1), VmImm(0x1000000));
    a.emit(kVmMov, VmMem(0), VmReg(1));
    a.bind(skip);
    // Reached only after an E8. The four operand bytes are skipped whether or not they changed, so
    // they are never read as opcodes.
    a.emit(kVmAdd, VmReg(0), VmImm(4));
    a.emit(kVmJmp, VmLabel(loop));
    a.bind(done);
    a.emit(kVmRet);
    return Assemble(a);
}

Bytes DeltaProgram() {
    VmAssembler a;
    uint32_t channel = a.newLabel(), inner = a.newLabel(), next = a.newLabel(), done = a.newLabel();
    // Puts the output block right after the input, at address R4.
    a.emit(kVmMov, VmAbs(kVmGlobalAddress + kVmOutputPositionOffset), VmReg(4));
    // Limit 0x1E000: the output then ends at 2 × R4, at most 0x3C000.
    a.emit(kVmCmp, VmReg(4), VmImm(0x1E000));
    a.emit(kVmJae, VmLabel(done));
    a.emit(kVmMov, VmReg(1), VmImm(0));                 // source
    a.emit(kVmMov, VmReg(2), VmImm(0));                 // channel
    a.emit(kVmMov, VmReg(6), VmReg(4));
    a.emit(kVmAdd, VmReg(6), VmReg(4));                 // end of the output
    a.bind(channel);
    // With R0 = 0 channels no channel runs, and the output keeps whatever memory held.
    a.emit(kVmCmp, VmReg(2), VmReg(0));
    a.emit(kVmJae, VmLabel(done));
    a.emit(kVmMov, VmReg(3), VmReg(4));
    a.emit(kVmAdd, VmReg(3), VmReg(2));
    // Each channel restarts its running byte at 0. The source pointer R1 is not reset, so each
    // channel's bytes are read one after another.
    a.emit(kVmMov, VmReg(5), VmImm(0));
    a.bind(inner);
    a.emit(kVmCmp, VmReg(3), VmReg(6));
    a.emit(kVmJae, VmLabel(next));
    a.emitByte(kVmSub, VmReg(5), VmMem(1));
    a.emit(kVmInc, VmReg(1));
    a.emitByte(kVmMov, VmMem(3), VmReg(5));
    // Outputs of one channel are R0 bytes apart, which interleaves the channels.
    a.emit(kVmAdd, VmReg(3), VmReg(0));
    a.emit(kVmJmp, VmLabel(inner));
    a.bind(next);
    a.emit(kVmInc, VmReg(2));
    a.emit(kVmJmp, VmLabel(channel));
    a.bind(done);
    a.emit(kVmRet);
    return Assemble(a);
}

TEST(InterpretedFilters, SameOutputAsTheNativeRoutines) {
    Bytes x86 = X86Program(), delta = DeltaProgram();
    // The program must not be taken for a standard filter, so the interpreted run really executes
    // the bytecode.
    ASSERT_EQ(RecognizeStandardProgram(x86.data(), (uint32_t)x86.size()), kFilterNone);
    // Sizes 0, 4, 5 and 6 sit around the four-byte tail that is never scanned.
    for (uint32_t size : {0u, 4u, 5u, 6u, 333u, 20000u}) {
        for (uint64_t before : {0ull, 0x10ull, 0xFFFF00ull, 0xFFFFFFF0ull}) {
            SCOPED_TRACE(testing::Message() << "size " << size << " before " << before);
            Bytes in = SampleData(size, size + (uint32_t)before);
            Pipeline native, interpreted;
            native.before = interpreted.before = before;
            // No registers are marked, so the program relies on R4 and R6 from the run.
            FilterUse vmUse{};
            vmUse.code = x86.data();
            vmUse.codeLength = (uint32_t)x86.size();
            Bytes expect = native.run(Use(kFilterX86Calls), in);
            EXPECT_EQ(interpreted.run(vmUse, in), expect);
        }
        for (uint32_t channels : {1u, 3u, 4u}) {
            SCOPED_TRACE(testing::Message() << "delta size " << size << " channels " << channels);
            Bytes in = SampleData(size, size * channels);
            Pipeline native, interpreted;
            FilterUse vmUse{};
            vmUse.code = delta.data();
            vmUse.codeLength = (uint32_t)delta.size();
            // Only R0 is given: the channel count.
            vmUse.registerMask = 1;
            vmUse.registers[0] = channels;
            Bytes expect = native.run(Use(kFilterDelta, channels), in);
            EXPECT_EQ(expect.size(), in.size());
            EXPECT_EQ(interpreted.run(vmUse, in), expect);
        }
    }
}

}  // namespace
