// Choosing filters for an entry's data, and the whole writer path: chosen blocks,
// forward transforms and records, read back through the queue as the decoder would.
#include <gtest/gtest.h>

#include <string.h>

#include <random>
#include <string>
#include <vector>

#include "pack/filter_detect.h"
#include "support/test_ui.h"

#include "filter_round_trip.h"
#include "filter_samples.h"

namespace {

// Every 40 to 79 bytes from offset 16 this plants an E8, or an E9 one time in four, followed by a
// 4-byte displacement to a random target inside the buffer. The displacement counts from the end
// of the 5-byte instruction, so an opcode at 16 aiming at 1000 stores 979. The loop stops while i
// + 5 < size so that the displacement fits, and memcpy stores it in host byte order.
Bytes MachineCode(size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    Bytes b(size);
    for (size_t i = 0; i < size; i++)
        b[i] = (uint8_t)(rng() % 0xE0);  // filler without E8/E9
    for (size_t i = 16; i + 5 < size; i += 40 + rng() % 40) {
        b[i] = rng() % 4 == 0 ? 0xE9 : 0xE8;
        int32_t target = (int32_t)(rng() % size);
        int32_t rel = target - (int32_t)(i + 5);
        memcpy(&b[i + 1], &rel, 4);
    }
    return b;
}

// Writes a 44-byte RIFF/WAVE header followed by interleaved 16-bit samples. align is the number of
// bytes per frame, so 2 channels and 50000 frames give align 4 and dataSize 200000.
// ChoosesByContent expects the chosen block's channel count to equal this align.
Bytes Wave(uint32_t channels, uint32_t frames) {
    Bytes b;
    const uint32_t align = channels * 2, dataSize = frames * align;
    b.insert(b.end(), {'R', 'I', 'F', 'F'});
    Put32(b, 36 + dataSize);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    Put32(b, 16);
    Put16(b, 1);
    Put16(b, channels);
    Put32(b, 44100);
    Put32(b, 44100 * align);
    Put16(b, align);
    Put16(b, 16);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    Put32(b, dataSize);
    for (uint32_t f = 0; f < frames; f++)
        for (uint32_t c = 0; c < channels; c++)
            Put16(b, (uint32_t)(int32_t)(8000 * sin((f + 50 * c) * 0.01)) & 0xFFFF);
    return b;
}

// Writes a 54-byte BMP header followed by 24-bit rows, each padded to a multiple of 4 bytes. Width
// 40 gives a stride of 120 with no padding, which the test expects as an RGB block with 120
// channels. Width 41 gives 123 rounded up to 124, and the test expects a 3-channel delta block for
// it.
Bytes Bitmap(uint32_t width, uint32_t height) {
    Bytes b;
    uint32_t stride = (width * 3 + 3) & ~3u;
    b.insert(b.end(), {'B', 'M'});
    Put32(b, 54 + stride * height);
    Put32(b, 0);
    Put32(b, 54);
    Put32(b, 40);
    Put32(b, width);
    Put32(b, height);
    Put16(b, 1);
    Put16(b, 24);
    Put32(b, 0);
    Put32(b, stride * height);
    Put32(b, 2835);
    Put32(b, 2835);
    Put32(b, 0);
    Put32(b, 0);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            b.push_back((uint8_t)(x * 2 + y));
            b.push_back((uint8_t)(x + y * 3));
            b.push_back((uint8_t)(200 - x - y));
        }
        for (uint32_t p = width * 3; p < stride; p++)
            b.push_back(0);
    }
    return b;
}

Bytes Noise(size_t size) {
    // Because the seed is fixed, equal sizes always give equal bytes, so Program's data section
    // repeats from call to call.
    std::mt19937 rng(11);
    Bytes b(size);
    for (uint8_t& x : b)
        x = (uint8_t)rng();
    return b;
}

// A program file as a build with debug data makes it: headers, a code section of
// machine code, then a larger section of data that holds stray E8 bytes, so that
// the whole file does not look like code. `codeOffset` lets a damaged header point
// the code section elsewhere.
const uint32_t kProgramCodeOffset = 0x400;

