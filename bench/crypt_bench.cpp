// Key derivation time and AES-CBC / CRC-32 throughput.
// Usage: crypt_bench [megabytes]   (default 64)
// Times are thread CPU time on posix, wall time on Windows.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "crypt/aes_decryptor.h"
#include "crypt/crc32.h"
#include "crypt/password_key.h"
#include "pack/aes_encryptor.h"

#ifndef _WIN32
#include <time.h>
#endif

// Thread CPU time where the system has it, so that other jobs on a busy machine do not
// inflate the figures; wall time elsewhere.
struct Clock {
  typedef double time_point;
  static double now() {
#ifndef _WIN32
    timespec ts;
    if (clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts) == 0) return ts.tv_sec + ts.tv_nsec * 1e-9;
#endif
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
  }
};

static double Seconds(Clock::time_point start) { return Clock::now() - start; }

static double BestDerivationMs(const char* password, const uint8_t* salt, bool flag) {
  double best = 1e9;
  uint8_t key[16], iv[16];
  for (int run = 0; run < 5; run++) {
    Clock::time_point t = Clock::now();
    DeriveKeyAndIv(password, salt, flag, key, iv);
    best = std::min(best, Seconds(t) * 1000.0);
  }
  return best;
}

int main(int argc, char** argv) {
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
  double best = 1e9;
  for (int run = 0; run < 3; run++) {
    Clock::time_point t = Clock::now();
    for (size_t m = 0; m < megabytes; m++) dec.DecryptCbc(buffer.data(), (int)bufferSize, buffer.data());
    best = std::min(best, Seconds(t));
  }
  printf("AES-128-CBC decryption: %7.1f MB/s (%zu MiB, best of 3)\n",
         megabytes * 1048576.0 / 1e6 / best, megabytes);

  AesEncryptor enc;
  enc.SetEncryptionKey(key, iv);
  best = 1e9;
  for (int run = 0; run < 3; run++) {
    Clock::time_point t = Clock::now();
    for (size_t m = 0; m < megabytes; m++) enc.EncryptCbc(buffer.data(), (int)bufferSize, buffer.data());
    best = std::min(best, Seconds(t));
  }
  printf("AES-128-CBC encryption: %7.1f MB/s\n", megabytes * 1048576.0 / 1e6 / best);

  BuildCrcTable();
  uint32_t crc = 0xFFFFFFFFu;
  best = 1e9;
  for (int run = 0; run < 3; run++) {
    Clock::time_point t = Clock::now();
    for (size_t m = 0; m < megabytes; m++) crc = Crc32Update(crc, buffer.data(), bufferSize);
    best = std::min(best, Seconds(t));
  }
  printf("CRC-32: %7.1f MB/s (%08x)\n", megabytes * 1048576.0 / 1e6 / best, crc);
  return 0;
}
