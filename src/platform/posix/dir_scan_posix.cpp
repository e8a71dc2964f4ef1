// Directory searches on posix: a mask without wildcards is looked up directly, a
// mask with them lists its folder and matches names the way Windows masks do.
#define _FILE_OFFSET_BITS 64
#include <dirent.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "base/error_report.h"
#include "platform/code_page_text.h"
#include "platform/dir_scan.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "platform/posix/posix_names.h"
#include "platform/posix/posix_time.h"
#include "platform/wild_match.h"

namespace {
// The state behind a search handle, which is this block's address cast to FindHandle. folder is
// null for a lookup without wildcards, so that handle gives one result only. folderText is the
// mask's folder part as the caller spelt it, osFolder the same part after PosixPathOf, and pattern
// the name part given to WildMatch.
struct PosixSearch {
    DIR* folder;        // null for a single-name lookup
    char folderText[1024];  // the folder part as given, put before found names
    char osFolder[kPosixPathBytes];
    char pattern[1024];
};

// stat follows links; when the target is missing, lstat describes the link itself. The result name
// is folderText followed by foundName, cut at 1023 bytes. wideName is left empty for plain ASCII
// or a failed conversion. Only regular files get a size, and the creation time is cleared because
// stat gives none.
bool Describe(const char* osPath, const char* folderText, const char* foundName, FoundFile* out) {
    struct stat info;
    if (stat(osPath, &info) != 0 && lstat(osPath, &info) != 0) return false;
    size_t n = strlen(folderText);
    memcpy(out->name, folderText, n);
    for (const char* p = foundName; *p != 0 && n < 1023; p++) out->name[n++] = *p;
    out->name[n] = 0;
    if (IsPlainAscii(out->name) || !AnsiToWide(out->name, out->wideName, 1024)) out->wideName[0] = 0;
    out->size = S_ISREG(info.st_mode) ? (uint64_t)info.st_size : 0;
    out->attributes = AttributesFromMode(info.st_mode);
    out->rawWriteTime = FileTimeFromTimespec(info.st_mtim);
    out->rawAccessTime = FileTimeFromTimespec(info.st_atim);
    out->rawCreationTime = FileTimeValue{0, 0};
    TimeFromFileTime(&out->modificationTime, &out->rawWriteTime);
    TimeFromFileTime(&out->accessTime, &out->rawAccessTime);
    ClearTime(&out->creationTime);
    out->dosTime = TimeToDos(&out->modificationTime);
    out->isDirectory = IsDirectoryAttribute(out->attributes);
    out->shortName[0] = 0;
    return true;
}

// Keeps reading until an entry matches, fits, and can still be described. Other entries are
// skipped, and so is a name that vanished before stat. "." and ".." come from readdir like any
// other name and are matched against the pattern.
bool NextMatch(PosixSearch* search, FoundFile* out) {
    while (struct dirent* entry = readdir(search->folder)) {
        if (!WildMatch(search->pattern, entry->d_name)) continue;
        char osPath[kPosixPathBytes * 2];
        size_t folderLength = strlen(search->osFolder);
        // The + 1 leaves room for the terminator that strcpy writes.
        if (folderLength + strlen(entry->d_name) + 1 >= sizeof(osPath)) continue;
        memcpy(osPath, search->osFolder, folderLength);
        strcpy(osPath + folderLength, entry->d_name);
        if (Describe(osPath, search->folderText, entry->d_name, out)) return true;
    }
    return false;
}
}  // namespace

// Called with kNoFindHandle, this starts a search and returns a new handle or kNoFindHandle.
// Called with a handle, it continues that search. A continuation that ends returns kNoFindHandle
// without freeing the handle it was given.
FindHandle FindEntry(FindHandle handle, const char* mask, const WideChar* wideMask, FoundFile* out) {
    if (handle != kNoFindHandle) {
        PosixSearch* search = (PosixSearch*)handle;
        if (search->folder == nullptr || !NextMatch(search, out)) return kNoFindHandle;
        return handle;
    }
    char text[kPosixPathBytes];
    if (!PosixPathOf(mask, wideMask, text)) return kNoFindHandle;
    // Found names are written with the folder part as the caller gave it.
    const char* given = (mask != nullptr && mask[0] != 0) ? mask : nullptr;
    char givenText[1024];
    if (given == nullptr) {
        if (!WideToAnsi(wideMask, givenText, sizeof(givenText))) return kNoFindHandle;
        given = givenText;
    }
    const char* pattern = NamePart(given);
    // A mask that ends in a separator has an empty name part and finds nothing.
    if (pattern[0] == 0 || strlen(pattern) >= 1024) return kNoFindHandle;

    PosixSearch* search = (PosixSearch*)calloc(1, sizeof(PosixSearch));
    if (search == nullptr) ReportOutOfMemory();
    // For "dir\*.txt", pattern starts at offset 4, so folderText becomes "dir\".
    size_t folderLength = (size_t)(pattern - given);
    memcpy(search->folderText, given, folderLength);
    search->folderText[folderLength] = 0;
    strcpy(search->pattern, pattern);
    const char* osPattern = NamePart(text);
    size_t osFolderLength = (size_t)(osPattern - text);
    memcpy(search->osFolder, text, osFolderLength);
    search->osFolder[osFolderLength] = 0;

    bool found;
    // Without '*' or '?' the name is described directly; the OS spelling of the name part is used
    // as foundName.
    if (strpbrk(pattern, "*?") == nullptr) {
        found = Describe(text, search->folderText, osPattern, out);
    } else {
        // An empty folder part means the working folder.
        search->folder = opendir(osFolderLength != 0 ? search->osFolder : ".");
        found = search->folder != nullptr && NextMatch(search, out);
    }
    // The block is freed through CloseFindHandle so that an opened DIR is closed too.
    if (!found) {
        CloseFindHandle((FindHandle)search);
        return kNoFindHandle;
    }
    return (FindHandle)search;
}

void CloseFindHandle(FindHandle handle) {
    if (handle == kNoFindHandle) return;
    PosixSearch* search = (PosixSearch*)handle;
    if (search->folder != nullptr) closedir(search->folder);
    free(search);
}
