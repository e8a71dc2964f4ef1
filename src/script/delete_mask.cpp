/*
 * Builds the mask of a Delete command and checks it. Checks run on the value alone; the folder is
 * joined only afterwards, and a mask that does not fit as a whole is refused rather than cut.
 */
#include "script/delete_mask.h"

#include <string.h>

#include "platform/path_names.h"
#include "script/bounded_text.h"

bool IsDeleteMaskAllowed(const char* value) {
    if (!StaysInFolder(value)) return false;
    const char* name = NamePart(value);
    if (name[0] == 0 || strcmp(name, ".") == 0) return false;
    // Only the bytes before the name part are scanned, so a wildcard is allowed in the last
    // component alone.
    for (const char* p = value; p < name; p = NextChar(p))
        if (*p == '*' || *p == '?') return false;
    return true;
}

bool DeleteMaskOf(const char* folder, const char* value, char* out) {
    out[0] = 0;
    if (!AppendWhole(out, kDeleteMaskSize, folder)) return false;
    // LastCharStart keeps a double-byte trail byte from passing for a backslash. An empty folder
    // gets no separator, so the value stands alone.
    if (out[0] != 0 && *LastCharStart(out) != '\\' && !AppendWhole(out, kDeleteMaskSize, "\\")) return false;
    return AppendWhole(out, kDeleteMaskSize, value);
}

bool IsRootFolder(const char* folder) {
    size_t length = strlen(folder);
    // Anything shorter than four bytes, such as "C:\", counts as a root without asking PathRootOf.
    if (length < 4) return true;
    char root[1024];
    PathRootOf(folder, root);
    return length <= strlen(root);
}