// Builds an 'MZ' stub with the PE offset at 0x3C, then the PE signature, a file header naming the
// machine and two sections, and a zeroed optional header. The two 40-byte section entries follow,
// then the code and the noise data.
Bytes Program(uint32_t machine, size_t codeSize, size_t dataSize, uint32_t codeOffset = kProgramCodeOffset) {
    const uint32_t pe = 0x80, optionalSize = 0xE0;
    Bytes b(pe, 0);
    b[0] = 'M';
    b[1] = 'Z';
    b[0x3C] = (uint8_t)pe;
    b.insert(b.end(), {'P', 'E', 0, 0});
    Put16(b, machine);
    Put16(b, 2);  // sections
    b.resize(b.size() + 12, 0);
    Put16(b, optionalSize);
    Put16(b, 0x2102);
    b.resize(b.size() + optionalSize, 0);
    // Rounds the code size up to 512 bytes: 100000 + 511 masked gives 100352.
    const uint32_t codeRaw = (uint32_t)(codeSize + 0x1FF) & ~0x1FFu;
    struct Section {
        const char* name;
        uint32_t used, raw, offset, characteristics;
    } sections[2] = {{".text", (uint32_t)codeSize, codeRaw, codeOffset, 0x60000020},
                     {".debug", (uint32_t)dataSize, (uint32_t)dataSize, kProgramCodeOffset + codeRaw, 0x42000040}};
    // Each entry holds an 8-byte zero-padded name, virtual size, virtual address, raw size and raw
    // offset, then 12 zero bytes and the characteristics, 40 bytes in all.
    for (const Section& s : sections) {
        size_t at = b.size();
        b.resize(at + 8, 0);
        memcpy(&b[at], s.name, strlen(s.name));
        Put32(b, s.used);
        Put32(b, 0x1000);
        Put32(b, s.raw);
        Put32(b, s.offset);
        b.resize(b.size() + 12, 0);
        Put32(b, s.characteristics);
    }
    // The code always lands at kProgramCodeOffset, and the .debug entry always points just after
    // it. A different codeOffset therefore changes only what the header claims.
    b.resize(kProgramCodeOffset, 0);
    Bytes code = MachineCode(codeSize, 5);
    b.insert(b.end(), code.begin(), code.end());
    b.resize(kProgramCodeOffset + codeRaw, 0);
    Bytes data = Noise(dataSize);
    b.insert(b.end(), data.begin(), data.end());
    return b;
}

