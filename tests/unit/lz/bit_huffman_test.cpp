// Bit reader and canonical Huffman tables.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/bit_reader.h"
#include "pack/huffman_lengths.h"
#include "unpack/huffman_table.h"

namespace {

TEST(BitReader, Peek16AtBitPositions) {
    BitReader r;
    const uint8_t bytes[] = {0xA5, 0x3C, 0xF0, 0x0F};
    r.load(bytes, sizeof(bytes));
    EXPECT_EQ(r.peek16(), 0xA53Cu);
    // skip only moves the position: bytePos counts whole bytes and bitPos the bits into the
    // current byte, so 3 bits leave bytePos at 0 and bitPos at 3.
    r.skip(3);
    // Bits 3..18 of A5 3C F0: 1010 0101 0011 1100 1111 0000 -> 0 0101 0011 1100 111
    EXPECT_EQ(r.peek16(), 0x29E7u);
    EXPECT_EQ(r.bytePos, 0);
    EXPECT_EQ(r.bitPos, 3u);
    // 3 + 13 = 16 bits consumed, so the position lands exactly on byte 2 with bitPos back at 0.
    r.skip(13);
    EXPECT_EQ(r.bytePos, 2);
    EXPECT_EQ(r.bitPos, 0u);
    EXPECT_EQ(r.getBits(4), 0xFu);
    // After four bits of 0xF0 the reader is mid-byte; aligning drops the remaining four bits and
    // moves to byte 3, whose 0x0F the next read returns.
    r.alignToByte();
    EXPECT_EQ(r.bytePos, 3);
    EXPECT_EQ(r.getBits(8), 0x0Fu);
}

// The decoding rule written out plainly: search the limits, index the symbols.
uint32_t DirectDecode(const HuffmanTable& t, uint32_t v16, uint32_t* len) {
    // The lowest bit is cleared, so only 15 bits take part and patterns v and v|1 always decode
    // alike.
    uint32_t v = v16 & 0xFFFE;
    uint32_t l = 15;
    // The length is the first i whose limit exceeds v; a pattern at or above limit[14] falls to
    // length 15 whether or not any length-15 code exists.
    for (uint32_t i = 1; i <= 14; i++) {
        if (v < t.limit[i]) {
            l = i;
            break;
        }
    }
    *len = l;
    // The offset of v past the first code of length l, shifted down to l bits, counts codes within
    // that length. In the {2,2,3,3,3,3} case 0xA000 is expected as the second length-3 symbol:
    // 0xA000 - 0x8000 = 0x2000, and >> 13 gives 1.
    uint32_t n = t.firstIndex[l] + ((v - t.limit[l - 1]) >> (16 - l));
    // Patterns without a code, as with all-zero or incomplete lengths, can index past the symbols;
    // they are clamped to entry 0, which SmallCodes expects as symbol 0 with length 15.
    if (n >= t.symbolCount) n = 0;
    return t.symbols[n];
}

// Decodes `pattern` (16 bits) through the reader, as the decoder does.
uint32_t ReaderDecode(const HuffmanTable& t, uint32_t pattern, uint32_t* len) {
    BitReader r;
    // High byte first, because the reader takes bits most significant first.
    uint8_t bytes[2] = {(uint8_t)(pattern >> 8), (uint8_t)pattern};
    r.load(bytes, 2);
    uint32_t s = readSymbol(t, r);
    *len = (uint32_t)r.bytePos * 8 + r.bitPos;
    return s;
}

void ExpectMatchesDirectRule(const std::vector<uint8_t>& lengths) {
    HuffmanTable t;
    buildTable(t, lengths.data(), (uint32_t)lengths.size());
    // Every 16-bit pattern, odd ones included, so both the symbol and the bits consumed must agree
    // everywhere.
    for (uint32_t v = 0; v < 0x10000; v++) {
        uint32_t directLen, fastLen;
        uint32_t direct = DirectDecode(t, v, &directLen);
        uint32_t fast = ReaderDecode(t, v, &fastLen);
        ASSERT_EQ(fast, direct) << "pattern " << v;
        ASSERT_EQ(fastLen, directLen) << "pattern " << v;
    }
}

TEST(HuffmanTable, SmallCodes) {
    struct Case {
        std::vector<uint8_t> lengths;
        uint32_t pattern;  // left-aligned 16 bits
        uint32_t symbol, length;
    };
    const Case cases[] = {
        {std::vector<uint8_t>(20, 0), 0x0000, 0, 15},
        {std::vector<uint8_t>(20, 0), 0xFFFF, 0, 15},
        {{0, 0, 0, 1}, 0x0000, 3, 1},   // single code of length 1
        {{0, 0, 0, 1}, 0x8000, 0, 15},  // the pattern without a code
        {{0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, 0x0000, 5, 1},
        {{0, 0, 0, 0, 0, 1, 0, 0, 0, 1}, 0x8000, 9, 1},
        {{2, 2, 3, 3, 3, 3}, 0x0000, 0, 2},
        {{2, 2, 3, 3, 3, 3}, 0x4000, 1, 2},
        {{2, 2, 3, 3, 3, 3}, 0x8000, 2, 3},
        {{2, 2, 3, 3, 3, 3}, 0xA000, 3, 3},
        {{2, 2, 3, 3, 3, 3}, 0xC000, 4, 3},
        {{2, 2, 3, 3, 3, 3}, 0xE000, 5, 3},
    };
    for (const Case& c : cases) {
        HuffmanTable t;
        buildTable(t, c.lengths.data(), (uint32_t)c.lengths.size());
        uint32_t len;
        EXPECT_EQ(ReaderDecode(t, c.pattern, &len), c.symbol) << std::hex << c.pattern;
        EXPECT_EQ(len, c.length) << std::hex << c.pattern;
    }
}

TEST(HuffmanTable, CompleteCodeDecodesEveryPattern) {
    // 299 symbols: a complete code with lengths up to 15 (Kraft sum exactly 1).
    std::vector<uint8_t> lengths(299, 0);
    uint32_t used = 0;
    // 1 of length 1, 1 of 2, ..., 1 of 13, then 4 of 15 and 2 of 14: sum = 1.
    for (uint32_t l = 1; l <= 13; l++) lengths[used++ * 7 % 299] = (uint8_t)l;
    // Lengths 1..13 at indices 0, 7, ..., 84 sum to 1 - 2^-13; one length 14 and two of 15 add
    // 2^-14 + 2^-14, making the sum exactly 1.
    lengths[200] = 14;
    lengths[201] = 15;
    lengths[202] = 15;
    HuffmanTable t;
    buildTable(t, lengths.data(), 299);
    std::vector<int> seen(299, 0);
    // Even patterns only: with the low bit ignored, the 32768 even values cover the 15-bit code
    // space once.
    for (uint32_t v = 0; v < 0x10000; v += 2) {
        uint32_t len;
        uint32_t s = ReaderDecode(t, v, &len);
        ASSERT_EQ(len, lengths[s]) << v;
        seen[s]++;
    }
    for (uint32_t s = 0; s < 299; s++) {
        if (lengths[s] != 0) {
            // A code of length l owns 2^(15-l) of the 15-bit patterns, e.g. 16384 for length 1 and
            // 1 for length 15.
            EXPECT_EQ(seen[s], 1 << (15 - lengths[s])) << s;
        }
    }
    ExpectMatchesDirectRule(lengths);
}

TEST(HuffmanTable, LookupAgreesWithDirectRuleOnAnyLengths) {
    std::mt19937 rng(12345);
    // The main, distance, low-distance, repeat-length and pre-code table sizes used by the stream
    // tests.
    const uint32_t sizes[] = {299, 60, 17, 28, 20};
    for (int round = 0; round < 60; round++) {
        uint32_t n = sizes[round % 5];
        std::vector<uint8_t> lengths(n);
        // Since 5 and 4 are coprime, over 60 rounds each of the 20 size and style pairs comes up
        // three times.
        int style = round % 4;
        for (auto& l : lengths) {
            switch (style) {
                case 0: l = (uint8_t)(rng() % 16); break;                  // usually over-full
                case 1: l = rng() % 3 ? 0 : (uint8_t)(8 + rng() % 8); break;  // incomplete
                case 2: l = (uint8_t)(rng() % 4 ? 15 : 11 + rng() % 5); break;  // long codes
                default: l = rng() % 2 ? (uint8_t)(1 + rng() % 15) : 0; break;
            }
        }
        SCOPED_TRACE(round);
        // Over-full and incomplete sets form no proper code, yet the table must still match the
        // direct rule pattern by pattern.
        ExpectMatchesDirectRule(lengths);
    }
}

}  // namespace

namespace {

// The writer's lengths and codes against the reader's table: every code decodes
// to its symbol with its length, and no length passes 15 even where plain Huffman
// would go deeper (Fibonacci frequencies).
TEST(HuffmanTable, WriterCodesDecodeAtAtMostFifteenBits) {
    struct Case {
        const char* name;
        std::vector<uint32_t> freq;
    };
    std::vector<uint32_t> fib(40), flat(299, 7), single(299, 0), sparse(60, 0);
    fib[0] = fib[1] = 1;
    // Each Fibonacci frequency is at least the sum of all smaller ones but one, so unlimited
    // Huffman would reach depth 39 for these 40 symbols.
    for (size_t i = 2; i < fib.size(); i++) fib[i] = fib[i - 1] + fib[i - 2];
    single[256] = 5;
    sparse[3] = 1000;
    sparse[40] = 1;
    sparse[59] = 2;
    const Case cases[] = {{"fibonacci", fib}, {"flat", flat}, {"single", single}, {"sparse", sparse}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t n = (uint32_t)c.freq.size();
        std::vector<uint8_t> lengths(n);
        BuildCodeLengths(c.freq.data(), n, 15, lengths.data());
        double kraft = 0;
        for (uint32_t s = 0; s < n; s++) {
            EXPECT_LE(lengths[s], 15);
            // A used symbol needs a code and an unused one gets none; the single case checks that
            // a lone symbol still receives a nonzero length.
            EXPECT_EQ(lengths[s] != 0, c.freq[s] != 0) << s;
            if (lengths[s] != 0) kraft += 1.0 / (1 << lengths[s]);
        }
        // A Kraft sum of at most 1 means a prefix code with these lengths exists.
        EXPECT_LE(kraft, 1.0);
        std::vector<uint16_t> codes(n);
        BuildCanonicalCodes(lengths.data(), n, codes.data());
        HuffmanTable t;
        buildTable(t, lengths.data(), n);
        for (uint32_t s = 0; s < n; s++) {
            if (lengths[s] == 0) continue;
            uint32_t len;
            // The canonical code is shifted to the top of 16 bits, e.g. code 0b101 of length 3
            // becomes 0xA000.
            EXPECT_EQ(ReaderDecode(t, (uint32_t)codes[s] << (16 - lengths[s]), &len), s);
            EXPECT_EQ(len, lengths[s]);
        }
    }
}

}  // namespace
