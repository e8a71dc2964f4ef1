// The native x86 routine scans several bytes at a time; it must convert exactly the
// operands a byte-by-byte walk converts: opcodes at every position up to the last one
// allowed, opcodes inside a converted operand skipped, at word and tail boundaries.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "unpack/standard_filters.h"

namespace {

typedef std::vector<uint8_t> Bytes;

void ByteByByte(uint8_t* data, int32_t size, uint32_t fileOffset, bool jumpsToo) {
    for (int64_t pos = 0; pos < (int64_t)size - 4;) {
        uint8_t b = data[pos++];
        if (b != 0xE8 && !(jumpsToo && b == 0xE9))
            continue;
        uint8_t* p = data + pos;
        uint32_t addr = p[0] | (p[1] << 8) | (p[2] << 16) | ((uint32_t)p[3] << 24);
        uint32_t offset = (uint32_t)pos + fileOffset;
        if ((int32_t)addr < 0) {
            if ((int32_t)(addr + offset) >= 0)
                addr += 0x1000000;
        } else if (addr < 0x1000000) {
            addr -= offset;
        }
        for (int i = 0; i < 4; i++)
            p[i] = (uint8_t)(addr >> (8 * i));
        pos += 4;
    }
}

TEST(X86Scan, SameConversionsAsAByteByByteWalk) {
    // Dense opcodes and operand bytes that land in every branch of the conversion.
    const uint8_t alphabet[] = {0xE8, 0xE8, 0xE9, 0xE9, 0xEA, 0x00, 0xFF, 0x01, 0x80};
    const uint32_t offsets[] = {0, 3, 0xFFFFF0, 0x7FFFFFFE, 0xFFFFFFF8u};
    std::mt19937 rng(11);
    for (int32_t size : {0, 1, 4, 5, 8, 11, 12, 13, 16, 17, 20, 21, 24, 33, 67, 68, 69, 72, 75, 131, 132, 200, 4099}) {
        for (uint32_t offset : offsets) {
            for (bool jumpsToo : {false, true}) {
                SCOPED_TRACE(testing::Message() << "size " << size << " offset " << offset << " jumps " << jumpsToo);
                for (int round = 0; round < 40; round++) {
                    Bytes in((size_t)size + 1);
                    for (uint8_t& b : in)
                        b = alphabet[rng() % sizeof(alphabet)];
                    Bytes expect = in, got = in;
                    ByteByByte(expect.data(), size, offset, jumpsToo);
                    X86Decode(got.data(), size, offset, jumpsToo);
                    ASSERT_EQ(got, expect) << "round " << round;
                }
            }
        }
    }
}

}  // namespace
