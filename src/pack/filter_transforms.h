// Forward transforms of the standard filters: what the writer stores in the window
// so that the reader's native routine gives back the original bytes.
#pragma once
#include <stdint.h>

#include <vector>

// In place. fileOffset: bytes of the entry before the buffer. False when some
// operand has no coded form (the block must then go unfiltered).
bool X86Encode(uint8_t* data, uint32_t size, uint32_t fileOffset, bool jumpsToo);
void Ia64Encode(uint8_t* data, uint32_t size, uint32_t fileOffset);

// From src to dst, size bytes each.
void DeltaEncode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels);
// width: bytes per row, a multiple of 3 (the reader predicts from the same channel
// one row up); redPos: 0..2, the red byte of the first pixel.
bool RgbEncode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t width, uint32_t redPos);
void AudioEncode(const uint8_t* src, uint8_t* dst, uint32_t size, uint32_t channels);
// Escapes upper-case letters and byte 2; appends to out.
void CaseEscapeEncode(const uint8_t* src, uint32_t size, std::vector<uint8_t>& out);
