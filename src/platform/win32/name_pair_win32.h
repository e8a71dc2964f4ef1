// The name-pair rule of the Win32 backend: the W call with the wide name on
// NT-family Windows when there is a wide name, the A call with the narrow name
// otherwise.
#pragma once
#include <windows.h>

#include "platform/disk_file.h"

inline bool UseWideName(const WideChar* wideName) {
    return wideName != nullptr && wideName[0] != 0 && NtMajorVersion() != 0;
}

// Room for the longest name a W call is given: a full path of a 1023-character
// name under a long current folder, with the "\\?\UNC\" prefix.
const size_t kCallNameUnits = 2 * 1024 + 8;

// The name a W call takes for a name pair, or null when the A call with the narrow
// name is to be made. A name whose full path is too long for the plain form of the
// calls (MAX_PATH less room for an 8.3 name) is given as that full path behind the
// "\\?\" prefix, which works without the system's long-path opt-in; a narrow name
// that long goes the same way, as the A calls cannot take it at all.
const WCHAR* WideCallName(const char* name, const WideChar* wideName, WCHAR* buffer);
