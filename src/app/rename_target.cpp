#include "app/rename_target.h"

#include <string.h>

#include "platform/path_names.h"
#include "platform/text_encoding.h"

namespace {

bool IsRefusedChar(unsigned char c) {
    return c < 0x20 || c == ':' || strchr("?*<>|\"", c) != nullptr;
}

// One component of the typed name (between separators).
bool IsUsableComponent(const char* start, size_t length) {
    if (length == 0) return false;
    size_t dotsAndSpaces = 0;
    for (size_t i = 0; i < length; i++)
        if (start[i] == '.' || start[i] == ' ') dotsAndSpaces++;
    // ".", ".." and the like lead elsewhere once the system trims them.
    if (dotsAndSpaces == length) return false;
    return !IsDeviceName(start, length);
}

bool IsUsableTypedName(const char* typed) {
    if (typed[0] == 0 || IsSeparator((unsigned char)typed[0])) return false;
    const char* component = typed;
    for (const char* p = typed;; p = NextChar(p)) {
        // Bytes of a double-byte character are never separators or refused.
        bool single = NextChar(p) == p + 1 || *p == 0;
        if (*p == 0 || (single && IsSeparator((unsigned char)*p))) {
            if (!IsUsableComponent(component, (size_t)(p - component))) return false;
            if (*p == 0) return true;
            component = p + 1;
        } else if (single && IsRefusedChar((unsigned char)*p)) {
            return false;
        }
    }
}

bool HasFolderPart(const char* typed) { return NamePart(typed) != typed; }

}  // namespace

bool ApplyRenameTarget(char* name, size_t rootLength, const char* typed) {
    if (!IsUsableTypedName(typed)) return false;
    size_t keep = HasFolderPart(typed) ? rootLength : (size_t)(NamePart(name) - name);
    size_t length = strlen(typed);
    if (keep > strlen(name) || keep + length > 1023) return false;
    memmove(name + keep, typed, length + 1);
    // Folders along the name are made at '\' only on Windows.
    for (char* p = name + keep; *p != 0; p = NextChar(p))
        if (*p == '/') *p = '\\';
    return true;
}
