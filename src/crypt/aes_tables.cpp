/*
 * Builds the AES tables in g_aes once and expands 128-bit keys. The S-box takes inverses from
 * exp/log tables of generator 3, then applies the affine transform; the inverse S-box and four
 * rotated inverse-MixColumns tables follow from it. ExpandAesKey128 builds the tables itself when
 * needed.
 */
#include "crypt/aes_tables.h"

AesTables g_aes;

static inline uint8_t XTime(uint8_t x) { return (uint8_t)((x << 1) ^ ((x & 0x80) ? 0x1B : 0)); }

// Shift-and-add multiplication in GF(2^8): AesMul(3, 3) adds 3 and 6 to give 5.
uint8_t AesMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b != 0) {
    if (b & 1) r ^= a;
    a = XTime(a);
    b >>= 1;
  }
  return r;
}

static inline uint32_t Ror8(uint32_t x) { return (x >> 8) | (x << 24); }

void BuildAesTables() {
  if (AesTablesBuilt()) return;
  // Powers and logarithms of the generator 3.
  uint8_t exp[256], log[256];
  uint8_t x = 1;
  for (int i = 0; i < 256; i++) {
    exp[i] = x;
    log[x] = (uint8_t)i;
    // Adding XTime(x) to x multiplies it by 3.
    x ^= XTime(x);
  }
  log[1] = 0;  // 3^255 == 1 overwrote it with 255

  uint8_t r = 1;
  for (int i = 0; i < 30; i++) {
    g_aes.rcon[i] = r;
    r = XTime(r);
  }

  uint8_t sbox[256];
  for (int i = 0; i < 256; i++) {
    // The inverse of i is 3^(255 - log i); 0 has no inverse and maps to 0.
    uint8_t inv = (i == 0) ? 0 : exp[255 - log[i]];
    // Affine transform: b ^ rol1 ^ rol2 ^ rol3 ^ rol4 ^ 0x63.
    uint8_t s = inv;
    uint8_t t = inv;
    for (int k = 0; k < 4; k++) {
      t = (uint8_t)((t << 1) | (t >> 7));
      s ^= t;
    }
    sbox[i] = (uint8_t)(s ^ 0x63);
  }
  for (int i = 0; i < 256; i++) g_aes.invSbox[sbox[i]] = (uint8_t)i;

  for (int i = 0; i < 256; i++) {
    uint8_t v = g_aes.invSbox[i];
    uint32_t w = ((uint32_t)AesMul(v, 0x0E) << 24) | ((uint32_t)AesMul(v, 0x09) << 16) |
                 ((uint32_t)AesMul(v, 0x0D) << 8) | AesMul(v, 0x0B);
    for (int k = 0; k < 4; k++) {
      g_aes.dec[k][i] = w;
      w = Ror8(w);
    }
  }
  // The S-box goes in last: its first entry marks the tables as built.
  for (int i = 0; i < 256; i++) g_aes.sbox[i] = sbox[i];
}

void ExpandAesKey128(const uint8_t key[16], uint32_t rk[44]) {
  BuildAesTables();
  for (int i = 0; i < 4; i++) rk[i] = AesLoadBe32(key + 4 * i);
  for (int i = 4; i < 44; i++) {
    uint32_t t = rk[i - 1];
    // Every fourth word is rotated left one byte, substituted, and XORed with rcon[0] to rcon[9].
    if ((i & 3) == 0) {
      t = ((uint32_t)g_aes.sbox[(t >> 16) & 0xFF] << 24) |
          ((uint32_t)g_aes.sbox[(t >> 8) & 0xFF] << 16) |
          ((uint32_t)g_aes.sbox[t & 0xFF] << 8) | g_aes.sbox[t >> 24];
      t ^= (uint32_t)g_aes.rcon[i / 4 - 1] << 24;
    }
    rk[i] = rk[i - 4] ^ t;
  }
}
