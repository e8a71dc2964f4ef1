// Process-level services of the platform layer.
#pragma once
#include <stdint.h>
#ifndef _WIN32
#include <errno.h>
#endif

// Ends the process at once with the code (ExitProcess / _exit after flushing).
[[noreturn]] void ExitProcessNow(int32_t code);

// The thread's last system error (GetLastError / errno), saved and restored
// around reports so that callers can still examine it.
uint32_t GetLastSystemError();
void SetLastSystemError(uint32_t value);
#ifdef _WIN32
const uint32_t kErrorNameTooLong = 206;  // ERROR_FILENAME_EXCED_RANGE
#else
const uint32_t kErrorNameTooLong = ENAMETOOLONG;
#endif

// Milliseconds since an arbitrary start; wraps.
uint32_t TickCountMs();
