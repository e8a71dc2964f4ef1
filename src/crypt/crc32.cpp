#include "crypt/crc32.h"

#include <string.h>

uint32_t g_crcTable[256];

// Slicing-by-16: s_slice[k][b] is the CRC of byte b followed by k zero bytes.
// Row 0 is g_crcTable itself.
static uint32_t s_slice[16][256];

void BuildCrcTable() {
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = i;
    for (int k = 0; k < 8; k++) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
    s_slice[0][i] = c;
  }
  for (uint32_t i = 0; i < 256; i++) {
    uint32_t c = s_slice[0][i];
    for (int k = 1; k < 16; k++) {
      c = s_slice[0][c & 0xFF] ^ (c >> 8);
      s_slice[k][i] = c;
    }
  }
  // Publish the byte table last: entry 1 non-zero means everything is ready.
  memcpy(g_crcTable, s_slice[0], sizeof(g_crcTable));
}

static inline uint32_t LoadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | ((uint32_t)p[1] << 8) | ((uint32_t)p[2] << 16) |
         ((uint32_t)p[3] << 24);
}

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  if (g_crcTable[1] == 0) BuildCrcTable();
  const uint8_t* p = (const uint8_t*)data;
  while (size > 0 && ((uintptr_t)p & 7) != 0) {
    crc = g_crcTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    size--;
  }
  while (size >= 16) {
    uint32_t a = crc ^ LoadLe32(p);
    uint32_t b = LoadLe32(p + 4);
    uint32_t c = LoadLe32(p + 8);
    uint32_t d = LoadLe32(p + 12);
    crc = s_slice[15][a & 0xFF] ^ s_slice[14][(a >> 8) & 0xFF] ^
          s_slice[13][(a >> 16) & 0xFF] ^ s_slice[12][a >> 24] ^
          s_slice[11][b & 0xFF] ^ s_slice[10][(b >> 8) & 0xFF] ^
          s_slice[9][(b >> 16) & 0xFF] ^ s_slice[8][b >> 24] ^
          s_slice[7][c & 0xFF] ^ s_slice[6][(c >> 8) & 0xFF] ^
          s_slice[5][(c >> 16) & 0xFF] ^ s_slice[4][c >> 24] ^
          s_slice[3][d & 0xFF] ^ s_slice[2][(d >> 8) & 0xFF] ^
          s_slice[1][(d >> 16) & 0xFF] ^ s_slice[0][d >> 24];
    p += 16;
    size -= 16;
  }
  while (size > 0) {
    crc = g_crcTable[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
    size--;
  }
  return crc;
}
