// Turns a password and an 8-byte salt into the AES-128 key and IV of an encrypted item,
// and sets up a decryptor with them. One derivation costs 262,144 SHA-1 rounds over
// password and salt, so the last four results are kept in g_keyCache.
//
// The version flag is (encryption version >= 36). Versions 29 to 35 derive with SHA-1
// rewriting the password bytes in place (preserveInput false), which gives different
// keys for long passwords; both variants are needed to open old and new archives.
#pragma once
#include <stdint.h>

struct AesDecryptor;

enum { kKeyCacheSize = 4, kMaxPasswordLength = 127 };

struct KeyCacheEntry {
  uint8_t key[16];
  uint8_t iv[16];
  char password[kMaxPasswordLength + 1];  // as entered, zero-terminated
  uint8_t saltPresent;
  uint8_t salt[8];
  uint8_t versionFlag;
};

struct KeyCache {
  KeyCacheEntry entries[kKeyCacheSize];  // an entry with an empty password is unused
  uint32_t nextIndex;                    // the entry the next derivation replaces
};

extern KeyCache g_keyCache;

// Wipes every cached key and password. Call when the password is forgotten (end of
// the run, or a new password entered).
void ClearKeyCache();

// The derivation itself, without the cache. salt may be null. key and iv receive the
// results; every intermediate buffer is wiped before returning.
void DeriveKeyAndIv(const char* password, const uint8_t* salt, bool versionFlag,
                    uint8_t key[16], uint8_t iv[16]);

// Key and IV from the cache, or derived and then cached (replacing the oldest entry).
void GetPasswordKey(const char* password, const uint8_t* salt, bool versionFlag,
                    uint8_t key[16], uint8_t iv[16]);

// Sets up decryptor for one encrypted header block or entry. Does nothing when the
// password is empty or skip is set (the data stream passes skip for versions below 29;
// the header reader passes false). versionFlag is (encryption version >= 36).
void PrepareDecryptor(AesDecryptor* decryptor, const char* password, const uint8_t* salt,
                      bool versionFlag, bool skip);
