// Code lengths for canonical Huffman codes, limited to a maximum length. The codes
// themselves follow from the lengths as the decoder builds them: shorter codes take
// the smaller patterns, equal lengths go by symbol value.
#pragma once
#include <stdint.h>

// Fills lengths[0..count) from frequencies. Unused symbols get 0; a single used
// symbol gets length 1. count <= 512, maxLength <= 15.
void BuildCodeLengths(const uint32_t* frequencies, uint32_t count, uint32_t maxLength, uint8_t* lengths);

// Codes (right-aligned, to be written most significant bit first) for the lengths.
void BuildCanonicalCodes(const uint8_t* lengths, uint32_t count, uint16_t* codes);
