// SHA-1 for the password key derivation.
//
// Two things differ from a textbook interface, and the key derivation depends on both:
// - preserveInput == false lets a transform work directly on a 64-byte stretch of the
//   caller's data and leave the message-schedule words in it. Only stretches taken
//   straight from the caller are touched: bytes that first go through the context
//   buffer are never rewritten. Keys of older archives depend on this rewrite.
// - The result is the five state words, not 20 bytes.
// The context is a plain value and may be copied mid-stream.
#pragma once
#include <stddef.h>
#include <stdint.h>

struct Sha1Context {
  uint32_t state[5];
  uint32_t countLow;   // message length in bits, low half
  uint32_t countHigh;  // high half
  uint8_t buffer[64];  // bytes not yet transformed
};

void Sha1Init(Sha1Context* ctx);

// Absorbs size bytes. With preserveInput false, every 64-byte stretch of data that is
// transformed directly (not via the context buffer) is overwritten with schedule words.
void Sha1Update(Sha1Context* ctx, uint8_t* data, uint32_t size, bool preserveInput);

// Same, for data that must not change (always preserves the input).
inline void Sha1UpdateConst(Sha1Context* ctx, const void* data, uint32_t size) {
  Sha1Update(ctx, (uint8_t*)data, size, true);
}

// Pads, writes h0..h4 to digest and wipes the context.
void Sha1Final(Sha1Context* ctx, uint32_t digest[5], bool preserveInput);

// Compresses one block. With preserveInput false the block afterwards holds the
// schedule words W[64..79] (each at index t mod 16, little-endian).
void Sha1Transform(uint32_t state[5], uint8_t block[64], bool preserveInput);

// Writes the five words most significant byte first: the usual 20-byte digest.
void Sha1DigestBytes(const uint32_t digest[5], uint8_t out[20]);
