/*
 * Each header start wipes the previous key and derives a fresh one; DecryptHeaderBytes then
 * continues that header's CBC chain.
 */
#include "archive/header_decryption.h"

#include "crypt/password_key.h"

bool StartHeaderDecryption(HeaderCipher& cipher, const char* password, const uint8_t* salt,
                           uint8_t encryptVersion) {
    cipher.aes.Wipe();
    PrepareDecryptor(&cipher.aes, password, salt, encryptVersion >= 36, false);
    return cipher.aes.mode != 0;
}

void DecryptHeaderBytes(HeaderCipher& cipher, uint8_t* data, size_t length) {
    cipher.aes.DecryptCbc(data, (int)length, data);
}
