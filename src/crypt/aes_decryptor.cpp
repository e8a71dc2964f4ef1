/*
 * Performs AES-128 CBC decryption over the shared tables. The constructor builds the tables.
 * SetDecryptionKey, which must come before DecryptCbc, expands the key and puts its middle round
 * keys into inverse-MixColumns form. DecryptCbc then runs the equivalent inverse cipher over whole
 * blocks and carries the last ciphertext block in chain between calls. AesDecryptInPlace adapts
 * this to the data stream's hook in pieces of at most 0x40000000 bytes.
 */
#include "crypt/aes_decryptor.h"

#include <string.h>

#include "crypt/aes_tables.h"
#include "crypt/secure_wipe.h"

// The tables are built before any key is expanded; mode stays 0 until SetDecryptionKey is called.
AesDecryptor::AesDecryptor() {
  BuildAesTables();
  mode = 0;
  memset(chain, 0, sizeof(chain));
  memset(roundKeys, 0, sizeof(roundKeys));
  memset(derivedKey, 0, sizeof(derivedKey));
  memset(derivedIv, 0, sizeof(derivedIv));
}

AesDecryptor::~AesDecryptor() { Wipe(); }

void AesDecryptor::Wipe() {
  SecureWipe(chain, sizeof(chain));
  SecureWipe(roundKeys, sizeof(roundKeys));
  SecureWipe(derivedKey, sizeof(derivedKey));
  SecureWipe(derivedIv, sizeof(derivedIv));
  mode = 0;
}

static inline uint32_t InvMixColumn(uint32_t w) {
  // dec[k][sbox[b]] multiplies b by the inverse MixColumns coefficients.
  return g_aes.dec[0][g_aes.sbox[w >> 24]] ^ g_aes.dec[1][g_aes.sbox[(w >> 16) & 0xFF]] ^
         g_aes.dec[2][g_aes.sbox[(w >> 8) & 0xFF]] ^ g_aes.dec[3][g_aes.sbox[w & 0xFF]];
}

void AesDecryptor::SetDecryptionKey(uint32_t newMode, const uint8_t key[16],
                                    const uint8_t iv[16]) {
  mode = newMode;
  memcpy(chain, iv, 16);
  ExpandAesKey128(key, roundKeys);
  // Only mode 1 converts round keys 1 to 9 (words 4 to 39); keys 0 and 10 stay plain because the
  // first and last decryption steps have no InvMixColumns. With any other mode the schedule stays
  // in encryption form.
  if (mode == 1) {
    for (int i = 4; i < 40; i++) roundKeys[i] = InvMixColumn(roundKeys[i]);
  }
}

// One round of the equivalent inverse cipher: d0 to d3 do InvSubBytes and InvMixColumns in one
// lookup per byte, and each output word takes its bytes from four input words in inverse ShiftRows
// order, then XORs the round key.
#define AES_DEC_ROUND(o0, o1, o2, o3, i0, i1, i2, i3, rk)                          \
  o0 = d0[i0 >> 24] ^ d1[(i3 >> 16) & 0xFF] ^ d2[(i2 >> 8) & 0xFF] ^ d3[i1 & 0xFF] ^ \
       (rk)[0];                                                                    \
  o1 = d0[i1 >> 24] ^ d1[(i0 >> 16) & 0xFF] ^ d2[(i3 >> 8) & 0xFF] ^ d3[i2 & 0xFF] ^ \
       (rk)[1];                                                                    \
  o2 = d0[i2 >> 24] ^ d1[(i1 >> 16) & 0xFF] ^ d2[(i0 >> 8) & 0xFF] ^ d3[i3 & 0xFF] ^ \
       (rk)[2];                                                                    \
  o3 = d0[i3 >> 24] ^ d1[(i2 >> 16) & 0xFF] ^ d2[(i1 >> 8) & 0xFF] ^ d3[i0 & 0xFF] ^ \
       (rk)[3];

