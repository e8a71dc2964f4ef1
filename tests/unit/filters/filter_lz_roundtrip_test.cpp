// Filters through the LZ coder: the writer's filter stage in front of the encoder,
// the decoder's filter queue behind it. Every kind of data the stage filters comes
// back unchanged, in solid runs too, and filtering pays where it should.
#include <gtest/gtest.h>

#include <math.h>
#include <string.h>

#include <random>
#include <vector>

#include "crypt/crc32.h"
#include "pack/filter_stage.h"
#include "pack/lz_encoder.h"
#include "support/test_ui.h"
#include "unpack/lz_decoder.h"
#include "unpack/unpack_io.h"

#include "filter_samples.h"

namespace {

// Collects every byte the encoder hands out for one entry, in order.
struct VectorSink : LzSink {
    Bytes data;
    void write(const uint8_t* p, size_t n) override { data.insert(data.end(), p, p + n); }
};

// One coded byte string per input entry, plus the filtered-block counts summed over all entries.
struct Packed {
    std::vector<Bytes> entries;
    uint64_t filteredBlocks = 0;
};

// Feeds each entry to either the filter stage or the bare encoder in pieces of `piece` bytes. Each
// entry gets a fresh sink, so the coded bytes of every entry stay separate. The encoder and stage
// live across entries, which is what lets solid entries build on earlier ones.
Packed Pack(const std::vector<Bytes>& entries, bool solid, bool filters, size_t piece = 65536,
            bool caseText = true) {
    LzEncoder encoder(3);
    FilterStage stage(&encoder);
    stage.setCaseText(caseText);
    Packed p;
    for (size_t i = 0; i < entries.size(); i++) {
        VectorSink sink;
        // The first entry is never solid, since nothing was coded before it.
        bool s = solid && i > 0;
        if (filters)
            stage.beginEntry(s, &sink);
        else
            encoder.beginEntry(s, &sink);
        const Bytes& e = entries[i];
        for (size_t at = 0; at < e.size(); at += piece) {
            // The last piece may be short. For example, 700000 bytes in 65536-byte pieces gives
            // ten full pieces and one of 44640.
            size_t n = std::min(piece, e.size() - at);
            if (filters)
                stage.write(e.data() + at, n);
            else
                encoder.write(e.data() + at, n);
        }
        if (filters) {
            stage.endEntry();
            // Read after endEntry, so the count covers the whole entry.
            p.filteredBlocks += stage.filteredBlocks();
        } else {
            encoder.endEntry();
        }
        p.entries.push_back(sink.data);
    }
    return p;
}

// One decoder kept across decode calls, so a solid entry is decoded on top of the state the
// earlier entries left.
struct MemoryDecoder {
    UnpackIo io;
    LzDecoder decoder;
    MemoryDecoder() : decoder(io) {}
    Bytes decode(const Bytes& packed, uint64_t size, bool solid) {
        // One spare byte over the expected size, so one byte too many is kept in `out` and fails
        // the size check instead of passing unseen.
        Bytes out(size + 1);
        io.setMemoryInput(packed.data(), packed.size());
        io.setMemoryOutput(out.data(), (uint32_t)out.size());
        io.unpackedWritten = 0;
        // The running CRC starts at all ones and is inverted at the end before being compared with
        // Crc32Of over the bytes actually written.
        io.unpackedCrc = 0xFFFFFFFFu;
        decoder.expectedSize = size;
        decoder.decodeFile(29, solid);
        out.resize(io.unpackedWritten);
        EXPECT_EQ(io.unpackedCrc ^ 0xFFFFFFFFu, Crc32Of(out.data(), out.size()));
        return out;
    }
};

// A 44-byte RIFF header for 16-bit PCM, then frames of `channels` samples. Each channel is a sine
// at its own rate plus noise from 0 to 63. Seeding with `frames` makes every call with the same
// size give the same bytes. For example, Wave(2, 120000) has a block align of 4 and 480000 data
// bytes.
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
    std::mt19937 rng(frames);
    for (uint32_t f = 0; f < frames; f++)
        for (uint32_t c = 0; c < channels; c++)
            Put16(b, (uint32_t)(int32_t)(9000 * sin(f * 0.013 * (c + 1)) + (int32_t)(rng() % 64)) & 0xFFFF);
    return b;
}

