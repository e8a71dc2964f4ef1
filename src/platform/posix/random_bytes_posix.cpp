/*
 * Fills a buffer from /dev/urandom, retrying interrupted and short reads.
 */
#include "platform/random_bytes.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

bool GetRandomBytes(void* data, size_t size) {
  int fd = open("/dev/urandom", O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    memset(data, 0, size);
    return false;
  }
  unsigned char* p = (unsigned char*)data;
  size_t done = 0;
  while (done < size) {
    ssize_t n = read(fd, p + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += (size_t)n;
  }
  close(fd);
  // A failed open, a read error or end of data zeroes the whole buffer and returns false, so
  // partial output is never handed back.
  if (done != size) {
    memset(data, 0, size);
    return false;
  }
  return true;
}