// The final round has no MixColumns: bytes pass through invSbox alone, in the same ShiftRows
// order, and k is XORed in.
static inline uint32_t LastRoundWord(const uint8_t* is, uint32_t a, uint32_t b, uint32_t c,
                                     uint32_t d, uint32_t k) {
  return (((uint32_t)is[a >> 24] << 24) | ((uint32_t)is[(b >> 16) & 0xFF] << 16) |
          ((uint32_t)is[(c >> 8) & 0xFF] << 8) | is[d & 0xFF]) ^
         k;
}

int AesDecryptor::DecryptCbc(const uint8_t* input, int length, uint8_t* output) {
  if (input == nullptr || length <= 0) return 0;
  // Bytes beyond the last multiple of 16 are neither decrypted nor counted: a length of 40 gives 2
  // blocks and returns 32.
  int blocks = length / 16;
  const uint32_t* d0 = g_aes.dec[0];
  const uint32_t* d1 = g_aes.dec[1];
  const uint32_t* d2 = g_aes.dec[2];
  const uint32_t* d3 = g_aes.dec[3];
  const uint8_t* is = g_aes.invSbox;
  const uint32_t* rk = roundKeys;
  uint32_t c0 = AesLoadBe32(chain), c1 = AesLoadBe32(chain + 4);
  uint32_t c2 = AesLoadBe32(chain + 8), c3 = AesLoadBe32(chain + 12);

  for (int n = 0; n < blocks; n++, input += 16, output += 16) {
    uint32_t in0 = AesLoadBe32(input), in1 = AesLoadBe32(input + 4);
    uint32_t in2 = AesLoadBe32(input + 8), in3 = AesLoadBe32(input + 12);
    // Round keys are applied in reverse: words 40 to 43 first, then 36 down to 4 in the rounds,
    // and words 0 to 3 last.
    uint32_t s0 = in0 ^ rk[40], s1 = in1 ^ rk[41], s2 = in2 ^ rk[42], s3 = in3 ^ rk[43];
    uint32_t t0, t1, t2, t3;
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 36)
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 32)
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 28)
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 24)
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 20)
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 16)
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 12)
    AES_DEC_ROUND(s0, s1, s2, s3, t0, t1, t2, t3, rk + 8)
    AES_DEC_ROUND(t0, t1, t2, t3, s0, s1, s2, s3, rk + 4)
    s0 = LastRoundWord(is, t0, t3, t2, t1, rk[0]);
    s1 = LastRoundWord(is, t1, t0, t3, t2, rk[1]);
    s2 = LastRoundWord(is, t2, t1, t0, t3, rk[2]);
    s3 = LastRoundWord(is, t3, t2, t1, t0, rk[3]);
    // The ciphertext is already in registers, so output may overwrite input.
    AesStoreBe32(output, s0 ^ c0);
    AesStoreBe32(output + 4, s1 ^ c1);
    AesStoreBe32(output + 8, s2 ^ c2);
    AesStoreBe32(output + 12, s3 ^ c3);
    // This block's ciphertext becomes the chaining value for the next block.
    c0 = in0;
    c1 = in1;
    c2 = in2;
    c3 = in3;
  }
  // Stored back so that the next call continues the same CBC chain.
  AesStoreBe32(chain, c0);
  AesStoreBe32(chain + 4, c1);
  AesStoreBe32(chain + 8, c2);
  AesStoreBe32(chain + 12, c3);
  return blocks * 16;
}

void AesDecryptInPlace(void* state, uint8_t* data, size_t length) {
  AesDecryptor* dec = (AesDecryptor*)state;
  // Reads are bounded by the stream's int32 buffer sizes; stay in int range anyway.
  while (length > 0) {
    // Pieces of 0x40000000 bytes keep the int cast positive; being a multiple of 16, each piece
    // but the last ends on a block boundary, so the chain runs on unbroken.
    size_t piece = length > 0x40000000u ? 0x40000000u : length;
    dec->DecryptCbc(data, (int)piece, data);
    data += piece;
    length -= piece;
  }
}
