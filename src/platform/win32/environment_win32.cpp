#include "platform/environment.h"

#include <windows.h>

bool ExpandEnvironment(const char* text, char* out, size_t outSize) {
    if (outSize == 0) return false;
    DWORD size = outSize > 0x7FFFFFFF ? 0x7FFFFFFF : (DWORD)outSize;
    // The result counts the terminator; a larger count means the buffer was short.
    DWORD needed = ExpandEnvironmentStringsA(text, out, size);
    if (needed == 0 || needed > size) {
        out[0] = 0;
        return false;
    }
    out[size - 1] = 0;
    return true;
}
