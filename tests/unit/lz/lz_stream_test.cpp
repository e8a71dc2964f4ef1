// Hand-built bit streams for what the encoder never writes: symbol 258 without a
// match, length bonuses at the distance limits, the low-distance repeat, matches
// across the window end, block-end patterns between solid entries, delta tables,
// damaged headers.
#include <gtest/gtest.h>

#include <string.h>

#include "lz_test_support.h"
#include "pack/bit_writer.h"
#include "pack/huffman_lengths.h"

using namespace lztest;

namespace {

const uint8_t kLengthBase[28] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  10,  12,  14,  16,  20,
                                 24, 28, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224};
const uint8_t kLengthBits[28] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2,
                                 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5};

uint32_t LengthSlot(uint32_t v) {
    uint32_t s = 0;
    while (s + 1 < 28 && kLengthBase[s + 1] <= v) s++;
    return s;
}

struct DistanceSlot {
    uint32_t slot, bits, extra;
};
DistanceSlot SlotOf(uint32_t distance) {
    static const uint8_t counts[19] = {4, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 2, 14, 0, 12};
    uint32_t slot = 0, sum = 0;
    for (uint32_t b = 0; b < 19; b++) {
        for (uint32_t k = 0; k < counts[b]; k++, slot++) {
            if (distance - 1 < sum + (1u << b)) return {slot, b, distance - 1 - sum};
            sum += 1u << b;
        }
    }
    return {59, 18, 0};
}

enum LowMode { kLowExplicit, kLowRepeat16, kLowNone };

// Writes a stream symbol by symbol and keeps the bytes a correct decoder produces.
// Tables are fixed: every main symbol 9 bits, distances 6, low distances 5,
// repeat lengths 5, pre-code symbols 5.
class StreamBuilder {
public:
    StreamBuilder() {
        for (uint32_t i = 0; i < 404; i++) lengths_[i] = i < 299 ? 9 : i < 359 ? 6 : 5;
        BuildCanonicalCodes(lengths_, 299, mainCodes_);
        BuildCanonicalCodes(lengths_ + 299, 60, distCodes_);
        BuildCanonicalCodes(lengths_ + 359, 17, lowCodes_);
        BuildCanonicalCodes(lengths_ + 376, 28, repCodes_);
    }

    // What the current entry decodes to.
    Bytes expected() const { return Bytes(all_.begin() + (long)entryStart_, all_.end()); }
    size_t entrySize() const { return all_.size() - entryStart_; }

    // A table header; delta-coded lengths are added to `base` by the decoder.
    void tables(bool delta = false, const uint8_t* base = nullptr) {
        w_.alignToByte();
        w_.put(0, 1);
        w_.put(delta ? 1 : 0, 1);
        for (int i = 0; i < 20; i++) w_.put(5, 4);  // pre-code: 20 symbols of 5 bits, codes 0..19
        for (uint32_t i = 0; i < 404; i++) {
            uint32_t b = base != nullptr ? base[i] : 0;
            w_.put((lengths_[i] - b) & 15, 5);
        }
    }
    const uint8_t* lengths() const { return lengths_; }
    void symbol(uint32_t s) { w_.put(mainCodes_[s], 9); }
    void literal(uint8_t b) {
        symbol(b);
        all_.push_back(b);
    }
    void literals(size_t n, uint32_t seed) {
        for (size_t i = 0; i < n; i++) literal((uint8_t)((i * 131 + seed) ^ (i >> 7) ^ (i >> 13)));
    }
    // Symbols 271..298: `length` before the distance bonus.
    void match(uint32_t length, uint32_t distance, LowMode low = kLowExplicit) {
        uint32_t slot = LengthSlot(length - 3);
        symbol(271 + slot);
        w_.put(length - 3 - kLengthBase[slot], kLengthBits[slot]);
        DistanceSlot d = SlotOf(distance);
        w_.put(distCodes_[d.slot], 6);
        if (d.slot < 10) {
            w_.put(d.extra, d.bits);
        } else {
            w_.put(d.extra >> 4, d.bits - 4);
            if (low == kLowExplicit) w_.put(lowCodes_[d.extra & 15], 5);
            if (low == kLowRepeat16) w_.put(lowCodes_[16], 5);
        }
        uint32_t full = length + (distance >= 0x2000) + (distance >= 0x40000);
        push(distance, full);
        copy(full, distance);
    }
    // Symbols 259..262.
    void recentMatch(uint32_t index, uint32_t length) {
        symbol(259 + index);
        uint32_t slot = LengthSlot(length - 2);
        w_.put(repCodes_[slot], 5);
        w_.put(length - 2 - kLengthBase[slot], kLengthBits[slot]);
        uint32_t d = recent_[index];
        for (uint32_t i = index; i > 0; i--) recent_[i] = recent_[i - 1];
        recent_[0] = d;
        lastLength_ = length;
        copy(length, d);
    }
    // Symbols 263..270 (distance 1..256, length 2).
    void shortMatch(uint32_t distance) {
        static const uint8_t base[8] = {0, 4, 8, 16, 32, 64, 128, 192};
        static const uint8_t bits[8] = {2, 2, 3, 4, 5, 6, 6, 6};
        uint32_t k = 7;
        while (base[k] >= distance) k--;
        symbol(263 + k);
        w_.put(distance - 1 - base[k], bits[k]);
        push(distance, 2);
        copy(2, distance);
    }
    // Symbol 258: the last match again (nothing before any match).
    void repeatLast() {
        symbol(258);
        if (lastLength_ != 0) copy(lastLength_, recent_[0]);
    }
    // 256 then 00 (tables stay valid) or 01 (next solid entry reads tables).
    void endEntry(bool keepTables) {
        symbol(256);
        w_.put(keepTables ? 0 : 1, 2);
    }
    // 256 then 1: new tables inside the entry, delta-coded against the last ones.
    void newTables() {
        symbol(256);
        w_.put(1, 1);
        tables(true, lengths_);
    }
    // The stream so far; the next bytes start a new entry (solid: same history).
    Bytes finishEntry() {
        w_.finish();
        Bytes b(w_.data(), w_.data() + w_.size());
        w_.consume(w_.size());
        return b;
    }
    void startEntry() { entryStart_ = all_.size(); }

private:
    void push(uint32_t d, uint32_t length) {
        recent_[3] = recent_[2];
        recent_[2] = recent_[1];
        recent_[1] = recent_[0];
        recent_[0] = d;
        lastLength_ = length;
    }
    void copy(uint32_t length, uint32_t distance) {
        ASSERT_LE(distance, all_.size());
        for (uint32_t i = 0; i < length; i++) all_.push_back(all_[all_.size() - distance]);
    }

