// Decryption of block headers in archives whose headers are encrypted (main header
// flag 0x0080). Each header is preceded by an 8-byte salt; the key is derived from
// the password and that salt, and the header is decrypted in 16-byte blocks.
#pragma once
#include <stddef.h>
#include <stdint.h>

#include "crypt/aes_decryptor.h"

struct HeaderCipher {
    AesDecryptor aes;
};

// Sets the cipher up for the header that follows salt. The key scheme is chosen by
// the archive's encryption version (36 and above: the newer one). False when no
// key could be set up (empty password).
bool StartHeaderDecryption(HeaderCipher& cipher, const char* password, const uint8_t* salt,
                           uint8_t encryptVersion);
// Decrypts whole 16-byte blocks in place, continuing the chain of the same header.
void DecryptHeaderBytes(HeaderCipher& cipher, uint8_t* data, size_t length);
