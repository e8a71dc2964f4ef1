/*
 * Tests key and IV derivation from a password and an optional 8-byte salt, the cache that
 * PrepareDecryptor keeps in g_keyCache, the writer-side set-up and the random source.
 * DeriveKeyAndIv gives a 16-byte key and IV. Its versionFlag picks between two variants that agree
 * until the password is long enough to reach an in-place rewrite. PrepareDecryptor looks up
 * password, salt and flag in the cache before deriving. The fixture clears the cache before and
 * after each test, so entry positions and nextIndex start from zero.
 */
#include "crypt/password_key.h"
#include "crypt/aes_decryptor.h"
#include "pack/aes_encryptor.h"
#include "pack/encryption_setup.h"
#include "platform/random_bytes.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

// Lowercase hex with two digits per byte, matching the expected strings in the cases.
std::string Hex(const uint8_t* p, size_t n) {
  static const char digits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; i++) {
    s += digits[p[i] >> 4];
    s += digits[p[i] & 15];
  }
  return s;
}

// Two distinct 8-byte salts, so tests can tell salted set-ups apart.
const uint8_t kSaltA[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
const uint8_t kSaltB[8] = {0xA1, 0xB2, 0xC3, 0xD4, 0xE5, 0xF6, 0x07, 0x18};

// Expected values come from an independent model (make_key_vectors.py beside this
// file). The long passwords reach the in-place rewrite of the older variant: 33
// characters without salt, 39 and 40 with one.
TEST(PasswordKey, KnownKeysForBothVariants) {
  // A null salt means derivation without salt; key and iv are the expected 16-byte results in hex.
  struct Case {
    const char* password;
    const uint8_t* salt;
    bool versionFlag;
    const char* key;
    const char* iv;
  } cases[] = {
      {"password", kSaltA, true, "41a7563217cfc8193f89bdd55afccb02",
       "e32ca60bca0ab1c28908804ee237a3a8"},
      {"password", kSaltA, false, "41a7563217cfc8193f89bdd55afccb02",
       "e32ca60bca0ab1c28908804ee237a3a8"},
      {"secret", nullptr, true, "5e01f7ee675ecb59f8498b27173d352b",
       "c1650ef375d38658e713dc1f71ebc42f"},
      {"abcdefghijklmnopqrstuvwxyz0123456", nullptr, true, "fcd79308e925c45ca198210223a93c86",
       "63532311e9f87e626e95a2bbd07a7234"},
      {"abcdefghijklmnopqrstuvwxyz0123456", nullptr, false, "9fc4e6f9decb0b56205dc077db1a256a",
       "63f50cbcd2315b361e3ed6e4fd64f28c"},
      {"The quick brown fox jumps over the dog!", kSaltB, true,
       "2de8abc7d12e730ca83e8a0ff8d5cc82", "24b1763165718b31e4a6dc371c70c2bb"},
      {"The quick brown fox jumps over the dog!", kSaltB, false,
       "9bf538bbd627548c656c0684582b49f7", "24cccdce825a6f816efda0076d6369f0"},
      {"The quick brown fox jumps over the dogs!", kSaltB, true,
       "55b5ac6ff4498dd3b3965c620d6ae902", "2b474b5ba2cf34c88322289f551ff87c"},
      {"The quick brown fox jumps over the dogs!", kSaltB, false,
       "97804a7ff950da8c0b6ec8c3c599f1c2", "2bba73131b6b7720ea85d46293fdf666"},
  };
  // Each case derives afresh and reports the password and flag on failure.
  for (const Case& c : cases) {
    uint8_t key[16], iv[16];
    DeriveKeyAndIv(c.password, c.salt, c.versionFlag, key, iv);
    EXPECT_EQ(c.key, Hex(key, 16)) << c.password << " flag " << c.versionFlag;
    EXPECT_EQ(c.iv, Hex(iv, 16)) << c.password << " flag " << c.versionFlag;
  }
}

// Up to 28 characters with a salt nothing is rewritten, so both variants agree.
TEST(PasswordKey, VariantsAgreeBelowTheRewriteLength) {
  const char* password = "abcdefghijklmnopqrstuvwxyz01";  // 28 characters
  uint8_t key0[16], iv0[16], key1[16], iv1[16];
  // Flag false and flag true must give identical outputs for this length.
  DeriveKeyAndIv(password, kSaltB, false, key0, iv0);
  DeriveKeyAndIv(password, kSaltB, true, key1, iv1);
  EXPECT_EQ(Hex(key1, 16), Hex(key0, 16));
  EXPECT_EQ(Hex(iv1, 16), Hex(iv0, 16));
}

// Only 127 UTF-16 units take part: a longer password (which the password dialog
// never gives, but a command line could) must derive the same key on every platform.
TEST(PasswordKey, OverlongPasswordUsesItsFirst127Characters) {
  std::string longPassword(200, 'x');
  // Letters cycle from a to z, so the 127th character (index 126, 126 mod 26 = 22) is 'w'.
  for (size_t i = 0; i < longPassword.size(); i++) longPassword[i] = (char)('a' + i % 26);
  std::string first127 = longPassword.substr(0, 127);
  uint8_t key0[16], iv0[16], key1[16], iv1[16];
  DeriveKeyAndIv(longPassword.c_str(), kSaltA, true, key0, iv0);
  DeriveKeyAndIv(first127.c_str(), kSaltA, true, key1, iv1);
  EXPECT_EQ(Hex(key1, 16), Hex(key0, 16));
  EXPECT_EQ(Hex(iv1, 16), Hex(iv0, 16));
}

class KeyCacheTest : public ::testing::Test {
 protected:
  // Clearing on both sides keeps cache contents from leaking between tests.
  void SetUp() override { ClearKeyCache(); }
  void TearDown() override { ClearKeyCache(); }
};

TEST_F(KeyCacheTest, EmptyPasswordOrSkipLeavesTheDecryptorAlone) {
  AesDecryptor dec;
  AesDecryptor fresh;
  // An empty password is ignored, and the last argument true skips set-up even with a password;
  // neither call keys dec.
  PrepareDecryptor(&dec, "", kSaltA, true, false);
  PrepareDecryptor(&dec, "password", kSaltA, true, true);
  EXPECT_EQ(0u, dec.mode);
  EXPECT_EQ(0, memcmp(fresh.roundKeys, dec.roundKeys, sizeof(dec.roundKeys)));
  // nextIndex still 0 and an empty first slot show that the cache was not written either.
  EXPECT_EQ(0u, g_keyCache.nextIndex);
  EXPECT_EQ(0, g_keyCache.entries[0].password[0]);
}

TEST_F(KeyCacheTest, SameInputsDeriveOnceAndDecryptAlike) {
  AesDecryptor a, b;
  // The first derivation fills entry 0 and moves nextIndex to 1.
  PrepareDecryptor(&a, "password", kSaltA, true, false);
  EXPECT_EQ(1u, g_keyCache.nextIndex);
  // A marker in the cached key proves the second set-up is served from the cache.
  g_keyCache.entries[0].key[0] ^= 0xFF;
  // A hit leaves nextIndex at 1 and hands b the altered byte, so the cached key is copied rather
  // than derived again.
  PrepareDecryptor(&b, "password", kSaltA, true, false);
  EXPECT_EQ(1u, g_keyCache.nextIndex);
  EXPECT_EQ(1u, b.mode);
  EXPECT_EQ(a.derivedKey[0] ^ 0xFF, b.derivedKey[0]);
  EXPECT_EQ(0, memcmp(a.derivedIv, b.derivedIv, 16));
}

TEST_F(KeyCacheTest, EachDifferenceIsItsOwnEntry) {
  AesDecryptor dec;
  PrepareDecryptor(&dec, "password", kSaltA, true, false);
  PrepareDecryptor(&dec, "password", kSaltA, false, false);  // version flag
  PrepareDecryptor(&dec, "Password", kSaltA, true, false);   // letter case
  PrepareDecryptor(&dec, "password", nullptr, true, false);  // no salt
  EXPECT_EQ(0u, g_keyCache.nextIndex);  // four derivations: the index wrapped
  // Entries fill in call order: entry 3 is the saltless set-up and entry 2 the capitalised one, so
  // letter case counts when matching.
  EXPECT_EQ(0, g_keyCache.entries[3].saltPresent);
  EXPECT_EQ(1, g_keyCache.entries[2].saltPresent);
  EXPECT_STREQ("Password", g_keyCache.entries[2].password);
  EXPECT_EQ(0, g_keyCache.entries[1].versionFlag);

  // All four are hits now.
  PrepareDecryptor(&dec, "password", kSaltA, false, false);
  PrepareDecryptor(&dec, "password", nullptr, true, false);
  EXPECT_EQ(0u, g_keyCache.nextIndex);

  // A fifth distinct set-up replaces the oldest entry.
  PrepareDecryptor(&dec, "password", kSaltB, true, false);
  // The oldest slot, entries[0], is reused and the index moves to 1; entry 1 still holds its
  // earlier password.
  EXPECT_EQ(1u, g_keyCache.nextIndex);
  EXPECT_EQ(0, memcmp(kSaltB, g_keyCache.entries[0].salt, 8));
  EXPECT_EQ("password", std::string(g_keyCache.entries[1].password));
}

TEST_F(KeyCacheTest, ClearWipesPasswordsAndKeys) {
  AesDecryptor dec;
  PrepareDecryptor(&dec, "password", kSaltA, true, false);
  ClearKeyCache();
  KeyCache zero;
  memset(&zero, 0, sizeof(zero));
  // ClearKeyCache zeroes every byte, including passwords, keys and nextIndex.
  EXPECT_EQ(0, memcmp(&zero, &g_keyCache, sizeof(zero)));
}

// What the writer encrypts, the reader decrypts with the same password and salt.
TEST_F(KeyCacheTest, WriterAndReaderSetUpsRoundTrip) {
  uint8_t salt[8];
  // MakeSalt must fill the 8-byte salt successfully for the round trip to run.
  ASSERT_TRUE(MakeSalt(salt));
  std::vector<uint8_t> data(1024);
  for (size_t i = 0; i < data.size(); i++) data[i] = (uint8_t)(i ^ (i >> 3));
  std::vector<uint8_t> work = data;
  // Each pass encrypts and then decrypts work, returning it to data, so the second pass starts
  // from the original bytes again.
  for (bool versionFlag : {false, true}) {
    AesEncryptor enc;
    // A 40-character password with a salt reaches the rewrite, so the two flags give different
    // keys here.
    PrepareEncryptor(&enc, "The quick brown fox jumps over the dogs!", salt, versionFlag);
    enc.EncryptCbc(work.data(), (int)work.size(), work.data());
    AesDecryptor dec;
    PrepareDecryptor(&dec, "The quick brown fox jumps over the dogs!", salt, versionFlag, false);
    // 1024 bytes is 64 whole blocks, so the in-place decrypt covers everything the encryptor
    // wrote.
    AesDecryptInPlace(&dec, work.data(), work.size());
    EXPECT_EQ(data, work) << "flag " << versionFlag;
  }
}

TEST(RandomBytes, FillsAndDiffers) {
  uint8_t a[16] = {0}, b[16] = {0};
  ASSERT_TRUE(GetRandomBytes(a, sizeof(a)));
  ASSERT_TRUE(GetRandomBytes(b, sizeof(b)));
  // The test fails if two 16-byte draws come out equal.
  EXPECT_NE(0, memcmp(a, b, sizeof(a)));
}

}  // namespace
