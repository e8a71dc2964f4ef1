// The name-pair rule of the Win32 backend: the W call with the wide name on
// NT-family Windows when there is a wide name, the A call with the narrow name
// otherwise.
#pragma once
#include "platform/disk_file.h"

inline bool UseWideName(const WideChar* wideName) {
    return wideName != nullptr && wideName[0] != 0 && NtMajorVersion() != 0;
}
