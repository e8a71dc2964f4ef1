/*
 * Encrypts with AES-128 in CBC mode using four 256-entry tables that merge SubBytes and MixColumns
 * into lookups. The tables are built from the shared S-box when the first encryptor is
 * constructed. SetEncryptionKey loads the IV as the chain and expands the key. Each later
 * EncryptCbc call then continues the chain from the last ciphertext block of the call before.
 */
#include "pack/aes_encryptor.h"

#include <string.h>

#include "crypt/aes_tables.h"
#include "crypt/secure_wipe.h"

// SubBytes + MixColumns, one table per row rotation; enc[0][0] is non-zero once built.
static uint32_t s_enc[4][256];

static void BuildEncryptionTables() {
  // sbox[0] is 0x63, so a built s_enc[0][0] is 0xC66363A5 (bytes 2·s, s, s, 3·s from the top) and
  // never zero.
  if (s_enc[0][0] != 0) return;
  BuildAesTables();
  for (int i = 0; i < 256; i++) {
    uint8_t s = g_aes.sbox[i];
    uint32_t w = ((uint32_t)AesMul(s, 2) << 24) | ((uint32_t)s << 16) | ((uint32_t)s << 8) |
                 AesMul(s, 3);
    for (int k = 0; k < 4; k++) {
      s_enc[k][i] = w;
      // Each next table is the previous word rotated right by a byte; s_enc[1] holds 3·s, 2·s, s,
      // s, which is the MixColumns column for a byte from the next row.
      w = (w >> 8) | (w << 24);
    }
  }
}

AesEncryptor::AesEncryptor() {
  BuildEncryptionTables();
  memset(chain, 0, sizeof(chain));
  memset(roundKeys, 0, sizeof(roundKeys));
}

AesEncryptor::~AesEncryptor() { Wipe(); }

void AesEncryptor::Wipe() {
  SecureWipe(chain, sizeof(chain));
  SecureWipe(roundKeys, sizeof(roundKeys));
}

void AesEncryptor::SetEncryptionKey(const uint8_t key[16], const uint8_t iv[16]) {
  memcpy(chain, iv, 16);
  ExpandAesKey128(key, roundKeys);
}

// Output word j takes row 0 from input word j, row 1 from j+1, row 2 from j+2 and row 3 from j+3
// (mod 4), which carries out ShiftRows.
#define AES_ENC_ROUND(o0, o1, o2, o3, i0, i1, i2, i3, rk)                          \
  o0 = e0[i0 >> 24] ^ e1[(i1 >> 16) & 0xFF] ^ e2[(i2 >> 8) & 0xFF] ^ e3[i3 & 0xFF] ^ \
       (rk)[0];                                                                    \
  o1 = e0[i1 >> 24] ^ e1[(i2 >> 16) & 0xFF] ^ e2[(i3 >> 8) & 0xFF] ^ e3[i0 & 0xFF] ^ \
       (rk)[1];                                                                    \
  o2 = e0[i2 >> 24] ^ e1[(i3 >> 16) & 0xFF] ^ e2[(i0 >> 8) & 0xFF] ^ e3[i1 & 0xFF] ^ \
       (rk)[2];                                                                    \
  o3 = e0[i3 >> 24] ^ e1[(i0 >> 16) & 0xFF] ^ e2[(i1 >> 8) & 0xFF] ^ e3[i2 & 0xFF] ^ \
       (rk)[3];

// The last round has no MixColumns, so it uses the plain S-box and shifts each byte back into its
// row.
static inline uint32_t LastRoundWord(const uint8_t* s, uint32_t a, uint32_t b, uint32_t c,
                                     uint32_t d, uint32_t k) {
  return (((uint32_t)s[a >> 24] << 24) | ((uint32_t)s[(b >> 16) & 0xFF] << 16) |
          ((uint32_t)s[(c >> 8) & 0xFF] << 8) | s[d & 0xFF]) ^
         k;
}

int AesEncryptor::EncryptCbc(const uint8_t* input, int length, uint8_t* output) {
  // Only whole blocks count: length 40 encrypts 2 blocks and returns 32, leaving the last 8 bytes
  // as they were; a length of 1 to 15 returns 0.
  if (input == nullptr || length <= 0) return 0;
  int blocks = length / 16;
  const uint32_t* e0 = s_enc[0];
  const uint32_t* e1 = s_enc[1];
  const uint32_t* e2 = s_enc[2];
  const uint32_t* e3 = s_enc[3];
  const uint8_t* sb = g_aes.sbox;
  const uint32_t* rk = roundKeys;
  uint32_t c0 = AesLoadBe32(chain), c1 = AesLoadBe32(chain + 4);
  uint32_t c2 = AesLoadBe32(chain + 8), c3 = AesLoadBe32(chain + 12);

  for (int n = 0; n < blocks; n++, input += 16, output += 16) {
    // The plaintext is XORed with the previous ciphertext (the IV for the first block) and round
    // key 0 in one step.
    uint32_t s0 = AesLoadBe32(input) ^ c0 ^ rk[0];
    uint32_t s1 = AesLoadBe32(input + 4) ^ c1 ^ rk[1];
    uint32_t s2 = AesLoadBe32(input + 8) ^ c2 ^ rk[2];
    uint32_t s3 = AesLoadBe32(input + 12) ^ c3 ^ rk[3];
    uint32_t t0, t1, t2, t3;
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 4)
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 8)
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 12)
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 16)
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 20)
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 24)
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 28)
    AES_ENC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 32)
    AES_ENC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 36)
    c0 = LastRoundWord(sb, t0, t1, t2, t3, rk[40]);
    // The ciphertext stays in c0..c3 as the chain for the next block; all 16 input bytes were read
    // before any store, so output may equal input.
    c1 = LastRoundWord(sb, t1, t2, t3, t0, rk[41]);
    c2 = LastRoundWord(sb, t2, t3, t0, t1, rk[42]);
    c3 = LastRoundWord(sb, t3, t0, t1, t2, rk[43]);
    AesStoreBe32(output, c0);
    AesStoreBe32(output + 4, c1);
    AesStoreBe32(output + 8, c2);
    AesStoreBe32(output + 12, c3);
  }
  // Saving the chain lets the next call continue the same CBC stream.
  AesStoreBe32(chain, c0);
  AesStoreBe32(chain + 4, c1);
  AesStoreBe32(chain + 8, c2);
  AesStoreBe32(chain + 12, c3);
  return blocks * 16;
}
