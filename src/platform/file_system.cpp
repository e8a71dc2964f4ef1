#include "platform/file_system.h"

#include <string.h>

#include "platform/path_names.h"

bool ClearAttributes(const char* name, const WideChar* wideName) { return SetAttributesByName(name, wideName, 0); }

bool PathExists(const char* name, const WideChar* wideName) {
    return GetAttributes(name, wideName) != kInvalidAttributes || IsSymbolicLink(name);
}

bool IsDirectoryAttribute(uint32_t attributes) {
    return attributes != kInvalidAttributes && (attributes & kAttrDirectory) != 0;
}

// Windows takes only '\' as a folder boundary here (archived names have been
// turned to backslashes before); posix paths are written with '/'.
static bool IsFolderBoundary(unsigned c) {
#ifdef _WIN32
    return c == '\\';
#else
    return c == '\\' || c == '/';
#endif
}

bool LinkOnPath(const char* name, size_t rootLength, bool withLast) {
    char prefix[1024];
    if (rootLength >= strlen(name)) return false;
    const char* start = name + rootLength;
    for (const char* p = start;; p = NextChar(p)) {
        bool last = *p == 0;
        if (last && !withLast) return false;
        if (!last && (p == start || !IsFolderBoundary((uint8_t)*p))) continue;
        size_t n = (size_t)(p - name);
        if (n >= sizeof(prefix)) return false;
        memcpy(prefix, name, n);
        prefix[n] = 0;
        if (IsSymbolicLink(prefix)) return true;
        if (last) return false;
    }
}

static void CreateAlongNarrow(const char* path) {
    char prefix[1024];
    int count = 0;
    for (const char* p = path; *p != 0 && count < 1024; p = NextChar(p), count++) {
        if (!IsFolderBoundary((uint8_t)*p)) continue;
        size_t n = (size_t)(p - path);
        if (n >= sizeof(prefix)) break;
        memcpy(prefix, path, n);
        prefix[n] = 0;
        CreateOneDirectory(prefix, nullptr, 0);
    }
}

// The wide path is walked unit by unit and the narrow one character by character
// in step with it; once the narrow path has ended, the narrow prefix is the wide
// one converted.
static void CreateAlongWide(const char* path, const WideChar* widePath) {
    char prefix[1024];
    WideChar widePrefix[1024];
    const char* narrow = path;
    for (size_t i = 0; widePath[i] != 0 && i < 1024; i++) {
        if (IsFolderBoundary(widePath[i])) {
            memcpy(widePrefix, widePath, i * sizeof(WideChar));
            widePrefix[i] = 0;
            size_t n = (size_t)(narrow - path);
            if (*narrow != 0 && n < sizeof(prefix)) {
                memcpy(prefix, path, n);
                prefix[n] = 0;
            } else if (!WideToAnsi(widePrefix, prefix, sizeof(prefix))) {
                prefix[0] = 0;
            }
            CreateOneDirectory(prefix, widePrefix, 0);
        }
        if (*narrow != 0) narrow = NextChar(narrow);
    }
}

void CreateDirectoriesAlong(const char* path, const WideChar* widePath, bool isFile) {
    if (path == nullptr) path = "";
#ifdef _WIN32
    if (widePath != nullptr && widePath[0] != 0)
        CreateAlongWide(path, widePath);
    else
        CreateAlongNarrow(path);
#else
    // posix opens by the narrow name whenever there is one: walk that one, so that
    // its prefixes are exact even where the two forms differ in length.
    if (path[0] == 0 && widePath != nullptr && widePath[0] != 0)
        CreateAlongWide(path, widePath);
    else
        CreateAlongNarrow(path);
#endif
    if (!isFile && !IsSeparator(*LastCharStart(path))) CreateOneDirectory(path, widePath, 0);
}
