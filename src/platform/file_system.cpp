#include "platform/file_system.h"

#include <string.h>

#include "platform/path_names.h"
#include "platform/process.h"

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

namespace {

// The end of one folder prefix of a path: in wide units and in narrow bytes
// (kPastNarrow once the narrow path has ended).
struct FolderEnd {
    uint16_t wide;
    uint16_t narrow;
};
const uint16_t kPastNarrow = 0xFFFF;
const int kMaxFolderEnds = 1024;

// Windows opens by the wide name when there is one; posix by the narrow name
// whenever there is one, so that its prefixes are exact even where the two forms
// differ in length.
bool WalkWide(const char* path, const WideChar* widePath) {
#ifdef _WIN32
    return widePath != nullptr && widePath[0] != 0;
#else
    return path[0] == 0 && widePath != nullptr && widePath[0] != 0;
#endif
}

// The ends of the folders along the path. The wide path is walked unit by unit
// and the narrow one character by character in step with it.
int FolderEnds(const char* path, const WideChar* widePath, bool wide, FolderEnd* out) {
    int count = 0;
    if (!wide) {
        int steps = 0;
        for (const char* p = path; *p != 0 && steps < 1024 && count < kMaxFolderEnds; p = NextChar(p), steps++) {
            size_t n = (size_t)(p - path);
            if (IsFolderBoundary((uint8_t)*p) && n < 1024) out[count++] = FolderEnd{0, (uint16_t)n};
        }
        return count;
    }
    const char* narrow = path;
    for (size_t i = 0; widePath[i] != 0 && i < 1024 && count < kMaxFolderEnds; i++) {
        if (IsFolderBoundary(widePath[i])) {
            size_t n = (size_t)(narrow - path);
            out[count++] = FolderEnd{(uint16_t)i, *narrow != 0 && n < 1024 ? (uint16_t)n : kPastNarrow};
        }
        if (*narrow != 0) narrow = NextChar(narrow);
    }
    return count;
}

// The folder ending at `end`, in both forms (narrow only when not walking wide);
// once the narrow path has ended, the narrow prefix is the wide one converted.
void FolderPrefix(const char* path, const WideChar* widePath, bool wide, FolderEnd end, char* prefix,
                  WideChar* widePrefix) {
    if (wide) {
        memcpy(widePrefix, widePath, end.wide * sizeof(WideChar));
        widePrefix[end.wide] = 0;
        if (end.narrow == kPastNarrow) {
            if (!WideToAnsi(widePrefix, prefix, 1024)) prefix[0] = 0;
            return;
        }
    }
    memcpy(prefix, path, end.narrow);
    prefix[end.narrow] = 0;
}

}  // namespace

size_t CreateDirectoriesAlong(const char* path, const WideChar* widePath, bool isFile) {
    if (path == nullptr) path = "";
    bool wide = WalkWide(path, widePath);
    FolderEnd ends[kMaxFolderEnds];
    int count = FolderEnds(path, widePath, wide, ends);
    size_t made = 0;
    for (int k = 0; k < count; k++) {
        char prefix[1024];
        WideChar widePrefix[1024];
        FolderPrefix(path, widePath, wide, ends[k], prefix, widePrefix);
        if (CreateOneDirectory(prefix, wide ? widePrefix : nullptr, 0) && made == 0) made = (size_t)k + 1;
    }
    if (!isFile && !IsSeparator(*LastCharStart(path))) CreateOneDirectory(path, widePath, 0);
    return made;
}

void RemoveDirectoriesAlong(const char* path, const WideChar* widePath, size_t made) {
    if (path == nullptr || made == 0) return;
    uint32_t error = GetLastSystemError();  // the reason of the failure stays for its report
    bool wide = WalkWide(path, widePath);
    FolderEnd ends[kMaxFolderEnds];
    int count = FolderEnds(path, widePath, wide, ends);
    for (int k = count - 1; k >= (int)made - 1; k--) {
        char prefix[1024];
        WideChar widePrefix[1024];
        FolderPrefix(path, widePath, wide, ends[k], prefix, widePrefix);
        RemoveOneDirectory(prefix, wide ? widePrefix : nullptr);
    }
    SetLastSystemError(error);
}
