// Key derivation time and AES-CBC / CRC-32 throughput.
// Usage: crypt_bench [megabytes]   (default 64)
// Times are thread CPU time on posix, wall time on Windows.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

#include "bench_util.h"
#include "crypt/aes_decryptor.h"
#include "crypt/crc32.h"
#include "crypt/password_key.h"
#include "pack/aes_encryptor.h"

// Takes the best of five derivations, in milliseconds of thread CPU time (wall time on Windows).
// The key and IV produced are thrown away; only the time counts.
static double BestDerivationMs(const char* password, const uint8_t* salt, bool flag) {
  BenchBest best;
  uint8_t key[16], iv[16];
  for (int run = 0; run < 5; run++) {
    double t = BenchThreadCpuSeconds();
    DeriveKeyAndIv(password, salt, flag, key, iv);
    best.add((BenchThreadCpuSeconds() - t) * 1000.0);
  }
  return best.seconds;
}

// Best of 3 rounds of `megabytes` calls of pass, in seconds.
template <class Pass>
static double BestOf3(size_t megabytes, Pass pass) {
  BenchBest best;
  for (int run = 0; run < 3; run++) {
    double t = BenchThreadCpuSeconds();
    // Each call of pass handles the 1 MiB buffer once, so a round covers megabytes MiB and the
    // printed rate is megabytes × 1048576 / 1e6 / seconds; for example, 64 MiB in 0.5 s gives
    // 134.2 MB/s.
    for (size_t m = 0; m < megabytes; m++) pass();
    best.add(BenchThreadCpuSeconds() - t);
  }
  return best.seconds;
}

int main(int argc, char** argv) {
  // A missing, non-numeric or zero argument gives 64 MiB per round.
  size_t megabytes = argc > 1 ? (size_t)atoi(argv[1]) : 64;
  if (megabytes == 0) megabytes = 64;
  const uint8_t salt[8] = {1, 2, 3, 4, 5, 6, 7, 8};

  printf("key derivation, best of 5:\n");
  printf("  8 chars + salt, version flag on : %7.2f ms\n", BestDerivationMs("password", salt, true));
  printf("  8 chars + salt, version flag off: %7.2f ms\n", BestDerivationMs("password", salt, false));
  const char* longPassword = "The quick brown fox jumps over the dogs!";
  printf("  40 chars + salt, flag on        : %7.2f ms\n", BestDerivationMs(longPassword, salt, true));
  printf("  40 chars + salt, flag off       : %7.2f ms\n", BestDerivationMs(longPassword, salt, false));

  // 1 MiB buffer decrypted in place repeatedly, as the data stream does.
  const size_t bufferSize = 1 << 20;
  std::vector<uint8_t> buffer(bufferSize);
  for (size_t i = 0; i < bufferSize; i++) buffer[i] = (uint8_t)(i * 31 + 7);
  uint8_t key[16], iv[16];
  for (int i = 0; i < 16; i++) {
    key[i] = (uint8_t)(i * 17 + 3);
    iv[i] = (uint8_t)i;
  }

  AesDecryptor dec;
  dec.SetDecryptionKey(1, key, iv);
  // The buffer is decrypted in place, so each pass works on whatever the previous pass left in it.
  double best = BestOf3(megabytes, [&] { dec.DecryptCbc(buffer.data(), (int)bufferSize, buffer.data()); });
  printf("AES-128-CBC decryption: %7.1f MB/s (%zu MiB, best of 3)\n",
         megabytes * 1048576.0 / 1e6 / best, megabytes);

  AesEncryptor enc;
  enc.SetEncryptionKey(key, iv);
  // Encryption goes on in place on the buffer as decryption left it.
  best = BestOf3(megabytes, [&] { enc.EncryptCbc(buffer.data(), (int)bufferSize, buffer.data()); });
  printf("AES-128-CBC encryption: %7.1f MB/s\n", megabytes * 1048576.0 / 1e6 / best);

  // The table is built before the first Crc32Update. crc is carried on through every pass of all
  // three rounds and printed, so the value covers three rounds of megabytes MiB each.
  BuildCrcTable();
  uint32_t crc = 0xFFFFFFFFu;
  best = BestOf3(megabytes, [&] { crc = Crc32Update(crc, buffer.data(), bufferSize); });
  printf("CRC-32: %7.1f MB/s (%08x)\n", megabytes * 1048576.0 / 1e6 / best, crc);
  return 0;
}