// A 54-byte bitmap header for 24-bit pixels, then rows padded with zeros to a multiple of four
// bytes. Width 300 gives 900-byte rows and no padding. Width 301 gives 903 bytes, a 904-byte
// stride and one zero per row, which is the "padded image" case.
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
    for (int i = 0; i < 6; i++)
        Put32(b, 0);
    std::mt19937 rng(width);
    for (uint32_t y = 0; y < height; y++) {
        for (uint32_t x = 0; x < width; x++) {
            b.push_back((uint8_t)(x + y + rng() % 4));
            b.push_back((uint8_t)(x * 2 - y + rng() % 4));
            b.push_back((uint8_t)(100 + y / 2 + rng() % 4));
        }
        b.resize(b.size() + stride - width * 3, 0);
    }
    return b;
}

class FilterLzRoundTrip : public ::testing::Test {
protected:
    // Resets shared test state before each test, so results do not depend on test order.
    void SetUp() override { ResetTestState(); }
};

TEST_F(FilterLzRoundTrip, EveryFilteredKindComesBack) {
    struct Case {
        const char* name;
        Bytes data;
    };
    const Case cases[] = {
        {"machine code", MachineCode(700000, 1)},
        {"sound", Wave(2, 120000)},
        {"image", Bitmap(300, 400)},
        {"padded image", Bitmap(301, 100)},
        {"prose", Prose(500000)},
        {"byte channels", Channels(400000)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Packed p = Pack({c.data}, false, true);
        // Each kind must actually be filtered, or the round trip would only test the plain coder.
        EXPECT_GT(p.filteredBlocks, 0u);
        MemoryDecoder d;
        Bytes back = d.decode(p.entries[0], c.data.size(), false);
        ASSERT_EQ(back.size(), c.data.size());
        EXPECT_TRUE(back == c.data);
    }
}

TEST_F(FilterLzRoundTrip, SolidRunKeepsDefinitionsAcrossEntries) {
    std::vector<Bytes> entries = {MachineCode(300000, 2), Prose(5000), MachineCode(200000, 3),
                                  Wave(1, 50000), MachineCode(100000, 4), Bytes(3000, 'x')};
    // Pieces of 12345 bytes split the input at points unrelated to where entries or blocks begin.
    Packed p = Pack(entries, true, true, 12345);
    MemoryDecoder d;
    for (size_t i = 0; i < entries.size(); i++) {
        SCOPED_TRACE(i);
        // Solid from the second entry on, matching how Pack coded the run.
        Bytes back = d.decode(p.entries[i], entries[i].size(), i > 0);
        EXPECT_TRUE(back == entries[i]);
    }
}

TEST_F(FilterLzRoundTrip, LargerThanOneSegmentAndTheWindow) {
    // The input is 300000 bytes longer than one segment of the filter stage.
    Bytes big = MachineCode(FilterStage::kSegment + 300000, 5);
    Packed p = Pack({big}, false, true, 1 << 20);
    MemoryDecoder d;
    EXPECT_TRUE(d.decode(p.entries[0], big.size(), false) == big);
}

TEST_F(FilterLzRoundTrip, FilteringMakesCodeAndSoundSmaller) {
    const Bytes inputs[] = {MachineCode(600000, 6), Wave(2, 150000), Bitmap(400, 300)};
    for (const Bytes& data : inputs) {
        // The same data without filters is the baseline that the filtered size must beat.
        size_t plain = Pack({data}, false, false).entries[0].size();
        size_t filtered = Pack({data}, false, true).entries[0].size();
        EXPECT_LT(filtered, plain) << data.size();
    }
}

}  // namespace
