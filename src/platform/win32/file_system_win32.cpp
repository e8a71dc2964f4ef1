// Named-file operations over the Win32 API.
#include <windows.h>
#include <string.h>

#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/win32/name_pair_win32.h"

static const char* Narrow(const char* name) { return name != nullptr ? name : ""; }

bool CreateOneDirectory(const char* name, const WideChar* wideName, uint32_t attributes) {
    WCHAR buffer[kCallNameUnits];
    const WCHAR* wide = WideCallName(name, wideName, buffer);
    BOOL created = wide != nullptr ? CreateDirectoryW(wide, nullptr) : CreateDirectoryA(Narrow(name), nullptr);
    if (!created) return false;
    // A new folder has the folder bit alone: only other attributes need a call.
    if (attributes != kAttrDirectory) SetAttributesByName(name, wideName, attributes);
    return true;
}

bool RemoveOneDirectory(const char* name, const WideChar* wideName) {
    WCHAR buffer[kCallNameUnits];
    const WCHAR* wide = WideCallName(name, wideName, buffer);
    return (wide != nullptr ? RemoveDirectoryW(wide) : RemoveDirectoryA(Narrow(name))) != 0;
}

uint32_t GetAttributes(const char* name, const WideChar* wideName) {
    WCHAR buffer[kCallNameUnits];
    const WCHAR* wide = WideCallName(name, wideName, buffer);
    if (wide != nullptr) return GetFileAttributesW(wide);
    return GetFileAttributesA(Narrow(name));
}

bool SetAttributesByName(const char* name, const WideChar* wideName, uint32_t attributes) {
    WCHAR buffer[kCallNameUnits];
    const WCHAR* wide = WideCallName(name, wideName, buffer);
    if (wide != nullptr) return SetFileAttributesW(wide, attributes) != 0;
    return SetFileAttributesA(Narrow(name), attributes) != 0;
}

void SetTimesByName(const char* name, const TimeFields* modification, const TimeFields* creation,
                    const TimeFields* access, const WideChar* wideName) {
    if (NtMajorVersion() == 0) return;
    const TimeFields* given[3] = {creation, access, modification};
    uint32_t attributes = GetAttributes(name, wideName);
    bool readOnly = attributes != kInvalidAttributes && (attributes & kAttrReadOnly) != 0;
    if (readOnly) SetAttributesByName(name, wideName, 0);
    WCHAR buffer[kCallNameUnits];
    const WCHAR* wide = WideCallName(name, wideName, buffer);
    const DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
    HANDLE h = wide != nullptr
                   ? CreateFileW(wide, GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                   : CreateFileA(name, GENERIC_WRITE, share, nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
        FILETIME times[3];
        const FILETIME* used[3] = {nullptr, nullptr, nullptr};
        for (int i = 0; i < 3; i++) {
            if (given[i] == nullptr || given[i]->year == 0) continue;
            TimeToFileTime(given[i], (FileTimeValue*)&times[i]);
            used[i] = &times[i];
        }
        SetFileTime(h, used[0], used[1], used[2]);
        CloseHandle(h);
    }
    // Put the read-only attribute back even when the open failed.
    if (readOnly) SetAttributesByName(name, wideName, attributes);
}

void FullPathOf(const char* name, char* output) {
    char full[1024];
    char* filePart = nullptr;
    DWORD n = GetFullPathNameA(name, sizeof(full), full, &filePart);
    if (n != 0 && n < sizeof(full)) {
        memcpy(output, full, n + 1);
    } else if (output != name) {
        strncpy(output, name, 1023);
        output[1023] = 0;
    }
}

bool DeleteByName(const char* name, const WideChar* wideName) {
    WCHAR buffer[kCallNameUnits];
    const WCHAR* wide = WideCallName(name, wideName, buffer);
    if (wide != nullptr) return DeleteFileW(wide) != 0;
    return DeleteFileA(Narrow(name)) != 0;
}

bool RenameFile(const char* from, const char* to) { return MoveFileA(from, to) != 0; }

// Symbolic links and junctions only: other reparse points (cloud placeholders,
// deduplicated files) are ordinary files and folders to the user.
bool IsSymbolicLink(const char* name) {
    WIN32_FIND_DATAA found;
    if (strpbrk(Narrow(name), "?*") != nullptr) return false;  // a mask, not a name
    // Asked for every folder on every extracted file's path: the attributes (of the
    // link itself) settle most names; only a reparse point needs the search that
    // tells its kind, which reads the whole parent folder.
    DWORD attributes = GetFileAttributesA(Narrow(name));
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) return false;
    HANDLE h = FindFirstFileA(Narrow(name), &found);
    if (h == INVALID_HANDLE_VALUE) return false;
    FindClose(h);
    if ((found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0 ||
        (found.dwReserved0 != IO_REPARSE_TAG_SYMLINK && found.dwReserved0 != IO_REPARSE_TAG_MOUNT_POINT))
        return false;
    SetLastError(ERROR_CANT_RESOLVE_FILENAME);
    return true;
}

