// Key set-up for the writer: the same password, salt and version flag as the reader
// will see give the same key and IV, so what is written here decrypts there.
#pragma once
#include <stdint.h>

struct AesEncryptor;

// Derives (or takes from the key cache) key and IV and loads them into encryptor.
// salt is the 8 bytes stored with the item (null only for an item written without a
// salt); versionFlag is (encryption version >= 36). The password must not be empty.
void PrepareEncryptor(AesEncryptor* encryptor, const char* password, const uint8_t* salt,
                      bool versionFlag);

// A fresh salt from the system's random source; false when none is available, and then
// the item must not be written.
bool MakeSalt(uint8_t salt[8]);