    BitWriter w_;
    uint8_t lengths_[404];
    uint16_t mainCodes_[299], distCodes_[60], lowCodes_[17], repCodes_[28];
    uint32_t recent_[4] = {0, 0, 0, 0};
    uint32_t lastLength_ = 0;
    Bytes all_;
    size_t entryStart_ = 0;
};

class LzStream : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }
    MemoryDecoder d;

    void ExpectDecodes(StreamBuilder& b, bool solid = false) {
        Bytes packed = b.finishEntry();
        Bytes want = b.expected();
        Bytes got = d.decode(packed, want.size(), solid);
        ASSERT_EQ(got.size(), want.size());
        EXPECT_TRUE(got == want);
    }
};

TEST_F(LzStream, RepeatLastBeforeAnyMatchDoesNothing) {
    StreamBuilder b;
    b.tables();
    b.repeatLast();
    b.literal('A');
    b.repeatLast();
    b.literal('B');
    b.endEntry(true);
    ExpectDecodes(b);
    EXPECT_EQ(b.expected(), (Bytes{'A', 'B'}));
}

TEST_F(LzStream, LengthBonusAtDistanceLimits) {
    StreamBuilder b;
    b.tables();
    b.literals(0x40000 + 64, 7);
    b.match(3, 0x1FFF);   // 3 bytes
    b.match(3, 0x2000);   // 4 bytes
    b.match(3, 0x3FFFF);  // 4 bytes
    b.match(3, 0x40000);  // 5 bytes
    b.match(258, 0x40000);  // the longest match: 260 bytes
    b.endEntry(true);
    EXPECT_EQ(b.entrySize(), 0x40000 + 64 + 3 + 4 + 4 + 5 + 260u);
    ExpectDecodes(b);
}

TEST_F(LzStream, RecentDistancesMoveToTheFront) {
    StreamBuilder b;
    b.tables();
    b.literals(400, 3);
    b.match(5, 100);
    b.match(6, 200);
    b.shortMatch(7);      // pushes 7
    b.match(4, 300);      // recent: 300 7 200 100
    b.recentMatch(3, 9);    // 100 to the front: 100 300 7 200
    b.recentMatch(1, 4);    // 300 100 7 200
    b.recentMatch(2, 5);    // 7 300 100 200
    b.repeatLast();         // 7 again, length 5
    b.recentMatch(0, 3);    // order unchanged
    b.recentMatch(3, 257);  // 200 7 300 100; the longest recent-distance length
    b.recentMatch(2, 6);    // 300 200 7 100
    b.repeatLast();
    b.endEntry(true);
    ExpectDecodes(b);
}

