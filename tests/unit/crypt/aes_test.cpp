/*
 * Checks the AES decryptor and encryptor against fixed key, plaintext and ciphertext triples,
 * decrypting whole, in block-sized pieces and in place. Each decryptor is keyed with
 * SetDecryptionKey before DecryptCbc. Its chain field carries the CBC state from one call to the
 * next, so pieces must be fed in order. Further cases cover the shared lookup tables in g_aes, the
 * length rules of DecryptCbc and what Wipe leaves behind.
 */
#include "crypt/aes_decryptor.h"
#include "crypt/aes_tables.h"
#include "pack/aes_encryptor.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Turns pairs of hex digits into bytes, taking either letter case by setting the 0x20 bit. The
// loop stops once fewer than two digits remain, so an odd last digit is dropped.
std::vector<uint8_t> FromHex(const char* hex) {
  std::vector<uint8_t> out;
  for (size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    out.push_back((uint8_t)(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
  }
  return out;
}

// With a zero IV the first CBC block is XORed with nothing, so a single block matches one plain
// AES block operation.
const uint8_t kZeroIv[16] = {0};

TEST(Aes, Fips197Example) {
  std::vector<uint8_t> key = FromHex("000102030405060708090a0b0c0d0e0f");
  std::vector<uint8_t> plain = FromHex("00112233445566778899aabbccddeeff");
  std::vector<uint8_t> cipher = FromHex("69c4e0d86a7b0430d8cdb78070b4c55a");

  AesDecryptor dec;
  dec.SetDecryptionKey(1, key.data(), kZeroIv);
  // The mode value passed to SetDecryptionKey is reported back unchanged in the mode field.
  EXPECT_EQ(1u, dec.mode);
  uint8_t out[16];
  EXPECT_EQ(16, dec.DecryptCbc(cipher.data(), 16, out));
  EXPECT_EQ(plain, std::vector<uint8_t>(out, out + 16));

  AesEncryptor enc;
  enc.SetEncryptionKey(key.data(), kZeroIv);
  EXPECT_EQ(16, enc.EncryptCbc(plain.data(), 16, out));
  EXPECT_EQ(cipher, std::vector<uint8_t>(out, out + 16));
}

// One CBC case: key and IV of 16 bytes each, with plaintext and ciphertext of equal length.
struct CbcVector {
  std::vector<uint8_t> key, iv, plain, cipher;
};

// A four-block (64-byte) CBC case used by the tests below.
CbcVector Sp800Cbc() {
  return {FromHex("2b7e151628aed2a6abf7158809cf4f3c"),
          FromHex("000102030405060708090a0b0c0d0e0f"),
          FromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
                  "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710"),
          FromHex("7649abac8119b246cee98e9b12e9197d5086cb9b507219ee95db113a917678b2"
                  "73bed6b8e3c1743b7116e69e222295163ff1caa1681fac09120eca307586e1a7")};
}

// The chain carries over between calls, and in-place decryption matches decryption
// into a separate buffer, for every split into whole blocks.
TEST(Aes, CbcVectorInPiecesAndInPlace) {
  CbcVector v = Sp800Cbc();
  // Each row lists piece lengths that sum to 64, and a zero ends the row early; {16, 48, 0, 0}
  // decrypts one block, then the remaining three.
  const int splits[][4] = {{64, 0, 0, 0}, {16, 48, 0, 0}, {32, 32, 0, 0}, {16, 16, 16, 16}};
  for (const auto& split : splits) {
    for (bool inPlace : {false, true}) {
      AesDecryptor dec;
      dec.SetDecryptionKey(1, v.key.data(), v.iv.data());
      std::vector<uint8_t> in = v.cipher;
      std::vector<uint8_t> out(64, 0);
      // In place, target aliases in, so each call reads and overwrites the same bytes.
      uint8_t* target = inPlace ? in.data() : out.data();
      int at = 0;
      for (int n : split) {
        if (n == 0) break;
        EXPECT_EQ(n, dec.DecryptCbc(in.data() + at, n, target + at));
        at += n;
      }
      EXPECT_EQ(v.plain, inPlace ? in : out) << split[0] << " in place " << inPlace;
    }
  }
}

TEST(Aes, CbcEncryptionMatchesVectorAndRoundTrips) {
  CbcVector v = Sp800Cbc();
  AesEncryptor enc;
  enc.SetEncryptionKey(v.key.data(), v.iv.data());
  std::vector<uint8_t> buf = v.plain;
  // Encrypting 16 then 48 bytes in place must equal the 64-byte ciphertext, so the encryptor also
  // keeps its chain between calls.
  EXPECT_EQ(16, enc.EncryptCbc(buf.data(), 16, buf.data()));
  EXPECT_EQ(48, enc.EncryptCbc(buf.data() + 16, 48, buf.data() + 16));
  EXPECT_EQ(v.cipher, buf);

  // A longer round trip with a key and data that are not special.
  std::vector<uint8_t> data(4096 + 16);
  // A byte pattern with no long runs, so a block that passed through unchanged would show.
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i * 7 ^ (i >> 5));
  uint8_t key[16], iv[16];
  for (int i = 0; i < 16; i++) {
    // For example, i = 1 gives 0xA5 ^ 29 = 0xB8.
    key[i] = (uint8_t)(0xA5 ^ (i * 29));
    iv[i] = (uint8_t)(i * 13 + 1);
  }
  std::vector<uint8_t> work = data;
  AesEncryptor enc2;
  enc2.SetEncryptionKey(key, iv);
  // 4096 + 16 = 4112 bytes is 257 whole blocks, so every byte is encrypted.
  enc2.EncryptCbc(work.data(), (int)work.size(), work.data());
  EXPECT_NE(data, work);
  AesDecryptor dec;
  dec.SetDecryptionKey(1, key, iv);
  // AesDecryptInPlace takes a size_t length, where DecryptCbc takes an int.
  AesDecryptInPlace(&dec, work.data(), work.size());
  EXPECT_EQ(data, work);
}

