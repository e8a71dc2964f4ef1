// Encoder output read back by the decoder: every level, varied data, the window
// wrapping, solid runs.
#include <gtest/gtest.h>

#include "crypt/crc32.h"
#include "lz_test_support.h"

using namespace lztest;

namespace {

class LzRoundTrip : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }

    // Packs the entries and decodes them again with one decoder.
    void ExpectRoundTrip(int level, const std::vector<Bytes>& entries, bool solid, size_t pieceSize = 0) {
        std::vector<Bytes> packed = Pack(level, entries, solid, pieceSize);
        MemoryDecoder d;
        for (size_t i = 0; i < entries.size(); i++) {
            SCOPED_TRACE(testing::Message() << "level " << level << " entry " << i);
            uint32_t crc = 0;
            Bytes out = d.decode(packed[i], entries[i].size(), solid && i > 0, &crc);
            ASSERT_EQ(out.size(), entries[i].size());
            ASSERT_TRUE(out == entries[i]);
            EXPECT_EQ(crc, Crc32Update(0xFFFFFFFFu, entries[i].data(), entries[i].size()) ^ 0xFFFFFFFFu);
        }
    }
};

TEST_F(LzRoundTrip, VariedDataAtEveryLevel) {
    struct Case {
        const char* name;
        Bytes data;
    };
    Bytes runs;
    for (int i = 0; i < 40; i++) runs.insert(runs.end(), 1000 + i * 997, (uint8_t)(i * 37));
    Bytes mixed = TextBytes(300000, 1);
    Bytes bin = BinaryBytes(300000, 2);
    mixed.insert(mixed.end(), bin.begin(), bin.end());
    Bytes noise = RandomBytes(100000, 3);
    mixed.insert(mixed.end(), noise.begin(), noise.end());
    mixed.insert(mixed.end(), mixed.begin(), mixed.begin() + 50000);  // far repeat
    const Case cases[] = {
        {"empty", Bytes()},
        {"one byte", Bytes(1, 'x')},
        {"two bytes", Bytes{'a', 'b'}},
        {"text", TextBytes(200000, 4)},
        {"binary", BinaryBytes(200000, 5)},
        {"random", RandomBytes(150000, 6)},
        {"long runs", runs},
        {"zeros", Bytes(700000, 0)},
        {"mixed", mixed},
    };
    for (int level = 1; level <= 5; level++) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            ExpectRoundTrip(level, {c.data}, false);
        }
    }
}

TEST_F(LzRoundTrip, CompressesTextAndRunsButNotNoise) {
    Bytes text = TextBytes(400000, 7);
    Bytes noise = RandomBytes(200000, 8);
    std::vector<Bytes> packed = Pack(3, {text, noise, Bytes(500000, 'z')}, false);
    EXPECT_LT(packed[0].size(), text.size() / 3);
    // Noise costs at most a little more than itself.
    EXPECT_LT(packed[1].size(), noise.size() + noise.size() / 50);
    EXPECT_LT(packed[2].size(), 4000u);
}

TEST_F(LzRoundTrip, LargerThanTheWindow) {
    // 4 MiB of mixed data, then a repeat of its start: distances close to the
    // window size, and the decoder's window wraps. Fed in odd pieces.
    Bytes big = BinaryBytes(1500000, 9);
    Bytes t = TextBytes(1500000, 10);
    big.insert(big.end(), t.begin(), t.end());
    Bytes r = RandomBytes(LzDecoder::kWindowSize - big.size() - 1000, 11);
    big.insert(big.end(), r.begin(), r.end());
    big.insert(big.end(), big.begin(), big.begin() + 2000000);
    for (int level : {1, 4}) ExpectRoundTrip(level, {big}, false, 777777);
}

TEST_F(LzRoundTrip, SolidRunsCarryTheWindow) {
    std::vector<Bytes> entries;
    Bytes base = TextBytes(100000, 12);
    entries.push_back(base);
    entries.push_back(base);                    // all matches into the previous entry
    entries.push_back(Bytes());                 // empty entry inside a run
    entries.push_back(RandomBytes(5000, 13));   // different statistics: new tables
    entries.push_back(Bytes(3, 'q'));
    entries.push_back(BinaryBytes(60000, 14));
    for (int level = 1; level <= 5; level++) ExpectRoundTrip(level, entries, true);

    // The second copy costs far less than the first when solid.
    std::vector<Bytes> packed = Pack(3, {base, base}, true);
    EXPECT_LT(packed[1].size() * 20, packed[0].size());
}

