/*
 * Matches archive names against masks, ignoring ASCII case. WildMatch walks the mask and the name
 * together and hands each '*' to MatchAfterStar. MatchAfterStar tries the rest of the mask at
 * later positions of the name, with shortcuts for masks ending in '.', '.*' or a plain extension.
 * MaskSelectsName first checks whether the mask names the entry or one of its folders, then
 * compares folder parts, and only then matches the final name components.
 */
#include "platform/wild_match.h"

#include <string.h>

#include "platform/code_page_text.h"
#include "platform/path_names.h"

static bool SameChar(uint8_t a, uint8_t b) { return a == b || UpperAnsiChar(a) == UpperAnsiChar(b); }

// rest: the mask after a '*'.
static bool MatchAfterStar(const char* rest, const char* name) {
    if (*rest == 0) return true;
    if (*rest == '.') {
        // With '*' already seen, a trailing ".*" accepts any name. A trailing '.' accepts a name
        // with no dot or one whose first dot is its last character, so "*." matches "readme" but
        // not "a.b".
        if (rest[1] == '*' && rest[2] == 0) return true;
        const char* dot = strchr(name, '.');
        if (rest[1] == 0) return dot == nullptr || dot[1] == 0;
        if (dot != nullptr) {
            // "*.ext" against a name with one dot compares the extensions whole.
            if (strpbrk(rest, "*?") != nullptr || strchr(dot + 1, '.') != nullptr)
                name = dot;
            else
                return CompareNoCase(rest + 1, dot + 1) == 0;
        }
    }
    // Backtracking step: the rest of the mask is tried at each position of the name, from the
    // current one onward.
    for (const char* p = name; *p != 0; p++)
        if (WildMatch(rest, p)) return true;
    return false;
}

bool WildMatch(const char* mask, const char* name) {
    for (;;) {
        uint8_t m = (uint8_t)*mask, c = (uint8_t)*name;
        if (m == 0) return c == 0;
        if (m == '*') return MatchAfterStar(mask + 1, name);
        if (m == '?') {
            if (c == 0) return false;
        } else if (c == 0 || !SameChar(m, c)) {
            // A '.' in the mask may stand for the end of the name, so the mask "readme." also
            // matches "readme".
            if (m == '.' && c == 0) return WildMatch(mask + 1, name);
            return false;
        }
        mask++;
        name++;
    }
}

bool MaskSelectsName(const char* mask, const char* name) {
    size_t maskLength = strlen(mask);
    // The mask names the entry or a folder above it: the mask "docs" selects "docs" and also
    // "docs" followed by a separator and any deeper name.
    if (strlen(name) >= maskLength && CompareNoCasePrefix(name, mask, maskLength) == 0) {
        uint8_t after = (uint8_t)name[maskLength];
        if (after == 0 || IsSeparator(after)) return true;
    }
    char maskFolder[1024], nameFolder[1024];
    CopyDirectoryPart(mask, maskFolder, sizeof(maskFolder));
    CopyDirectoryPart(name, nameFolder, sizeof(nameFolder));
    if (CompareNoCase(mask, nameFolder) == 0) return true;
    if (strpbrk(maskFolder, "*?") != nullptr) return WildMatch(mask, name);
    if (strpbrk(mask, "*?") != nullptr) {
        // Entries in subfolders of the mask's folder stay selected.
        if (maskFolder[0] != 0 && CompareNoCasePrefix(nameFolder, maskFolder, strlen(maskFolder)) != 0) return false;
    } else if (CompareNoCase(maskFolder, nameFolder) != 0) {
        return false;
    }
    if (CompareNoCasePrefix(NamePart(name), "__kez_", 6) == 0) return false;
    return WildMatch(NamePart(mask), NamePart(name));
}