TEST_F(LzStream, LowDistanceRepeatCoversSixteenDistances) {
    StreamBuilder b;
    b.tables();
    b.literals(300, 5);
    // Slot 12 distances (65..96) carry one high bit and the low-distance code.
    b.match(3, 65 + 16 + 5);  // explicit low 5
    b.match(3, 65 + 5, kLowRepeat16);
    for (int i = 0; i < 15; i++) b.match(3, 65 + 16 * (i & 1) + 5, kLowNone);
    b.shortMatch(3);           // short distances do not count
    b.match(3, 65 + 16 + 9);  // the 17th: a new explicit low value
    b.match(3, 65 + 9, kLowRepeat16);
    b.endEntry(true);
    ExpectDecodes(b);
}

TEST_F(LzStream, MatchesAcrossTheWindowEnd) {
    StreamBuilder b;
    b.tables();
    b.literals(300, 11);
    // Fill up to two bytes before the window end with long matches.
    const uint32_t target = LzDecoder::kWindowSize - 2;
    while (b.entrySize() + 258 + 300 <= target) b.match(258, 297);
    b.literals(target - b.entrySize(), 13);
    ASSERT_EQ(b.entrySize(), target);
    b.match(5, 1);        // destination crosses the end: 2 before, 3 after
    b.literals(3, 17);    // window positions 3..5
    b.match(8, 10);       // source starts 4 bytes before the end
    b.match(100, 1000);
    b.endEntry(true);
    ExpectDecodes(b);
}

TEST_F(LzStream, OutputStopsAtTheExpectedSize) {
    StreamBuilder b;
    b.tables();
    b.literals(1000, 19);
    b.match(258, 1000);
    b.endEntry(true);
    Bytes packed = b.finishEntry();
    Bytes want = b.expected();
    Bytes got = d.decode(packed, 600, false);
    ASSERT_EQ(got.size(), 600u);
    EXPECT_TRUE(std::equal(got.begin(), got.end(), want.begin()));
}

TEST_F(LzStream, BlockEndPatternsBetweenSolidEntries) {
    StreamBuilder b;
    b.tables();
    b.literals(50, 23);
    b.endEntry(true);  // 00: the next solid entry goes straight to symbols
    ExpectDecodes(b);

    b.startEntry();
    b.match(20, 50);
    b.literal('x');
    b.endEntry(false);  // 01: the next solid entry starts with tables
    ExpectDecodes(b, true);

    b.startEntry();
    b.tables(true, b.lengths());  // delta against the lengths in force: all zero steps
    b.match(30, 71);
    b.newTables();            // 1: new tables inside the entry
    b.recentMatch(0, 10);     // distances carry over a table change
    b.endEntry(true);
    ExpectDecodes(b, true);
}

TEST_F(LzStream, DeltaBitOnTheFirstTablesAddsToZero) {
    StreamBuilder b;
    b.tables(true, nullptr);
    b.literals(10, 29);
    b.match(12, 10);
    b.endEntry(true);
    ExpectDecodes(b);
}

TEST_F(LzStream, DamagedHeadersWriteNothing) {
    struct Case {
        const char* name;
        uint32_t version;
        bool repeatFirst;
    };
    const Case cases[] = {
        {"repeat code as the first length", 29, true},
        {"unknown version", 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BitWriter w;
        w.put(0, 2);
        for (int i = 0; i < 20; i++) w.put(5, 4);
        // Pre-code symbol 16 (code 16 in five bits) with a count, or a plain length.
        if (c.repeatFirst) {
            w.put(16, 5);
            w.put(7, 3);
        }
        for (int i = 0; i < 404; i++) w.put(9, 5);
        w.put(0, 9);
        w.put(0xFFFF, 16);
        w.finish();
        Bytes packed(w.data(), w.data() + w.size());
        MemoryDecoder fresh;
        EXPECT_TRUE(fresh.decode(packed, 100, false, nullptr, c.version).empty());
    }
}

TEST_F(LzStream, AnyInputEndsWithoutOverrun) {
    // Random and truncated streams: the decoder ends (CRC would catch the damage)
    // and writes at most the expected size.
    std::mt19937 rng(31);
    StreamBuilder b;
    b.tables();
    b.literals(3000, 37);
    b.match(200, 2999);
    b.endEntry(true);
    Bytes good = b.finishEntry();
    for (int round = 0; round < 300; round++) {
        Bytes packed;
        if (round % 3 == 0) {
            packed = RandomBytes(rng() % 70000, rng());
        } else {
            packed = good;
            packed.resize(rng() % good.size());
            for (int k = 0; k < 4 && !packed.empty(); k++) packed[rng() % packed.size()] ^= (uint8_t)(1 + rng() % 255);
        }
        uint64_t expected = rng() % 100000;
        Bytes out = d.decode(packed, expected, round % 5 == 4);
        ASSERT_LE(out.size(), expected);
    }
}

}  // namespace
