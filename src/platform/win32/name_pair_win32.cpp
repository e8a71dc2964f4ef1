#include "platform/win32/name_pair_win32.h"

#include <string.h>

namespace {

// CreateDirectory's limit, the lowest of the plain forms.
const size_t kPlainLimit = MAX_PATH - 12;

// Whether the plain form takes the name: its full path stays below the limit.
bool FitsPlain(const WCHAR* name) {
    size_t length = (size_t)lstrlenW(name);
    if (length >= kPlainLimit) return false;
    bool absolute = name[0] == '\\' || name[0] == '/' || (name[0] != 0 && name[1] == ':' && (name[2] == '\\' || name[2] == '/'));
    return absolute || GetCurrentDirectoryW(0, nullptr) + length < kPlainLimit;
}

}  // namespace

const WCHAR* WideCallName(const char* name, const WideChar* wideName, WCHAR* buffer) {
    if (NtMajorVersion() == 0) return nullptr;
    const WCHAR* wide = (const WCHAR*)wideName;
    bool narrowOnly = wide == nullptr || wide[0] == 0;
    if (narrowOnly) {
        // In the upper half of the buffer, which is free until the prefixed name is made.
        WCHAR* converted = buffer + 1024;
        if (name == nullptr || !AnsiToWide(name, (WideChar*)converted, 1024)) return nullptr;
        wide = converted;
    }
    if (FitsPlain(wide)) return narrowOnly ? nullptr : wide;
    if (wide[0] == '\\' && wide[1] == '\\' && (wide[2] == '?' || wide[2] == '.')) return wide;
    // The prefix turns off the system's own tidying of the name: the full path has
    // '/' made '\' and "." and ".." resolved.
    WCHAR full[kCallNameUnits];
    DWORD n = GetFullPathNameW(wide, kCallNameUnits - 8, full, nullptr);
    if (n == 0 || n >= kCallNameUnits - 8) return wide;
    const WCHAR* rest = full;
    if (full[0] == '\\' && full[1] == '\\') {
        lstrcpyW(buffer, L"\\\\?\\UNC\\");
        rest = full + 2;
    } else {
        lstrcpyW(buffer, L"\\\\?\\");
    }
    lstrcatW(buffer, rest);
    return buffer;
}
