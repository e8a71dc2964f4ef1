#include <gtest/gtest.h>

#include "crypt/crc32.h"
#include "pack/ppm_encoder.h"
#include "ppm_test_support.h"

using namespace ppmtest;

namespace {

Bytes EncodeOneBlock(const Bytes& data, uint32_t order, uint32_t megabytes, PpmEncoder* reuse = nullptr,
                     uint32_t* restarts = nullptr) {
    PpmEncoder local;
    PpmEncoder& enc = reuse ? *reuse : local;
    BitWriter w;
    enc.beginEntry(false);
    enc.beginBlock(w, true, order, megabytes, PpmEncoder::chooseEscape(data.data(), data.size()));
    EXPECT_TRUE(enc.write(data.data(), data.size()));
    EXPECT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
    if (restarts) *restarts = enc.model().restarts;
    return Finish(w);
}

Bytes Decode(const Bytes& packed, uint32_t* restarts = nullptr, size_t* consumed = nullptr) {
    PpmdDecoder dec;
    MemoryInput in{packed.data(), packed.size(), 0};
    int32_t escape = 2;
    Bytes out;
    EXPECT_TRUE(DecodePpmBlocks(dec, in, escape, out));
    if (restarts) *restarts = dec.model().restarts;
    if (consumed) *consumed = in.pos;
    return out;
}

TEST(PpmRoundTrip, OrdersOverVariedData) {
    Bytes data = MakeVariedData(200000, 1);
    for (uint32_t order : {2u, 6u, 16u, 64u}) {
        uint32_t encRestarts = 0, decRestarts = 0;
        size_t consumed = 0;
        Bytes packed = EncodeOneBlock(data, order, 16, nullptr, &encRestarts);
        Bytes back = Decode(packed, &decRestarts, &consumed);
        EXPECT_TRUE(back == data) << "order " << order;
        EXPECT_EQ(consumed, packed.size()) << "order " << order;  // nothing read past the end
        EXPECT_EQ(decRestarts, encRestarts);
        EXPECT_LT(packed.size(), data.size() / 2) << "order " << order;
    }
}

// One megabyte is far too little for a few hundred KB at order 64: the model
// restarts several times, the same way on both sides.
TEST(PpmRoundTrip, RestartsWhenMemoryRunsOut) {
    Bytes data = MakeVariedData(400000, 2);
    for (uint32_t order : {6u, 64u}) {
        uint32_t encRestarts = 0, decRestarts = 0;
        Bytes packed = EncodeOneBlock(data, order, 1, nullptr, &encRestarts);
        EXPECT_TRUE(Decode(packed, &decRestarts) == data) << order;
        EXPECT_GT(encRestarts, 1u) << order;
        EXPECT_EQ(decRestarts, encRestarts) << order;
    }
}

TEST(PpmRoundTrip, EdgeInputs) {
    Bytes cases[] = {
        Bytes(),                 // empty entry: only the end code
        Bytes(1, 'A'),
        Bytes(100000, 0),        // one long run
        Bytes(5000, 2),          // nothing but the default escape byte
    };
    Bytes all;
    for (int i = 0; i < 256; ++i) all.push_back(uint8_t(i));
    for (const Bytes& data : cases) {
        PpmEncoder enc;
        BitWriter w;
        enc.beginEntry(false);
        enc.beginBlock(w, true, 6, 1, -1);  // keep escape 2 even when it is frequent
        ASSERT_TRUE(enc.write(data.data(), data.size()));
        ASSERT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
        EXPECT_TRUE(Decode(Finish(w)) == data) << data.size();
    }
}

// Escape codes 4 and 5 copy from the window; forced on with low thresholds.
TEST(PpmRoundTrip, MatchesAndRuns) {
    Bytes data = MakeVariedData(150000, 3);
    PpmEncoder enc;
    enc.matchThreshold = 32;
    enc.runThreshold = 4;
    BitWriter w;
    enc.beginEntry(false);
    enc.beginBlock(w, true, 8, 4, 0x11);
    ASSERT_TRUE(enc.write(data.data(), data.size()));
    ASSERT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
    EXPECT_TRUE(Decode(Finish(w)) == data);
}

// Several blocks in one stream: new escape bytes, models continued or replaced.
TEST(PpmRoundTrip, BlocksWithNewEscapesAndModels) {
    Bytes a = MakeText(30000, 4), b = MakeVariedData(30000, 5), c = MakeText(30000, 6);
    struct Step {
        const Bytes* data;
        bool fresh;
        uint32_t order;
        int escape;
    } steps[] = {
        {&a, true, 6, 'e'},    // an escape byte that is frequent in the text
        {&b, false, 0, 0x00},  // model goes on, new escape
        {&c, false, 0, -1},    // model and escape go on
        {&a, true, 64, 0xFE},  // a fresh model of another order
    };
    PpmEncoder enc;
    BitWriter w;
    Bytes expected;
    enc.beginEntry(false);
    for (size_t i = 0; i < sizeof(steps) / sizeof(steps[0]); ++i) {
        const Step& s = steps[i];
        if (i > 0) ASSERT_TRUE(enc.endBlock(PpmEncoder::kNewBlock));
        enc.beginBlock(w, s.fresh, s.order, 2, s.escape);
        ASSERT_TRUE(enc.write(s.data->data(), s.data->size()));
        expected.insert(expected.end(), s.data->begin(), s.data->end());
    }
    ASSERT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
    EXPECT_TRUE(Decode(Finish(w)) == expected);
}

// Solid entries: the model, the escape byte and the window carry over; each entry
// starts with a header that keeps the model.
TEST(PpmRoundTrip, ModelCarriesOverSolidEntries) {
    Bytes parts[3] = {MakeText(40000, 7), MakeText(40000, 7), MakeVariedData(40000, 8)};
    PpmEncoder enc;
    enc.matchThreshold = 32;
    std::vector<Bytes> packed;
    for (int i = 0; i < 3; ++i) {
        BitWriter w;
        enc.beginEntry(i > 0);
        enc.beginBlock(w, i == 0, 16, 8, i == 0 ? 0xB7 : -1);
        ASSERT_TRUE(enc.write(parts[i].data(), parts[i].size()));
        ASSERT_TRUE(enc.endBlock(PpmEncoder::kEndOfEntry));
        packed.push_back(Finish(w));
    }
    // The second entry repeats the first: with the model and window kept it is tiny.
    EXPECT_LT(packed[1].size() * 5, packed[0].size());

    PpmdDecoder dec;
    int32_t escape = 2;
    Bytes window;
    for (int i = 0; i < 3; ++i) {
        MemoryInput in{packed[i].data(), packed[i].size(), 0};
        size_t before = window.size();
        ASSERT_TRUE(DecodePpmBlocks(dec, in, escape, window)) << i;
        EXPECT_TRUE(Bytes(window.begin() + before, window.end()) == parts[i]) << i;
    }
}

// The first symbol of a fresh model comes from the root context: 256 symbols of
// frequency 1 and a total of 257. Code 0x41414141 / (0xFFFFFFFF / 257) = 65.
TEST(PpmDecoder, FirstSymbolFromTheRootContext) {
    const uint8_t stream[] = {0xA5, 0x00, 0x41, 0x41, 0x41, 0x41, 0, 0, 0, 0};
    PpmdDecoder dec;
    MemoryInput in{stream, sizeof(stream), 0};
    int32_t escape = 2;
    ASSERT_TRUE(dec.readBlockHeader(in.input(), escape));
    PpmContext* root = dec.model().context(dec.model().currentContext);
    EXPECT_EQ(root->symbolCount, 256);
    EXPECT_EQ(root->totalFrequency, 257);
    EXPECT_EQ(dec.decodeChar(), 'A');
}

TEST(PpmEncoder, OrdersTheHeaderCanExpress) {
    struct Case {
        uint32_t requested, order, field;
    } cases[] = {{0, 2, 1}, {2, 2, 1}, {6, 6, 5}, {16, 16, 15}, {17, 16, 15},
                 {19, 19, 16}, {21, 19, 16}, {22, 22, 17}, {64, 64, 31}, {200, 64, 31}};
    for (const Case& c : cases) {
        uint32_t order = PpmEncoder::expressibleOrder(c.requested);
        EXPECT_EQ(order, c.order) << c.requested;
        EXPECT_EQ(PpmEncoder::orderField(order), c.field) << c.requested;
        EXPECT_EQ(PpmOrderOfField(c.field), c.order) << c.requested;
    }
}

TEST(PpmEncoder, ChoosesTheRarestEscape) {
    Bytes data;
    for (int i = 0; i < 256; ++i) data.insert(data.end(), 3, uint8_t(i));
    data.push_back(7);
    data.erase(data.begin() + 3 * 200);  // byte 200 appears twice
    EXPECT_EQ(PpmEncoder::chooseEscape(data.data(), data.size()), 200);
    EXPECT_EQ(PpmEncoder::chooseEscape(nullptr, 0), 0);
}

}  // namespace

// The packed bytes are pinned: 32- and 64-bit builds must produce (and so read)
// exactly the same stream, restarts included, and a change to any rule of the
// model shows here first.
TEST(PpmRoundTrip, StreamIsTheSameInEveryBuild) {
    Bytes data = MakeVariedData(300000, 9);
    struct Case {
        uint32_t order;
        size_t size;
        uint32_t crc;
    } cases[] = {{2, 108154, 0xE6267D44u}, {64, 107670, 0x7A1FB15Eu}};
    for (const Case& c : cases) {
        uint32_t restarts = 0;
        PpmEncoder enc;  // the thresholds are encoder choices: pin them too
        enc.matchThreshold = 128;
        enc.runThreshold = 64;
        Bytes packed = EncodeOneBlock(data, c.order, 1, &enc, &restarts);
        uint32_t crc = Crc32Update(0xFFFFFFFFu, packed.data(), packed.size()) ^ 0xFFFFFFFFu;
        EXPECT_EQ(packed.size(), c.size) << c.order;
        EXPECT_EQ(crc, c.crc) << c.order;
        EXPECT_GT(restarts, 0u) << c.order;
    }
}
