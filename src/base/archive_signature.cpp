/*
 * Checks and writes the archive signature from a masked copy, XORing each byte with the mask as it
 * is used.
 */
#include "base/archive_signature.h"

// The signature, each byte XORed with kSignatureMask.
static const uint8_t kSignatureMask = 0xA5;
static const uint8_t kMaskedSignature[kSignatureSize] = {0xEE, 0xC0, 0xDF, 0x84, 0xBF, 0xA2, 0xA5};

// length must not exceed kSignatureSize; a length of 0 always matches.
bool MatchesSignature(const uint8_t* p, int length) {
    for (int i = 0; i < length; i++)
        if ((uint8_t)(p[i] ^ kSignatureMask) != kMaskedSignature[i]) return false;
    return true;
}

void CopySignature(uint8_t* out) {
    for (int i = 0; i < kSignatureSize; i++) out[i] = (uint8_t)(kMaskedSignature[i] ^ kSignatureMask);
}
