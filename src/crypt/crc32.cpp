#include "crypt/crc32.h"

#include <string.h>

// Long runs by carry-less multiplication where the processor has it (decided at run
// time: neither the stub nor the x86-64 baseline may assume it).
#if defined(__GNUC__) && (defined(__i386__) || defined(__x86_64__))
#include <cpuid.h>
#include <emmintrin.h>
#include <wmmintrin.h>
#define KEZ_CRC_CLMUL 1
#endif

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

#ifdef KEZ_CRC_CLMUL
static bool ProcessorHasClmul() {
  static int known = -1;
  if (known < 0) {
    unsigned a = 0, b = 0, c = 0, d = 0;
    known = __get_cpuid(1, &a, &b, &c, &d) && (c & bit_PCLMUL) != 0 && (d & bit_SSE2) != 0;
  }
  return known != 0;
}

// Folds 64 bytes a step in four 128-bit lanes, then the lanes into one, then 16
// bytes a step, and reduces the 128 bits to the 32-bit running value (Barrett).
// The constants are powers of x modulo the polynomial in the bit-reflected domain:
// x^(4*128+32) and x^(4*128-32) for the four-lane fold, x^(128+32) and x^(128-32)
// for one lane, x^64 for 64 to 32 bits, then the polynomial and floor(x^64 / P).
// size is a multiple of 16, at least 64.
__attribute__((target("pclmul,sse2"))) static uint32_t Crc32Clmul(uint32_t crc, const uint8_t* p,
                                                                  size_t size) {
  const __m128i k1k2 = _mm_set_epi64x(0x01c6e41596LL, 0x0154442bd4LL);
  const __m128i k3k4 = _mm_set_epi64x(0x00ccaa009eLL, 0x01751997d0LL);
  const __m128i k5 = _mm_set_epi64x(0, 0x0163cd6124LL);
  const __m128i poly = _mm_set_epi64x(0x01f7011641LL, 0x01db710641LL);
  const __m128i low32 = _mm_setr_epi32(-1, 0, -1, 0);

  __m128i x1 = _mm_loadu_si128((const __m128i*)(p + 0));
  __m128i x2 = _mm_loadu_si128((const __m128i*)(p + 16));
  __m128i x3 = _mm_loadu_si128((const __m128i*)(p + 32));
  __m128i x4 = _mm_loadu_si128((const __m128i*)(p + 48));
  x1 = _mm_xor_si128(x1, _mm_cvtsi32_si128((int)crc));
  p += 64;
  size -= 64;
  while (size >= 64) {
    __m128i x5 = _mm_clmulepi64_si128(x1, k1k2, 0x00);
    __m128i x6 = _mm_clmulepi64_si128(x2, k1k2, 0x00);
    __m128i x7 = _mm_clmulepi64_si128(x3, k1k2, 0x00);
    __m128i x8 = _mm_clmulepi64_si128(x4, k1k2, 0x00);
    x1 = _mm_clmulepi64_si128(x1, k1k2, 0x11);
    x2 = _mm_clmulepi64_si128(x2, k1k2, 0x11);
    x3 = _mm_clmulepi64_si128(x3, k1k2, 0x11);
    x4 = _mm_clmulepi64_si128(x4, k1k2, 0x11);
    x1 = _mm_xor_si128(_mm_xor_si128(x1, x5), _mm_loadu_si128((const __m128i*)(p + 0)));
    x2 = _mm_xor_si128(_mm_xor_si128(x2, x6), _mm_loadu_si128((const __m128i*)(p + 16)));
    x3 = _mm_xor_si128(_mm_xor_si128(x3, x7), _mm_loadu_si128((const __m128i*)(p + 32)));
    x4 = _mm_xor_si128(_mm_xor_si128(x4, x8), _mm_loadu_si128((const __m128i*)(p + 48)));
    p += 64;
    size -= 64;
  }

  __m128i x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
  x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), x2), x5);
  x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
  x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), x3), x5);
  x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
  x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11), x4), x5);
  while (size >= 16) {
    x5 = _mm_clmulepi64_si128(x1, k3k4, 0x00);
    x1 = _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x1, k3k4, 0x11),
                                     _mm_loadu_si128((const __m128i*)p)),
                       x5);
    p += 16;
    size -= 16;
  }

  // 128 to 64 bits, 64 to 32, then Barrett.
  x2 = _mm_clmulepi64_si128(x1, k3k4, 0x10);
  x1 = _mm_xor_si128(_mm_srli_si128(x1, 8), x2);
  x2 = _mm_srli_si128(x1, 4);
  x1 = _mm_and_si128(x1, low32);
  x1 = _mm_xor_si128(_mm_clmulepi64_si128(x1, k5, 0x00), x2);
  x2 = _mm_and_si128(x1, low32);
  x2 = _mm_clmulepi64_si128(x2, poly, 0x10);
  x2 = _mm_and_si128(x2, low32);
  x2 = _mm_clmulepi64_si128(x2, poly, 0x00);
  x1 = _mm_xor_si128(x1, x2);
  return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(x1, 4));
}
#endif

uint32_t Crc32Update(uint32_t crc, const void* data, size_t size) {
  if (g_crcTable[1] == 0) BuildCrcTable();
  const uint8_t* p = (const uint8_t*)data;
#ifdef KEZ_CRC_CLMUL
  if (size >= 64 && ProcessorHasClmul()) {
    size_t whole = size & ~(size_t)15;
    crc = Crc32Clmul(crc, p, whole);
    p += whole;
    size -= whole;
  }
#endif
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
