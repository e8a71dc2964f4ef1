/*
 * Thin wrappers that hand process exit, the last-error value and the tick count straight to the
 * Win32 calls.
 */
#include "platform/process.h"

#include <windows.h>

void ExitProcessNow(int32_t code) {
    ExitProcess((UINT)code);
}

uint32_t GetLastSystemError() { return GetLastError(); }
void SetLastSystemError(uint32_t value) { SetLastError(value); }

uint32_t TickCountMs() { return GetTickCount(); }
