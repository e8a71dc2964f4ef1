// AES-128 decryption in CBC mode, for encrypted headers and entry data.
//
// Typical use (the data stream keeps one of these as its decrypt state):
//   AesDecryptor dec;                                    // tables built on first use
//   PrepareDecryptor(&dec, password, salt, version >= 36, version < 29);  // password_key.h
//   dec.DecryptCbc(buffer, n, buffer);                   // n a multiple of 16, in place
// The chaining value carries over between calls, so a stream may be decrypted in
// pieces of whole blocks.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct AesDecryptor {
  uint32_t mode;              // 1 once a key schedule for decryption is set
  uint8_t chain[16];          // previous ciphertext block (the IV at first)
  uint32_t roundKeys[44];     // 11 round keys; 1..9 in inverse-MixColumns form
  uint8_t derivedKey[16];     // staging area filled by the key derivation
  uint8_t derivedIv[16];

  AesDecryptor();
  ~AesDecryptor();            // wipes key material
  AesDecryptor(const AesDecryptor&) = delete;
  AesDecryptor& operator=(const AesDecryptor&) = delete;

  // mode 1: expand key for the equivalent inverse cipher; iv starts the chain.
  void SetDecryptionKey(uint32_t mode, const uint8_t key[16], const uint8_t iv[16]);

  // Decrypts length / 16 whole blocks from input to output (which may be the same
  // buffer) and returns the number of bytes decrypted; 0 for a null input or a
  // length that is not positive. Bytes past the last whole block are left alone.
  int DecryptCbc(const uint8_t* input, int length, uint8_t* output);

  // Clears keys, chain and staging areas; mode back to 0.
  void Wipe();
};

// Data-stream hook: decrypts length bytes (a multiple of 16) in place with the
// AesDecryptor that state points to. Matches DecryptFn of unpack/unpack_io.h:
//   io.setDecryption(AesDecryptInPlace, &decryptor);
void AesDecryptInPlace(void* state, uint8_t* data, size_t length);
