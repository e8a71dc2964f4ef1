#include "crypt/sha1.h"

#include <string.h>

#include "crypt/secure_wipe.h"

static inline uint32_t Rol(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

static inline uint32_t LoadBe32(const uint8_t* p) {
  return ((uint32_t)p[0] << 24) | ((uint32_t)p[1] << 16) | ((uint32_t)p[2] << 8) | p[3];
}

static inline void StoreLe32(uint8_t* p, uint32_t v) {
  p[0] = (uint8_t)v;
  p[1] = (uint8_t)(v >> 8);
  p[2] = (uint8_t)(v >> 16);
  p[3] = (uint8_t)(v >> 24);
}

void Sha1Init(Sha1Context* ctx) {
  ctx->state[0] = 0x67452301u;
  ctx->state[1] = 0xEFCDAB89u;
  ctx->state[2] = 0x98BADCFEu;
  ctx->state[3] = 0x10325476u;
  ctx->state[4] = 0xC3D2E1F0u;
  ctx->countLow = 0;
  ctx->countHigh = 0;
}

// The schedule runs in a 16-word ring. The working words stay in a local array; when
// the caller does not ask to preserve the block, the final ring is stored back into it,
// which is exactly what remains after an in-place schedule.
#define SHA1_W(t) (w[(t) & 15] = Rol(w[((t) + 13) & 15] ^ w[((t) + 8) & 15] ^ \
                                      w[((t) + 2) & 15] ^ w[(t) & 15], 1))
#define SHA1_R0(v, x, y, z, u, t) \
  u += ((x & (y ^ z)) ^ z) + w[t] + 0x5A827999u + Rol(v, 5); x = Rol(x, 30);
#define SHA1_R1(v, x, y, z, u, t) \
  u += ((x & (y ^ z)) ^ z) + SHA1_W(t) + 0x5A827999u + Rol(v, 5); x = Rol(x, 30);
#define SHA1_R2(v, x, y, z, u, t) \
  u += (x ^ y ^ z) + SHA1_W(t) + 0x6ED9EBA1u + Rol(v, 5); x = Rol(x, 30);
// Majority as a sum of two disjoint terms: shorter dependency chains than OR.
#define SHA1_R3(v, x, y, z, u, t) \
  u += ((x & y) + ((x ^ y) & z)) + SHA1_W(t) + 0x8F1BBCDCu + Rol(v, 5); x = Rol(x, 30);
#define SHA1_R4(v, x, y, z, u, t) \
  u += (x ^ y ^ z) + SHA1_W(t) + 0xCA62C1D6u + Rol(v, 5); x = Rol(x, 30);

void Sha1Transform(uint32_t state[5], uint8_t block[64], bool preserveInput) {
  uint32_t w[16];
  for (int i = 0; i < 16; i++) w[i] = LoadBe32(block + 4 * i);
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4];

  // Five rounds a step bring the five words back to their places, so each group is a
  // short loop of one unrolled step: a fifth of the code of a full unrolling, at
  // nearly its speed (the key derivation hashes 2^18 blocks per key).
  int t = 0;
  for (; t < 15; t += 5) {
    SHA1_R0(a, b, c, d, e, t) SHA1_R0(e, a, b, c, d, t + 1) SHA1_R0(d, e, a, b, c, t + 2)
    SHA1_R0(c, d, e, a, b, t + 3) SHA1_R0(b, c, d, e, a, t + 4)
  }
  SHA1_R0(a, b, c, d, e, 15) SHA1_R1(e, a, b, c, d, 16) SHA1_R1(d, e, a, b, c, 17)
  SHA1_R1(c, d, e, a, b, 18) SHA1_R1(b, c, d, e, a, 19)
  for (t = 20; t < 40; t += 5) {
    SHA1_R2(a, b, c, d, e, t) SHA1_R2(e, a, b, c, d, t + 1) SHA1_R2(d, e, a, b, c, t + 2)
    SHA1_R2(c, d, e, a, b, t + 3) SHA1_R2(b, c, d, e, a, t + 4)
  }
  for (; t < 60; t += 5) {
    SHA1_R3(a, b, c, d, e, t) SHA1_R3(e, a, b, c, d, t + 1) SHA1_R3(d, e, a, b, c, t + 2)
    SHA1_R3(c, d, e, a, b, t + 3) SHA1_R3(b, c, d, e, a, t + 4)
  }
  for (; t < 80; t += 5) {
    SHA1_R4(a, b, c, d, e, t) SHA1_R4(e, a, b, c, d, t + 1) SHA1_R4(d, e, a, b, c, t + 2)
    SHA1_R4(c, d, e, a, b, t + 3) SHA1_R4(b, c, d, e, a, t + 4)
  }

  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;

  if (!preserveInput) {
    for (int i = 0; i < 16; i++) StoreLe32(block + 4 * i, w[i]);
  }
}

void Sha1Update(Sha1Context* ctx, uint8_t* data, uint32_t size, bool preserveInput) {
  uint32_t j = (ctx->countLow >> 3) & 63;
  uint32_t before = ctx->countLow;
  ctx->countLow += size << 3;
  if (ctx->countLow < before) ctx->countHigh++;
  ctx->countHigh += size >> 29;

  uint32_t i = 0;
  if (j + size > 63) {
    i = 64 - j;
    memcpy(ctx->buffer + j, data, i);
    Sha1Transform(ctx->state, ctx->buffer, preserveInput);
    for (; i + 63 < size; i += 64) Sha1Transform(ctx->state, data + i, preserveInput);
    j = 0;
  }
  if (size > i) memcpy(ctx->buffer + j, data + i, size - i);
}

void Sha1Final(Sha1Context* ctx, uint32_t digest[5], bool preserveInput) {
  uint8_t count[8];
  for (int k = 0; k < 4; k++) {
    count[k] = (uint8_t)(ctx->countHigh >> (24 - 8 * k));
    count[4 + k] = (uint8_t)(ctx->countLow >> (24 - 8 * k));
  }
  // 0x80, then zeros up to byte 56 of the last block, then the bit count.
  uint8_t pad[72];
  memset(pad, 0, sizeof(pad));
  pad[0] = 0x80;
  uint32_t used = (ctx->countLow >> 3) & 63;
  uint32_t padLength = (used < 56) ? 56 - used : 120 - used;
  Sha1Update(ctx, pad, padLength, preserveInput);
  Sha1Update(ctx, count, 8, preserveInput);
  for (int k = 0; k < 5; k++) digest[k] = ctx->state[k];
  SecureWipe(ctx, sizeof(*ctx));
  SecureWipe(count, sizeof(count));
}

void Sha1DigestBytes(const uint32_t digest[5], uint8_t out[20]) {
  for (int k = 0; k < 5; k++) {
    out[4 * k] = (uint8_t)(digest[k] >> 24);
    out[4 * k + 1] = (uint8_t)(digest[k] >> 16);
    out[4 * k + 2] = (uint8_t)(digest[k] >> 8);
    out[4 * k + 3] = (uint8_t)digest[k];
  }
}