// The code blocks must cover exactly the used bytes of the code section. The other-processor
// program and the one whose code offset points beyond the file must get no blocks.
TEST(FilterDetect, ProgramsFilterOnlyTheirCode) {
    const size_t kCode = 100000, kData = 600000;
    struct Case {
        const char* name;
        Bytes data;
        bool filtered;
    } cases[] = {
        {"32-bit program", Program(0x14C, kCode, kData), true},
        {"64-bit program", Program(0x8664, kCode, kData), true},
        {"program of another processor", Program(0xAA64, kCode, kData), false},
        {"code section beyond the file's end", Program(0x14C, kCode, kData, 0x7FFFFFF0), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool jumps = false;
        // The whole file must not pass as x86, so any block found has to come from the section
        // table.
        ASSERT_FALSE(LooksLikeX86(c.data.data(), c.data.size(), &jumps));
        std::vector<FilterBlock> blocks;
        ChooseFilters(c.data.data(), c.data.size(), blocks);
        if (!c.filtered) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_FALSE(blocks.empty());
        EXPECT_EQ(blocks.front().start, kProgramCodeOffset);
        EXPECT_EQ(blocks.back().start + blocks.back().length, kProgramCodeOffset + kCode);
        for (const FilterBlock& b : blocks)
            EXPECT_EQ(b.kind, kFilterX86CallsJumps);
    }
}

TEST(FilterDetect, ChoosesByContent) {
    struct Case {
        const char* name;
        Bytes data;
        StandardFilter kind;
        uint32_t channels;
        uint32_t redPos;
    };
    const Case cases[] = {
        {"machine code", MachineCode(200000, 1), kFilterX86CallsJumps, 0, 0},
        {"16-bit stereo sound", Wave(2, 50000), kFilterAudio, 4, 0},
        {"24-bit image, whole-pixel rows", Bitmap(40, 50), kFilterRgbImage, 120, 2},
        {"24-bit image, padded rows", Bitmap(41, 50), kFilterDelta, 3, 0},
        {"prose", Prose(100000), kFilterCaseEscape, 0, 0},
        {"two byte channels", Channels(100000), kFilterDelta, 2, 0},
        {"noise", Noise(100000), kFilterNone, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<FilterBlock> blocks;
        ChooseFilters(c.data.data(), c.data.size(), blocks, true);
        // Prose must get a block only when the last argument is true.
        if (c.kind == kFilterCaseEscape) {
            std::vector<FilterBlock> withoutCase;
            ChooseFilters(c.data.data(), c.data.size(), withoutCase);
            EXPECT_TRUE(withoutCase.empty());
        }
        if (c.kind == kFilterNone) {
            EXPECT_TRUE(blocks.empty());
            continue;
        }
        ASSERT_FALSE(blocks.empty());
        uint64_t end = 0;
        for (const FilterBlock& b : blocks) {
            EXPECT_EQ(b.kind, c.kind);
            EXPECT_EQ(b.channels, c.channels);
            EXPECT_EQ(b.redPos, c.redPos);
            // Each block must start no earlier than the previous one ends, so blocks are ordered
            // and do not overlap.
            EXPECT_GE(b.start, end);
            end = b.start + b.length;
        }
        EXPECT_LE(end, c.data.size());
    }
}

TEST(FilterDetect, WriterPathReadsBackToThePlainData) {
    const Bytes inputs[] = {MachineCode(600000, 2), Wave(1, 90000), Wave(2, 70000), Bitmap(200, 300),
                            Bitmap(41, 50), Prose(300000), Channels(300000), Program(0x14C, 300000, 200000),
                            Noise(5000)};
    for (const Bytes& plain : inputs) {
        // Resets shared test state so that no input sees state left by the one before.
        ResetTestState();
        size_t filtered = 0;
        Bytes back;
        EXPECT_TRUE(FilterRoundTrip(plain, true, back, &filtered));
        EXPECT_TRUE(back == plain) << "size " << plain.size() << ", " << filtered << " blocks filtered";
        // Compares addresses to single out inputs[8], the noise, which is the only input allowed
        // to have no block filtered.
        if (&plain != &inputs[8])
            EXPECT_GT(filtered, 0u);
    }
}

TEST(FilterDetect, CaseBlocksStayBelowTheLimitOnceEscaped) {
    Bytes text = Prose(400000);
    // With i stepping by 3, only multiples of 30 are upper-cased: offsets 0, 30, 60 and so on.
    for (size_t i = 0; i < text.size(); i += 3)
        if (text[i] >= 'a' && text[i] <= 'z' && i % 30 == 0)
            text[i] = (uint8_t)(text[i] - 32);
    std::vector<FilterBlock> blocks;
    ChooseFilters(text.data(), text.size(), blocks, true);
    ASSERT_FALSE(blocks.empty());
    for (const FilterBlock& b : blocks) {
        Bytes coded;
        // Every coded block must come out under kSecondHalfFilterLimit.
        ASSERT_TRUE(EncodeFilterBlock(b, text.data() + b.start, coded));
        EXPECT_LT(coded.size(), (size_t)kSecondHalfFilterLimit);
    }
}

}  // namespace

namespace {

// Data that LZ packs well although its bytes are spread out: deltas would break
// the repeats, so no block is taken.
TEST(FilterDetect, DeltaOnlyWhereItBeatsPlainRepeats) {
    // Four slowly wandering byte channels: deltas look attractive byte by byte.
    std::mt19937 rng(21);
    // 3001 leaves remainder 1 when divided by 4, so in the repeated data the four-channel layout
    // shifts by one byte at each copy.
    Bytes unit(3001);
    uint8_t ch[4] = {0, 60, 120, 180};
    for (size_t i = 0; i < unit.size(); i++) {
        // rng() % 7 - 3 wraps as unsigned, but truncating the sum to a byte gives a step of -3 to
        // +3 modulo 256.
        ch[i % 4] = (uint8_t)(ch[i % 4] + rng() % 7 - 3);
        unit[i] = ch[i % 4];
    }
    Bytes repeats;
    while (repeats.size() < 400000)
        repeats.insert(repeats.end(), unit.begin(), unit.end());
    // A nonzero channel count shows that deltas look good byte by byte, yet ChooseFilters must
    // still choose no block.
    ASSERT_NE(BestDeltaChannels(repeats.data(), repeats.size()), 0u);
    std::vector<FilterBlock> blocks;
    ChooseFilters(repeats.data(), repeats.size(), blocks);
    EXPECT_TRUE(blocks.empty());
    // Without the repeats the same kind of data takes deltas.
    Bytes wander(400000);
    // Continues the walks from the values the unit left, this time without repeats.
    for (size_t i = 0; i < wander.size(); i++) {
        ch[i % 4] = (uint8_t)(ch[i % 4] + rng() % 7 - 3);
        wander[i] = ch[i % 4];
    }
    ChooseFilters(wander.data(), wander.size(), blocks);
    EXPECT_FALSE(blocks.empty());
}

}  // namespace
