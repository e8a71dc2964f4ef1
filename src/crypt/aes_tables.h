// Tables shared by AES-128 decryption (here) and encryption (the writer), built at run
// time into static storage: the stub carries code, not 10 KiB of constants.
// Words hold a state column with row 0 in the most significant byte.
#pragma once
#include <stdint.h>

struct AesTables {
  uint8_t sbox[256];
  uint8_t invSbox[256];
  uint32_t dec[4][256];  // InvSubBytes + InvMixColumns, one table per row rotation
  uint8_t rcon[30];
};

extern AesTables g_aes;

// Builds g_aes once (sbox[0] is 0x63 when built); later calls return at once.
void BuildAesTables();
inline bool AesTablesBuilt() { return g_aes.sbox[0] != 0; }

// FIPS-197 key expansion for a 128-bit key: 44 words, 11 round keys.
void ExpandAesKey128(const uint8_t key[16], uint32_t roundKeys[44]);

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x + 1.
uint8_t AesMul(uint8_t a, uint8_t b);

static inline uint32_t AesLoadBe32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}
static inline void AesStoreBe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)(v >> 24);
  p[1] = (uint8_t)(v >> 16);
  p[2] = (uint8_t)(v >> 8);
  p[3] = (uint8_t)v;
}
