// CRC-32 (reflected, polynomial 0xEDB88320) as used for block headers, entry data,
// filter recognition and message keys.
//
// Update applies no inversion: callers start at 0xFFFFFFFF and complement the final
// value. Block headers keep the low 16 bits of the complemented value.
#pragma once
#include <stddef.h>
#include <stdint.h>

// The 256-entry byte table. Entry 1 is zero until BuildCrcTable has run.
extern uint32_t g_crcTable[256];

// Fills the tables. Cheap to call again; Crc32Update calls it when needed.
void BuildCrcTable();

// Feeds size bytes into the running value crc and returns the new running value.
uint32_t Crc32Update(uint32_t crc, const void* data, size_t size);

// CRC-32 of one whole buffer (start 0xFFFFFFFF, complemented).
inline uint32_t Crc32Of(const void* data, size_t size) {
  return Crc32Update(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}
