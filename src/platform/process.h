// Process-level services of the platform layer.
#pragma once
#include <stdint.h>

// Ends the process at once with the code (ExitProcess / _exit after flushing).
[[noreturn]] void ExitProcessNow(int32_t code);

// The thread's last system error (GetLastError / errno), saved and restored
// around reports so that callers can still examine it.
uint32_t GetLastSystemError();
void SetLastSystemError(uint32_t value);

// Milliseconds since an arbitrary start; wraps.
uint32_t TickCountMs();