TEST_F(LzRoundTrip, SolidEntriesEndingOnTheWindowEdge) {
    // Entries whose ends fall exactly on the window size, and one byte either side,
    // so the next entry starts at window position 0 (or just around it).
    for (int64_t delta : {-1, 0, 1}) {
        SCOPED_TRACE(delta);
        std::vector<Bytes> entries;
        entries.push_back(TextBytes(LzDecoder::kWindowSize + delta, 15));
        entries.push_back(TextBytes(300000, 16));
        entries.push_back(BinaryBytes(LzDecoder::kWindowSize - 300000, 17));
        entries.push_back(TextBytes(1000, 15));
        ExpectRoundTrip(1, entries, true);
    }
}

TEST_F(LzRoundTrip, NonSolidEntriesDoNotReachBack) {
    // The same encoder and decoder, entries not solid: each must stand alone.
    Bytes a = TextBytes(50000, 18);
    std::vector<Bytes> packed = Pack(4, {a, a}, false);
    EXPECT_EQ(packed[0], packed[1]);
    ExpectRoundTrip(4, {a, a, BinaryBytes(1000, 19)}, false);
}

}  // namespace

namespace {

TEST_F(LzRoundTrip, LongDistancesSharingLowBits) {
    // 48-byte pieces copied from 4096-byte steps back: every distance has the same
    // low four bits, so the encoder sends the low-distance repeat code.
    Bytes data = RandomBytes(1 << 20, 41);
    std::mt19937 rng(42);
    for (int j = 0; j < 4000; j++) {
        size_t from = (rng() % 256) * 4096;
        data.insert(data.end(), data.begin() + (long)from, data.begin() + (long)from + 48);
    }
    for (int level : {1, 3}) ExpectRoundTrip(level, {data}, false);
}

}  // namespace

namespace {

TEST_F(LzRoundTrip, SolidRunLongerThanTheEncoderBuffer) {
    // 13 MiB in a solid run: the encoder moves its buffer along (twice the window
    // and a little more at a time) while matches keep reaching back across it.
    std::vector<Bytes> entries;
    Bytes text = TextBytes(5u << 20, 43);
    entries.push_back(text);
    Bytes bin = BinaryBytes(5u << 20, 44);
    bin.insert(bin.begin() + 1000000, text.end() - 2000000, text.end() - 1000000);  // 3 MiB back
    entries.push_back(bin);
    entries.push_back(Bytes(text.end() - 3000000, text.end()));  // across both earlier entries
    ExpectRoundTrip(1, entries, true, 1 << 20);
}

// Numbered lines that differ only in their number: each line is a repeat of an
// earlier match plus a literal, so a parser that breaks those runs (for a far
// match into the entry before, or a path that only ties) costs much more.
Bytes NumberedLines(int file) {
    std::string text;
    for (int n = 1; n <= 2000; n++) text += "line " + std::to_string(file) + " " + std::to_string(n) + "\n";
    return Bytes(text.begin(), text.end());
}

TEST_F(LzRoundTrip, RepetitiveTextCostsNoMoreSolidOrAtAHigherLevel) {
    std::vector<Bytes> files = {NumberedLines(1), NumberedLines(2), NumberedLines(3)};
    // By level: file 2 alone, then files 2 and 3 in the solid run.
    std::vector<std::vector<size_t>> sizes;
    for (int level = 1; level <= 5; level++) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        ExpectRoundTrip(level, files, true);
        std::vector<Bytes> solid = Pack(level, files, true);
        size_t alone = Pack(level, {files[1]}, false)[0].size();
        for (size_t i = 1; i < files.size(); i++) EXPECT_LE(solid[i].size() * 100, alone * 101) << "file " << i + 1;
        sizes.push_back({alone, solid[1].size(), solid[2].size()});
        // A higher level is never more than 0.5 % larger than any lower one.
        for (int lower = 1; lower < level; lower++) {
            for (size_t k = 0; k < 3; k++) {
                EXPECT_LE(sizes[level - 1][k] * 1000, sizes[lower - 1][k] * 1005)
                    << (k == 0 ? "alone" : k == 1 ? "solid file 2" : "solid file 3") << " against level " << lower;
            }
        }
    }
}

// A non-solid entry's bytes depend on its data only, not on what the encoder packed
// before: kez packs entries on several threads and the archive must not change.
// After 8.5 MiB of zeros the next entry runs past the end of the encoder's buffer.
TEST_F(LzRoundTrip, EntryBytesDoNotDependOnTheEntryBefore) {
    Bytes before((8u << 20) | (1u << 19), 0);
    Bytes entry = TextBytes(600000, 12);
    Bytes bin = BinaryBytes(600000, 13);
    entry.insert(entry.end(), bin.begin(), bin.end());
    for (int level = 1; level <= 5; level++) {
        SCOPED_TRACE(testing::Message() << "level " << level);
        Bytes alone = Pack(level, {entry}, false)[0];
        EXPECT_TRUE(Pack(level, {before, entry}, false)[1] == alone);
    }
}

}  // namespace
