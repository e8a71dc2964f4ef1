#include <gtest/gtest.h>

#include "ppm_test_support.h"
#include "support/test_ui.h"

using namespace ppmtest;

namespace {

class PpmBlockHeader : public ::testing::Test {
protected:
    void SetUp() override { ResetTestState(); }
};

struct HeaderResult {
    bool ok;
    uint32_t order;
    uint32_t memory;
    int32_t escape;
    size_t consumed;
};

HeaderResult ReadHeader(PpmdDecoder& dec, Bytes bytes) {
    bytes.insert(bytes.end(), 8, 0);
    MemoryInput in{bytes.data(), bytes.size(), 0};
    int32_t escape = 2;
    bool ok = dec.readBlockHeader(in.input(), escape);
    return HeaderResult{ok, dec.model().maxOrder, dec.model().memory.size(), escape, in.pos};
}

TEST_F(PpmBlockHeader, FlagsOrderAndMemory) {
    struct Case {
        Bytes header;
        bool ok;
        uint32_t order;
        uint32_t megabytes;
        int32_t escape;
        size_t consumed;  // header bytes plus the coder's four
    } cases[] = {
        {{0xA5, 0x00}, true, 6, 1, 2, 6},          // fresh order-6 model, 1 MB
        {{0xAF, 0x07}, true, 16, 8, 2, 6},         // field 15
        {{0xB0, 0x0F}, true, 19, 16, 2, 6},        // field 16
        {{0xBF, 0xFF}, true, 64, 256, 2, 6},       // field 31, the largest area
        {{0xE5, 0x01, 0x99}, true, 6, 2, 0x99, 7}, // with a new escape byte
    };
    for (const Case& c : cases) {
        PpmdDecoder dec;
        HeaderResult r = ReadHeader(dec, c.header);
        EXPECT_EQ(r.ok, c.ok) << int(c.header[0]);
        EXPECT_EQ(r.order, c.order) << int(c.header[0]);
        EXPECT_EQ(r.memory, c.megabytes << 20) << int(c.header[0]);
        EXPECT_EQ(r.escape, c.escape) << int(c.header[0]);
        EXPECT_EQ(r.consumed, c.consumed) << int(c.header[0]);
    }
}

// Order field 0 means order 1: the model's memory is released and the block fails.
TEST_F(PpmBlockHeader, OrderOneReleasesTheModel) {
    PpmdDecoder dec;
    ASSERT_TRUE(ReadHeader(dec, {0xA5, 0x00}).ok);
    HeaderResult r = ReadHeader(dec, {0xA0, 0x00});
    EXPECT_FALSE(r.ok);
    EXPECT_FALSE(dec.model().memory.reserved());
    EXPECT_FALSE(dec.model().exists());
    // Nothing to continue afterwards either.
    EXPECT_FALSE(ReadHeader(dec, {0x85}).ok);
}

TEST_F(PpmBlockHeader, WithoutAModel) {
    PpmdDecoder dec;
    HeaderResult r = ReadHeader(dec, {0xC5, 0x33});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.consumed, 1u);  // stops after the flags
}

// A header without 0x20 keeps the model and its memory; only the coder restarts.
TEST_F(PpmBlockHeader, ContinuingKeepsTheModel) {
    PpmdDecoder dec;
    ASSERT_TRUE(ReadHeader(dec, {0xA5, 0x02}).ok);
    uint8_t* area = dec.model().memory.base();
    uint32_t context = dec.model().currentContext;
    HeaderResult r = ReadHeader(dec, {0xC0, 0x44});
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.order, 6u);
    EXPECT_EQ(r.escape, 0x44);
    EXPECT_EQ(r.consumed, 6u);
    EXPECT_EQ(dec.model().memory.base(), area);
    EXPECT_EQ(dec.model().currentContext, context);
}

// Garbage after a valid header never makes the decoder read or write outside its
// area; it either decodes something or reports an error.
TEST(PpmDecoder, SurvivesGarbage) {
    uint32_t s = 12345;
    for (int round = 0; round < 40; ++round) {
        Bytes bytes = {uint8_t(0xA0 | (round % 31 + 1)), 0x00};
        for (int i = 0; i < 20000; ++i) {
            s = s * 1103515245 + 12345;
            bytes.push_back(uint8_t(s >> 16));
        }
        PpmdDecoder dec;
        MemoryInput in{bytes.data(), bytes.size(), 0};
        int32_t escape = 2;
        ASSERT_TRUE(dec.readBlockHeader(in.input(), escape));
        for (int i = 0; i < 100000 && dec.decodeChar() >= 0; ++i) {
        }
    }
}

}  // namespace
