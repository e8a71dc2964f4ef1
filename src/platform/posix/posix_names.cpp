/*
 * Picks the narrow name when it is non-empty, cut to 4095 bytes, else converts the wide name into
 * the buffer. It then turns every '\' into '/'. Returns false when the result is empty, including
 * after a failed conversion.
 */
#include "platform/posix/posix_names.h"

#include <string.h>

bool PosixPathOf(const char* name, const WideChar* wideName, char* out) {
    out[0] = 0;
    if (name != nullptr && name[0] != 0) {
        strncpy(out, name, kPosixPathBytes - 1);
        out[kPosixPathBytes - 1] = 0;
    } else if (wideName != nullptr && wideName[0] != 0) {
        if (!WideToAnsi(wideName, out, kPosixPathBytes)) out[0] = 0;
    }
    for (char* p = out; *p != 0; p++)
        if (*p == '\\') *p = '/';
    return out[0] != 0;
}