TEST(Aes, PartialAndInvalidLengths) {
  CbcVector v = Sp800Cbc();
  AesDecryptor dec;
  dec.SetDecryptionKey(1, v.key.data(), v.iv.data());
  // 20 bytes: one whole block plus a 4-byte tail.
  std::vector<uint8_t> buf(v.cipher.begin(), v.cipher.begin() + 20);
  // DecryptCbc returns the number of bytes it handled, rounded down to whole blocks: 20 gives 16.
  EXPECT_EQ(16, dec.DecryptCbc(buf.data(), 20, buf.data()));
  EXPECT_EQ(0, memcmp(buf.data(), v.plain.data(), 16));
  EXPECT_EQ(0, memcmp(buf.data() + 16, v.cipher.data() + 16, 4));  // tail untouched

  // Rejected calls must leave the chain as it was, so a later valid call still continues the
  // stream.
  uint8_t chainBefore[16];
  memcpy(chainBefore, dec.chain, 16);
  EXPECT_EQ(0, dec.DecryptCbc(nullptr, 16, buf.data()));
  EXPECT_EQ(0, dec.DecryptCbc(buf.data(), 0, buf.data()));
  EXPECT_EQ(0, dec.DecryptCbc(buf.data(), -16, buf.data()));
  // 15 bytes is less than one block, so, like null input and zero or negative lengths, nothing is
  // handled.
  EXPECT_EQ(0, dec.DecryptCbc(buf.data(), 15, buf.data()));
  EXPECT_EQ(0, memcmp(chainBefore, dec.chain, 16));
}

TEST(Aes, TablesMatchKnownEntriesAndAreBuiltOnce) {
  // Constructing a decryptor makes sure g_aes is filled before the table reads below.
  AesDecryptor first;
  EXPECT_EQ(0x63, g_aes.sbox[0]);
  EXPECT_EQ(0x7C, g_aes.sbox[1]);
  EXPECT_EQ(0x16, g_aes.sbox[255]);
  EXPECT_EQ(0x52, g_aes.invSbox[0]);
  EXPECT_EQ(0x7D, g_aes.invSbox[255]);
  EXPECT_EQ(0x36, g_aes.rcon[9]);
  // A marker in a table survives a second construction: nothing is rebuilt.
  uint32_t saved = g_aes.dec[3][200];
  g_aes.dec[3][200] = 0xDEADBEEF;
  AesDecryptor second;
  EXPECT_EQ(0xDEADBEEFu, g_aes.dec[3][200]);
  // Restores the entry so later tests in the same process see the real table.
  g_aes.dec[3][200] = saved;
}

TEST(Aes, WipeClearsKeyMaterial) {
  CbcVector v = Sp800Cbc();
  AesDecryptor dec;
  dec.SetDecryptionKey(1, v.key.data(), v.iv.data());
  dec.Wipe();
  AesDecryptor fresh;
  EXPECT_EQ(0u, dec.mode);
  // After Wipe, mode is 0 and the round keys and chain equal those of a decryptor that was never
  // keyed.
  EXPECT_EQ(0, memcmp(fresh.roundKeys, dec.roundKeys, sizeof(dec.roundKeys)));
  EXPECT_EQ(0, memcmp(fresh.chain, dec.chain, sizeof(dec.chain)));
}

}  // namespace
