/*
 * Turns a password and salt into a key and IV for the encryptor, then wipes the local copies.
 * Salts come from the system's random source.
 */
#include "pack/encryption_setup.h"

#include "crypt/password_key.h"
#include "crypt/secure_wipe.h"
#include "pack/aes_encryptor.h"
#include "platform/random_bytes.h"

void PrepareEncryptor(AesEncryptor* encryptor, const char* password, const uint8_t* salt,
                      bool versionFlag) {
  uint8_t key[16];
  uint8_t iv[16];
  GetPasswordKey(password, salt, versionFlag, key, iv);
  encryptor->SetEncryptionKey(key, iv);
  SecureWipe(key, sizeof(key));
  SecureWipe(iv, sizeof(iv));
}

bool MakeSalt(uint8_t salt[8]) { return GetRandomBytes(salt, 8); }
