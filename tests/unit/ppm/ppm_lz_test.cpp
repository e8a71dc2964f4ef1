// PPM blocks decoded by the LZ decoder: whole PPM entries, solid runs, and entries
// that switch between LZ and PPM blocks.
#include <gtest/gtest.h>

#include "pack/lz_encoder.h"
#include "pack/ppm_encoder.h"
#include "pack/ppm_entry_encoder.h"
#include "ppm_test_support.h"
#include "support/test_ui.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

using namespace ppmtest;

namespace {

struct LzRun {
    UnpackIo io;
    LzDecoder decoder;
    LzRun() : decoder(io) { ResetTestState(); }

    Bytes decode(const Bytes& packed, size_t expectedSize, bool solid) {
        Bytes out(expectedSize + 1);
        io.setMemoryInput(packed.data(), packed.size());
        io.setMemoryOutput(out.data(), uint32_t(out.size()));
        io.unpackedWritten = 0;
        decoder.expectedSize = expectedSize;
        decoder.decodeFile(29, solid);
        out.resize(io.unpackedWritten);
        return out;
    }
};

// An LZ block of literals only: a table header giving symbols 0..256 nine-bit
// codes (so literal c is coded as the value c), the literals, and the block end:
// 256 then 1 (another block header follows) or 00 (end of the entry).
void WriteLiteralBlock(BitWriter& w, const Bytes& data, bool endOfEntry) {
    w.alignToByte();
    w.put(0, 2);  // LZ tables, not added to the previous lengths
    for (int i = 0; i < 20; ++i) w.put(i == 9 ? 1 : (i == 18 || i == 19) ? 2 : 0, 4);
    // Pre-codes: 9 -> 0, 18 -> 10, 19 -> 11.
    for (int i = 0; i < 257; ++i) w.put(0, 1);  // length 9
    w.put(3, 2);                                 // 138 zeros
    w.put(138 - 11, 7);
    w.put(2, 2);  // 9 zeros
    w.put(9 - 3, 3);
    for (uint8_t c : data) w.put(c, 9);
    w.put(256, 9);
    w.put(endOfEntry ? 0 : 1, endOfEntry ? 2 : 1);
    if (!endOfEntry) w.alignToByte();
}

TEST(PpmInLzDecoder, WholeEntry) {
    Bytes data = MakeVariedData(300000, 11);
    PpmEncoder enc;
    BitWriter w;
    enc.beginEntry(false);
    enc.beginBlock(w, true, 8, 16, PpmEncoder::chooseEscape(data.data(), data.size()));
    ASSERT_TRUE(enc.write(data.data(), data.size()));
    ASSERT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
    LzRun run;
    EXPECT_TRUE(run.decode(Finish(w), data.size(), false) == data);
}

// A solid run of PPM entries: each later entry opens with a header that keeps the
// model, and matches may reach into earlier entries.
TEST(PpmInLzDecoder, SolidEntries) {
    Bytes parts[3] = {MakeText(70000, 12), MakeVariedData(50000, 13), MakeText(70000, 12)};
    PpmEncoder enc;
    enc.matchThreshold = 40;
    LzRun run;
    for (int i = 0; i < 3; ++i) {
        BitWriter w;
        enc.beginEntry(i > 0);
        enc.beginBlock(w, i == 0, 6, 4, i == 0 ? 0x01 : -1);
        ASSERT_TRUE(enc.write(parts[i].data(), parts[i].size()));
        ASSERT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
        EXPECT_TRUE(run.decode(Finish(w), parts[i].size(), i > 0) == parts[i]) << i;
    }
}

// LZ, PPM (fresh model), LZ, PPM (same model, new escape) in one entry. The PPM
// parts repeat stretches of the LZ parts, so their matches count LZ-coded bytes.
TEST(PpmInLzDecoder, SwitchesInsideOneEntry) {
    Bytes a = MakeText(20000, 14);
    Bytes b = MakeVariedData(30000, 15);
    b.insert(b.end(), a.begin() + 1000, a.begin() + 5000);
    Bytes c = MakeText(5000, 16);
    Bytes d = MakeText(20000, 17);
    d.insert(d.end(), c.begin(), c.end());

    PpmEncoder enc;
    enc.matchThreshold = 40;
    BitWriter w;
    enc.beginEntry(false);
    WriteLiteralBlock(w, a, false);
    enc.addHistory(a.data(), a.size());
    enc.beginBlock(w, true, 16, 2, 0xEE);
    ASSERT_TRUE(enc.write(b.data(), b.size()));
    ASSERT_TRUE(enc.endBlock(PpmEncoder::kNewBlock));
    WriteLiteralBlock(w, c, false);
    enc.addHistory(c.data(), c.size());
    enc.beginBlock(w, false, 0, 0, 'e');
    ASSERT_TRUE(enc.write(d.data(), d.size()));
    ASSERT_TRUE(enc.endBlock(PpmEncoder::kNewBlock));
    WriteLiteralBlock(w, a, true);

    Bytes expected = a;
    for (const Bytes* part : {&b, &c, &d, &a}) expected.insert(expected.end(), part->begin(), part->end());
    LzRun run;
    Bytes out = run.decode(Finish(w), expected.size(), false);
    ASSERT_EQ(out.size(), expected.size());
    EXPECT_TRUE(out == expected);
}

// Escape code 1 and every unassigned code give the escape byte itself; code 2 ends
// the entry even when more data follows.
TEST(PpmInLzDecoder, EscapeCodes) {
    const uint8_t esc = 0x90;
    PpmEncoder enc;
    BitWriter w;
    enc.beginEntry(false);
    enc.beginBlock(w, true, 4, 1, esc);
    for (uint8_t code : {uint8_t(1), uint8_t(6), uint8_t(255)}) {
        ASSERT_TRUE(enc.putSymbol('x'));
        ASSERT_TRUE(enc.putSymbol(esc));
        ASSERT_TRUE(enc.putSymbol(code));
    }
    ASSERT_TRUE(enc.putRun(4));
    ASSERT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
    Bytes packed = Finish(w);
    packed.insert(packed.end(), 100, 0x55);  // never read as data
    Bytes expected = {'x', esc, 'x', esc, 'x', esc, esc, esc, esc, esc};
    LzRun run;
    EXPECT_TRUE(run.decode(packed, 100, false) == expected);
}

struct VectorSink : LzSink {
    Bytes data;
    void write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
};

// The LZ encoder hands over to PPM blocks and back inside an entry, and the next
// solid entry goes on from where the first ended.
TEST(PpmInLzDecoder, SwitchesWithTheLzEncoder) {
    Bytes lz1 = MakeVariedData(60000, 21), ppm1 = MakeText(50000, 22), lz2 = MakeVariedData(40000, 23);
    Bytes ppm2 = MakeText(30000, 24), lz3 = MakeVariedData(20000, 25);
    ppm2.insert(ppm2.end(), lz1.begin() + 100, lz1.begin() + 3000);  // a PPM match into LZ data
    lz3.insert(lz3.end(), ppm1.begin(), ppm1.begin() + 5000);        // an LZ match into PPM data

    LzEncoder lz(3);
    PpmEncoder ppm;
    ppm.matchThreshold = 40;
    struct Part {
        const Bytes* data;
        bool isPpm;
    };
    std::vector<Part> entries[2] = {
        {{&lz1, false}, {&ppm1, true}, {&lz2, false}, {&ppm2, true}, {&lz3, false}},
        {{&ppm2, true}, {&lz1, false}},  // solid: starts with a switch in the old tables
    };
    LzRun run;
    bool modelStarted = false;
    for (int e = 0; e < 2; ++e) {
        VectorSink sink;
        lz.beginEntry(e > 0, &sink);
        ppm.beginEntry(e > 0);
        Bytes expected;
        for (const Part& part : entries[e]) {
            const Bytes& d = *part.data;
            if (part.isPpm) {
                lz.endLzForPpm();
                ppm.beginBlock(lz.bits(), !modelStarted, 8, 8, 0xF1);
                modelStarted = true;
                ASSERT_TRUE(ppm.write(d.data(), d.size()));
                ASSERT_TRUE(ppm.endBlock(PpmEncoder::kNewBlock));
                lz.resumeAfterPpm(d.data(), d.size());
            } else {
                lz.write(d.data(), d.size());
                ppm.addHistory(d.data(), d.size());
            }
            expected.insert(expected.end(), d.begin(), d.end());
        }
        lz.endEntry();
        EXPECT_EQ(lz.packedSize(), sink.data.size());
        Bytes out = run.decode(sink.data, expected.size(), e > 0);
        ASSERT_EQ(out.size(), expected.size()) << e;
        EXPECT_TRUE(out == expected) << e;
    }
}

// The kez PPM method: a solid run of entries of any size, fed in pieces.
TEST(PpmInLzDecoder, EntryEncoderSolidRun) {
    std::vector<Bytes> entries = {MakeText(100000, 31), Bytes(), Bytes(1, 'x'), MakeVariedData(90000, 32),
                                  MakeText(100000, 31)};
    PpmEntryEncoder enc(PpmSettings{17, 3});  // order 17 is coded as 16
    LzRun run;
    std::vector<size_t> sizes;
    for (size_t i = 0; i < entries.size(); ++i) {
        VectorSink sink;
        enc.beginEntry(i > 0, &sink);
        const Bytes& d = entries[i];
        for (size_t at = 0; at < d.size(); at += 7777) enc.write(d.data() + at, std::min<size_t>(7777, d.size() - at));
        enc.endEntry();
        ASSERT_FALSE(enc.failed());
        EXPECT_EQ(enc.packedSize(), sink.data.size());
        sizes.push_back(sink.data.size());
        EXPECT_TRUE(run.decode(sink.data, d.size(), i > 0) == d) << i;
    }
    EXPECT_LT(sizes[4] * 3, sizes[0] * 2);  // the repeated entry is cheaper
}

TEST(PpmSettings, Ranges) {
    EXPECT_TRUE(PpmSettings::valid(2, 1));
    EXPECT_TRUE(PpmSettings::valid(64, 255));
    EXPECT_FALSE(PpmSettings::valid(1, 16));
    EXPECT_FALSE(PpmSettings::valid(65, 16));
    EXPECT_FALSE(PpmSettings::valid(6, 0));
    EXPECT_FALSE(PpmSettings::valid(6, 256));
    EXPECT_EQ((PpmSettings{20, 16}.effectiveOrder()), 19u);

    struct Case {
        const char* text;
        bool ok;
        uint32_t order, megabytes;
    } cases[] = {
        {"6", true, 6, PpmSettings::kDefaultMegabytes}, {"64:255", true, 64, 255}, {"2:1", true, 2, 1},
        {"1", false, 0, 0}, {"65", false, 0, 0}, {"8:0", false, 0, 0}, {"8:256", false, 0, 0},
        {"", false, 0, 0}, {"8:", false, 0, 0}, {":8", false, 0, 0}, {"8x", false, 0, 0},
        {"00008", false, 0, 0}, {"-6", false, 0, 0},
    };
    for (const Case& c : cases) {
        PpmSettings s{0, 0};
        EXPECT_EQ(ParsePpmSettings(c.text, s), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(s.order, c.order) << c.text;
            EXPECT_EQ(s.megabytes, c.megabytes) << c.text;
        }
    }
}

// A PPM header that cannot start (no model yet, or order 1) stops the entry before
// anything is written.
TEST(PpmInLzDecoder, FailedHeaderWritesNothing) {
    for (Bytes packed : {Bytes{0x85, 1, 2, 3, 4, 5, 6}, Bytes{0xA0, 0x00, 1, 2, 3, 4, 5}}) {
        packed.resize(64, 0);
        LzRun run;
        EXPECT_TRUE(run.decode(packed, 10, false).empty()) << int(packed[0]);
    }
}

}  // namespace
