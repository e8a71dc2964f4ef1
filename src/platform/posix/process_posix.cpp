#include "platform/process.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

void ExitProcessNow(int32_t code) {
    fflush(stdout);
    fflush(stderr);
    _exit(code & 0xFF);
}

uint32_t GetLastSystemError() { return (uint32_t)errno; }
void SetLastSystemError(uint32_t value) { errno = (int)value; }
