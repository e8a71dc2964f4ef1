// Directory searches with FindFirstFile/FindNextFile: the W forms on NT-family
// Windows, the A forms on Windows 9x.
#include <windows.h>
#include <string.h>

#include "platform/code_page_text.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "platform/win32/name_pair_win32.h"

// Size and raw times are stored as the system gave them. Local TimeFields are then derived from
// each FILETIME, and the DOS time from the modification time, so every time form of one entry
// agrees.
static void FillCommon(FoundFile* out, uint32_t sizeHigh, uint32_t sizeLow, uint32_t attributes,
                       const FILETIME& creation, const FILETIME& access, const FILETIME& write) {
    out->size = ((uint64_t)sizeHigh << 32) | sizeLow;
    out->attributes = attributes;
    out->rawCreationTime = FileTimeValue{creation.dwLowDateTime, creation.dwHighDateTime};
    out->rawAccessTime = FileTimeValue{access.dwLowDateTime, access.dwHighDateTime};
    out->rawWriteTime = FileTimeValue{write.dwLowDateTime, write.dwHighDateTime};
    TimeFromFileTime(&out->modificationTime, &out->rawWriteTime);
    TimeFromFileTime(&out->creationTime, &out->rawCreationTime);
    TimeFromFileTime(&out->accessTime, &out->rawAccessTime);
    out->dosTime = TimeToDos(&out->modificationTime);
    out->isDirectory = IsDirectoryAttribute(attributes);
}

// The wide mask is preferred when given; otherwise the narrow one is converted, and a failed
// conversion leaves an empty search. The mask is needed on later calls as well, to rebuild the
// folder prefix of each found name.
static FindHandle FindEntryWide(FindHandle handle, const char* mask, const WideChar* wideMask, FoundFile* out) {
    WideChar search[1024];
    if (wideMask != nullptr && wideMask[0] != 0) {
        // WideCopyN leaves no terminator after 1023 units, so one is set here.
        WideCopyN(search, wideMask, 1023);
        search[1023] = 0;
    } else if (!AnsiToWide(mask, search, 1024)) {
        search[0] = 0;
    }
    WIN32_FIND_DATAW data;
    HANDLE h;
    if (handle != kNoFindHandle) {
        h = FindNextFileW((HANDLE)handle, &data) ? (HANDLE)handle : INVALID_HANDLE_VALUE;
    } else {
        WCHAR buffer[kCallNameUnits];
        const WCHAR* name = WideCallName(nullptr, search, buffer);
        // When WideCallName yields no name, the search text is passed to the system as it is.
        h = FindFirstFileW(name != nullptr ? name : (LPCWSTR)search, &data);
    }
    // The end of the listing and any failure look the same. After FindNextFileW fails, the handle
    // passed in is still open and needs CloseFindHandle.
    if (h == INVALID_HANDLE_VALUE) return kNoFindHandle;

    // The found name is joined to the folder part of the mask and cut at 1023 units; for example,
    // mask C:\src\*.txt with entry a.txt gives C:\src\a.txt.
    size_t folder = (size_t)(NamePartW(search) - search);
    size_t n = folder;
    memcpy(out->wideName, search, folder * sizeof(WideChar));
    for (const WCHAR* p = data.cFileName; *p != 0 && n < 1023; p++) out->wideName[n++] = (WideChar)*p;
    out->wideName[n] = 0;
    // A name that does not convert or fit becomes empty rather than half written.
    if (!WideToAnsi(out->wideName, out->name, sizeof(out->name))) out->name[0] = 0;
    if (!WideToAnsi((const WideChar*)data.cAlternateFileName, out->shortName, sizeof(out->shortName)))
        out->shortName[0] = 0;
    FillCommon(out, data.nFileSizeHigh, data.nFileSizeLow, data.dwFileAttributes, data.ftCreationTime,
               data.ftLastAccessTime, data.ftLastWriteTime);
    // For a name of plain ASCII the wide form is cleared, so only the narrow name is kept.
    if (IsPlainAsciiW(out->wideName)) out->wideName[0] = 0;
    return (FindHandle)h;
}

static FindHandle FindEntryNarrow(FindHandle handle, const char* mask, const WideChar* wideMask, FoundFile* out) {
    char search[1024];
    // This mirrors FindEntryWide with the roles swapped: the narrow mask wins, and otherwise the
    // wide mask is converted.
    if (mask != nullptr && mask[0] != 0) {
        strncpy(search, mask, sizeof(search) - 1);
        search[sizeof(search) - 1] = 0;
    } else if (wideMask == nullptr || !WideToAnsi(wideMask, search, sizeof(search))) {
        search[0] = 0;
    }
    WIN32_FIND_DATAA data;
    HANDLE h;
    if (handle != kNoFindHandle) {
        h = FindNextFileA((HANDLE)handle, &data) ? (HANDLE)handle : INVALID_HANDLE_VALUE;
    } else {
        h = FindFirstFileA(search, &data);
    }
    if (h == INVALID_HANDLE_VALUE) return kNoFindHandle;

    size_t folder = (size_t)(NamePart(search) - search);
    size_t n = folder;
    memcpy(out->name, search, folder);
    for (const char* p = data.cFileName; *p != 0 && n < 1023; p++) out->name[n++] = *p;
    out->name[n] = 0;
    // The wide name is rebuilt from the narrow one so that both fields are filled on either path
    // before the ASCII check.
    if (!AnsiToWide(out->name, out->wideName, 1024)) out->wideName[0] = 0;
    strncpy(out->shortName, data.cAlternateFileName, sizeof(out->shortName) - 1);
    out->shortName[sizeof(out->shortName) - 1] = 0;
    FillCommon(out, data.nFileSizeHigh, data.nFileSizeLow, data.dwFileAttributes, data.ftCreationTime,
               data.ftLastAccessTime, data.ftLastWriteTime);
    if (IsPlainAscii(out->name)) out->wideName[0] = 0;
    return (FindHandle)h;
}

FindHandle FindEntry(FindHandle handle, const char* mask, const WideChar* wideMask, FoundFile* out) {
    // NtMajorVersion is 0 outside the NT family, and then the A forms are used.
    if (NtMajorVersion() != 0) return FindEntryWide(handle, mask, wideMask, out);
    return FindEntryNarrow(handle, mask, wideMask, out);
}

void CloseFindHandle(FindHandle handle) {
    if (handle != kNoFindHandle) FindClose((HANDLE)handle);
}
