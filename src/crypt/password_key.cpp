/*
 * Turns a password and an optional 8-byte salt into an AES-128 key and IV. It hashes the UTF-16LE
 * password bytes, then the salt, then a 3-byte round counter, for 262,144 rounds of SHA-1.
 * GetPasswordKey checks the shared four-slot cache before calling DeriveKeyAndIv, then stores each
 * new result in it. PrepareDecryptor writes that output into a decryptor's key fields.
 */
#include "crypt/password_key.h"

#include <string.h>

#include "crypt/aes_decryptor.h"
#include "crypt/secure_wipe.h"
#include "crypt/sha1.h"
#include "platform/text_encoding.h"

KeyCache g_keyCache;

void ClearKeyCache() { SecureWipe(&g_keyCache, sizeof(g_keyCache)); }

// kIvStep is 16,384, so one IV byte is sampled every 16,384 rounds: exactly 16 bytes over all
// rounds.
enum { kKeyRounds = 0x40000, kIvStep = kKeyRounds / 16 };

void DeriveKeyAndIv(const char* password, const uint8_t* salt, bool versionFlag,
                    uint8_t key[16], uint8_t iv[16]) {
  WideChar wide[kMaxPasswordLength + 1];
  memset(wide, 0, sizeof(wide));
  // A password too long for 127 units fails to convert; what the conversion left in
  // the buffer is used, as the archives were made that way.
  AnsiToWide(password, wide, kMaxPasswordLength);
  wide[kMaxPasswordLength] = 0;

  // Password as UTF-16LE bytes, then the salt. SHA-1 may rewrite this buffer in
  // place (versionFlag false) and later rounds must see the rewritten bytes.
  uint8_t text[2 * kMaxPasswordLength + 8];
  uint32_t length = 0;
  // Each UTF-16 unit goes low byte first and the loop stops at the first zero unit, so at most 254
  // password bytes plus 8 salt bytes fill the 262-byte buffer.
  for (int i = 0; i < kMaxPasswordLength && wide[i] != 0; i++) {
    text[length++] = (uint8_t)wide[i];
    text[length++] = (uint8_t)(wide[i] >> 8);
  }
  if (salt != nullptr) {
    memcpy(text + length, salt, 8);
    length += 8;
  }

  Sha1Context h;
  Sha1Context copy;
  uint32_t digest[5];
  uint8_t counter[3];
  Sha1Init(&h);
  for (uint32_t i = 0; i < kKeyRounds; i++) {
    Sha1Update(&h, text, length, versionFlag);
    counter[0] = (uint8_t)i;
    counter[1] = (uint8_t)(i >> 8);
    counter[2] = (uint8_t)(i >> 16);
    Sha1Update(&h, counter, 3, versionFlag);
    // A copy is finalised so the running hash carries on untouched; the IV byte is the low byte of
    // the fifth state word, e.g. round 49,152 fills iv[3].
    if (i % kIvStep == 0) {
      copy = h;
      Sha1Final(&copy, digest, versionFlag);
      iv[i / kIvStep] = (uint8_t)digest[4];
    }
  }
  Sha1Final(&h, digest, versionFlag);
  // Each of the first four state words gives four key bytes, low byte first: 0x11223344 gives 44
  // 33 22 11.
  for (int k = 0; k < 4; k++) {
    for (int j = 0; j < 4; j++) key[4 * k + j] = (uint8_t)(digest[k] >> (8 * j));
  }

  SecureWipe(wide, sizeof(wide));
  SecureWipe(text, sizeof(text));
  SecureWipe(&h, sizeof(h));
  SecureWipe(&copy, sizeof(copy));
  SecureWipe(digest, sizeof(digest));
  SecureWipe(counter, sizeof(counter));
}

static bool EntryMatches(const KeyCacheEntry& e, const char* password, const uint8_t* salt,
                         bool versionFlag) {
  // An empty password marks the slot unused, so an empty password is never served from the cache.
  if (e.password[0] == 0) return false;
  if (strncmp(e.password, password, sizeof(e.password)) != 0) return false;
  if ((salt != nullptr) != (e.saltPresent != 0)) return false;
  if (salt != nullptr && memcmp(e.salt, salt, 8) != 0) return false;
  return (e.versionFlag != 0) == versionFlag;
}

void GetPasswordKey(const char* password, const uint8_t* salt, bool versionFlag,
                    uint8_t key[16], uint8_t iv[16]) {
  for (int i = 0; i < kKeyCacheSize; i++) {
    const KeyCacheEntry& e = g_keyCache.entries[i];
    if (EntryMatches(e, password, salt, versionFlag)) {
      memcpy(key, e.key, 16);
      memcpy(iv, e.iv, 16);
      return;
    }
  }
  DeriveKeyAndIv(password, salt, versionFlag, key, iv);
  // A password longer than an entry holds is never cached: it could not match later.
  size_t passwordLength = strlen(password);
  if (passwordLength > kMaxPasswordLength) return;
  // A hit does not move nextIndex, so the slot replaced is the oldest one stored, not the least
  // recently used.
  KeyCacheEntry& e = g_keyCache.entries[g_keyCache.nextIndex % kKeyCacheSize];
  // Wiping first leaves no bytes of an earlier password after the new terminator.
  SecureWipe(&e, sizeof(e));
  memcpy(e.password, password, passwordLength + 1);
  e.saltPresent = salt != nullptr ? 1 : 0;
  if (salt != nullptr) memcpy(e.salt, salt, 8);
  e.versionFlag = versionFlag ? 1 : 0;
  memcpy(e.key, key, 16);
  memcpy(e.iv, iv, 16);
  g_keyCache.nextIndex = (g_keyCache.nextIndex + 1) % kKeyCacheSize;
}

void PrepareDecryptor(AesDecryptor* decryptor, const char* password, const uint8_t* salt,
                      bool versionFlag, bool skip) {
  // With no password, or with skip set, the decryptor is left untouched.
  if (password == nullptr || password[0] == 0 || skip) return;
  GetPasswordKey(password, salt, versionFlag, decryptor->derivedKey, decryptor->derivedIv);
  decryptor->SetDecryptionKey(1, decryptor->derivedKey, decryptor->derivedIv);
}
