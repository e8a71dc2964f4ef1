/*
 * Checks the SHA-1 routines. Sha1Init, repeated Sha1Update calls and Sha1Final must give the
 * expected digests for any split of the input and for both settings of the preserve flag. With
 * preserve false, an update may overwrite the caller's bytes. The tests pin down exactly which
 * 64-byte stretches change and to what, since key derivation hashes those rewritten bytes again.
 * Sha1UpdateConst serves read-only data, and the last tests check that a copied context finishes
 * on its own and that Sha1Final zeroes the context.
 */
#include "crypt/sha1.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Sha1DigestBytes turns the five state words into 20 digest bytes, which are then printed as
// lowercase hex.
std::string Hex(const uint32_t words[5]) {
  uint8_t bytes[20];
  Sha1DigestBytes(words, bytes);
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

// Takes data by value because preserve false may rewrite it, so the caller's vector stays intact.
std::string Digest(std::vector<uint8_t> data, bool preserve, size_t piece) {
  Sha1Context ctx;
  Sha1Init(&ctx);
  for (size_t at = 0; at < data.size(); at += piece) {
    // The last piece may be shorter: 1000000 bytes in pieces of 63 ends with 1000000 - 63 * 15873
    // = 1 byte.
    size_t n = data.size() - at < piece ? data.size() - at : piece;
    Sha1Update(&ctx, data.data() + at, (uint32_t)n, preserve);
  }
  uint32_t words[5];
  Sha1Final(&ctx, words, preserve);
  return Hex(words);
}

std::vector<uint8_t> Bytes(const char* text) {
  return std::vector<uint8_t>(text, text + strlen(text));
}

TEST(Sha1, PublishedVectorsInBothModesAndAnySplit) {
  struct Case {
    std::vector<uint8_t> data;
    const char* digest;
  } cases[] = {
      {Bytes(""), "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
      {Bytes("abc"), "a9993e364706816aba3e25717850c26c9cd0d89d"},
      {Bytes("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
       "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
      {std::vector<uint8_t>(1000000, 'a'), "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
  };
  for (const Case& c : cases) {
    for (bool preserve : {true, false}) {
      // Piece sizes 63 and 64 sit on either side of a block boundary, and 1000000 feeds a whole
      // input at once.
      for (size_t piece : {(size_t)1, (size_t)63, (size_t)64, (size_t)1000, (size_t)1000000}) {
        EXPECT_EQ(c.digest, Digest(c.data, preserve, piece))
            << c.data.size() << " bytes, preserve " << preserve << ", pieces of " << piece;
      }
    }
  }
}

// Rewritten stretches hold the last 16 schedule words, each little-endian at t mod 16;
// later key-derivation rounds hash these bytes, so their exact value matters.
std::vector<uint8_t> ExpectedRewrite(const uint8_t* block) {
  uint32_t w[80];
  // Loads the 16 block words big-endian, as the SHA-1 schedule reads them.
  for (int t = 0; t < 16; t++)
    w[t] = ((uint32_t)block[4 * t] << 24) | ((uint32_t)block[4 * t + 1] << 16) |
           ((uint32_t)block[4 * t + 2] << 8) | block[4 * t + 3];
  for (int t = 16; t < 80; t++) {
    uint32_t x = w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16];
    // Each later word is the XOR of four earlier ones rotated left by one bit.
    w[t] = (x << 1) | (x >> 31);
  }
  std::vector<uint8_t> out(64);
  // Words 64 to 79 land at slots 0 to 15 (64 mod 16 = 0, 79 mod 16 = 15), each stored low byte
  // first.
  for (int t = 64; t < 80; t++)
    for (int k = 0; k < 4; k++) out[4 * (t % 16) + k] = (uint8_t)(w[t] >> (8 * k));
  return out;
}

// Which caller bytes an update may rewrite: only 64-byte stretches that a transform
// takes straight from the caller's data, never bytes that go through the buffer.
TEST(Sha1, OnlyDirectlyTransformedStretchesAreRewritten) {
  struct Case {
    uint32_t waiting;   // bytes already in the context buffer
    uint32_t size;      // update length
    int rewriteFrom;    // first rewritten byte, -1 for none
    int rewriteBlocks;
  } cases[] = {
      {0, 63, -1, 0},   // stays in the buffer
      {0, 64, -1, 0},   // fills the buffer exactly: the buffer is transformed
      {0, 127, -1, 0},  // 63 left over after filling the buffer
      {0, 128, 64, 1},
      {0, 200, 64, 2},
      {10, 117, -1, 0},
      {10, 118, 54, 1},
      {63, 65, 1, 1},
      {63, 64, -1, 0},
  };
  // With 10 bytes waiting and size 118, 54 bytes complete the buffer and bytes 54 to 117 are
  // transformed straight from data, so one block from 54 is rewritten. Size 117 leaves only 63 and
  // nothing is rewritten. With 63 waiting and size 65, the block from offset 1 is rewritten.
  for (const Case& c : cases) {
    for (bool preserve : {true, false}) {
      Sha1Context ctx;
      Sha1Init(&ctx);
      std::vector<uint8_t> head(c.waiting, 'h');
      // Preloads the context buffer so the update starts part-way through a block.
      if (c.waiting > 0) Sha1Update(&ctx, head.data(), c.waiting, preserve);
      std::vector<uint8_t> data(c.size);
      for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 37 + 11);
      // Starts as the untouched data; only preserve false replaces the expected stretches.
      std::vector<uint8_t> expected = data;
      if (!preserve) {
        for (int b = 0; b < c.rewriteBlocks; b++) {
          std::vector<uint8_t> r = ExpectedRewrite(data.data() + c.rewriteFrom + 64 * b);
          memcpy(expected.data() + c.rewriteFrom + 64 * b, r.data(), 64);
        }
      }
      // Keeps the original bytes, since data may be rewritten by the update under test.
      std::vector<uint8_t> reference = data;
      Sha1Update(&ctx, data.data(), c.size, preserve);
      EXPECT_EQ(expected, data) << "waiting " << c.waiting << ", size " << c.size
                                << ", preserve " << preserve;

      // The digest is that of the original bytes either way.
      uint32_t words[5];
      Sha1Final(&ctx, words, preserve);
      Sha1Context plain;
      Sha1Init(&plain);
      // Sha1UpdateConst over the original bytes gives the digest the rewriting path must still
      // reach.
      Sha1UpdateConst(&plain, head.data(), c.waiting);
      Sha1UpdateConst(&plain, reference.data(), c.size);
      uint32_t plainWords[5];
      Sha1Final(&plain, plainWords, true);
      EXPECT_EQ(Hex(plainWords), Hex(words));
    }
  }
}

TEST(Sha1, CopiedContextFinishesSeparately) {
  Sha1Context running;
  Sha1Init(&running);
  Sha1UpdateConst(&running, "abc", 3);
  // A struct copy; finishing the copy must not disturb the running context.
  Sha1Context copy = running;
  uint32_t words[5];
  Sha1Final(&copy, words, true);
  EXPECT_EQ("a9993e364706816aba3e25717850c26c9cd0d89d", Hex(words));
  // The remaining 53 bytes complete the 56-byte message started with "abc".
  Sha1UpdateConst(&running, "dbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq", 53);
  Sha1Final(&running, words, true);
  EXPECT_EQ("84983e441c3bd26ebaae4aa1f95129e5e54670f1", Hex(words));
}

TEST(Sha1, FinalWipesTheContext) {
  Sha1Context ctx;
  Sha1Init(&ctx);
  Sha1UpdateConst(&ctx, "secret", 6);
  uint32_t words[5];
  Sha1Final(&ctx, words, true);
  Sha1Context zero;
  memset(&zero, 0, sizeof(zero));
  // Every byte of the context is zero after Sha1Final.
  EXPECT_EQ(0, memcmp(&zero, &ctx, sizeof(ctx)));
}

}  // namespace
