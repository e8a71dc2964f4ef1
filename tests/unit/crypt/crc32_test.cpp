#include "crypt/crc32.h"

#include <gtest/gtest.h>

#include <string.h>

#include <vector>

namespace {

uint32_t BitwiseCrc(const uint8_t* p, size_t n) {
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < n; i++) {
    c ^= p[i];
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
  }
  return c ^ 0xFFFFFFFFu;
}

// Forces the unbuilt state: entry 1 zero means "not built yet".
TEST(Crc32, UpdateBuildsTheTableOnFirstUse) {
  g_crcTable[1] = 0;
  EXPECT_EQ(0xCBF43926u, Crc32Of("123456789", 9));
  EXPECT_NE(0u, g_crcTable[1]);
}

TEST(Crc32, KnownValues) {
  BuildCrcTable();
  struct Case {
    const char* text;
    uint32_t crc;
  } cases[] = {
      {"", 0x00000000u},
      {"a", 0xE8B7BE43u},
      {"123456789", 0xCBF43926u},
      {"The quick brown fox jumps over the lazy dog", 0x414FA339u},
  };
  for (const Case& c : cases) EXPECT_EQ(c.crc, Crc32Of(c.text, strlen(c.text))) << c.text;
}

TEST(Crc32, ZeroLengthKeepsTheRunningValue) {
  EXPECT_EQ(0x12345678u, Crc32Update(0x12345678u, "x", 0));
  EXPECT_EQ(0x12345678u, Crc32Update(0x12345678u, nullptr, 0));
}

// Any split and any start alignment must give the bitwise result; this covers the
// aligned 8-byte loop, the unaligned head and the short tail.
TEST(Crc32, PiecewiseAndMisalignedMatchBitwise) {
  std::vector<uint8_t> buf(300);
  for (size_t i = 0; i < buf.size(); i++) buf[i] = (uint8_t)(i * 131 + 7);
  for (size_t offset = 0; offset < 8; offset++) {
    const uint8_t* data = buf.data() + offset;
    size_t n = buf.size() - 16;
    uint32_t expected = BitwiseCrc(data, n);
    ASSERT_EQ(expected, Crc32Of(data, n)) << "offset " << offset;
    for (size_t split = 0; split <= 40; split++) {
      uint32_t c = Crc32Update(0xFFFFFFFFu, data, split);
      c = Crc32Update(c, data + split, n - split);
      EXPECT_EQ(expected, c ^ 0xFFFFFFFFu) << "offset " << offset << " split " << split;
    }
  }
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = 0; i < buf.size(); i++) c = Crc32Update(c, &buf[i], 1);
  EXPECT_EQ(BitwiseCrc(buf.data(), buf.size()), c ^ 0xFFFFFFFFu);
}

// Long runs take the carry-less multiplication path where the processor has it:
// every length around its 64-byte entry and 16-byte steps, at every alignment, and
// a run long enough for many four-lane folds.
TEST(Crc32, LongRunsMatchBitwise) {
  std::vector<uint8_t> buf(70000);
  for (size_t i = 0; i < buf.size(); i++) buf[i] = (uint8_t)((i * 2654435761u) >> 13);
  for (size_t offset = 0; offset < 16; offset++) {
    for (size_t n = 48; n <= 200; n++) {
      ASSERT_EQ(BitwiseCrc(buf.data() + offset, n), Crc32Of(buf.data() + offset, n))
          << "offset " << offset << " length " << n;
    }
  }
  ASSERT_EQ(BitwiseCrc(buf.data() + 3, buf.size() - 3), Crc32Of(buf.data() + 3, buf.size() - 3));
  uint32_t c = Crc32Update(0xFFFFFFFFu, buf.data(), 1000);
  c = Crc32Update(c, buf.data() + 1000, buf.size() - 1000);
  EXPECT_EQ(BitwiseCrc(buf.data(), buf.size()), c ^ 0xFFFFFFFFu);
}

}  // namespace
