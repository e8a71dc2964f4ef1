// The seven bytes that start every archive. Down here because the message block
// search stops at them as well as the archive reader.
#pragma once
#include <stdint.h>

// "Kez!" 0x1A 0x07 0x00. The bytes are never stored whole in the program: the
// stub searches its own file for them, and must not find itself.
const int kSignatureSize = 7;
// True when the first `length` bytes (at most 7) at p are those of the signature.
bool MatchesSignature(const uint8_t* p, int length = kSignatureSize);
void CopySignature(uint8_t* out);
