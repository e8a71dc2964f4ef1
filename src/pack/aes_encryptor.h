// AES-128 encryption in CBC mode for the archive writer; the exact inverse of
// AesDecryptor::DecryptCbc with the same key and IV.
//
// Typical use for one encrypted item:
//   uint8_t salt[8];
//   if (!GetRandomBytes(salt, 8)) fail;                  // platform/random_bytes.h
//   AesEncryptor enc;
//   PrepareEncryptor(&enc, password, salt, version >= 36);  // password_encryptor.h
//   enc.EncryptCbc(buffer, n, buffer);                   // pad n up to a multiple of 16
#pragma once
#include <stdint.h>

struct AesEncryptor {
  uint8_t chain[16];       // previous ciphertext block (the IV at first)
  uint32_t roundKeys[44];  // the FIPS-197 key schedule

  AesEncryptor();
  ~AesEncryptor();         // wipes key material
  AesEncryptor(const AesEncryptor&) = delete;
  AesEncryptor& operator=(const AesEncryptor&) = delete;

  void SetEncryptionKey(const uint8_t key[16], const uint8_t iv[16]);

  // Encrypts length / 16 whole blocks (output may equal input); returns the bytes
  // encrypted, 0 for a null input or a length that is not positive. The chain
  // carries over between calls.
  int EncryptCbc(const uint8_t* input, int length, uint8_t* output);

  void Wipe();
};
