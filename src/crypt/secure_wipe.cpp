/*
 * Zeroes size bytes one at a time through a volatile pointer.
 */
#include "crypt/secure_wipe.h"

void SecureWipe(void* data, size_t size) {
  volatile unsigned char* p = (volatile unsigned char*)data;
  while (size-- > 0) *p++ = 0;
}
