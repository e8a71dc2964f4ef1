/*
 * Process exit, errno as the system error value, and a millisecond tick from the monotonic clock.
 */
#include "platform/process.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

void ExitProcessNow(int32_t code) {
    fflush(stdout);
    fflush(stderr);
    // _exit skips stdio flushing, hence the flushes above. Only the low 8 bits of code reach the
    // parent.
    _exit(code & 0xFF);
}

uint32_t GetLastSystemError() { return (uint32_t)errno; }
void SetLastSystemError(uint32_t value) { errno = (int)value; }

#include <time.h>

uint32_t TickCountMs() {
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    // Truncated to 32 bits, so the count wraps about every 49.7 days; only differences are
    // meaningful.
    return (uint32_t)(ts.tv_sec * 1000u + ts.tv_nsec / 1000000u);
}
