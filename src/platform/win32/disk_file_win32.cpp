// DiskFile over Win32 file handles.
#include <windows.h>

#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/time_fields.h"
#include "platform/win32/name_pair_win32.h"

// Returns 0 for a platform other than NT or when the query fails, and the NT major version
// otherwise.
static int32_t QueryNtMajorVersion() {
    OSVERSIONINFOA info;
    ZeroMemory(&info, sizeof(info));
    info.dwOSVersionInfoSize = sizeof(info);  // 148
    if (!GetVersionExA(&info) || info.dwPlatformId != VER_PLATFORM_WIN32_NT) return 0;
    return (int32_t)info.dwMajorVersion;
}

int32_t NtMajorVersion() {
    // Asked once; kez opens files on several threads.
    static const int32_t majorVersion = QueryNtMajorVersion();
    return majorVersion;
}

static HANDLE AsHandle(intptr_t h) { return (HANDLE)h; }

// The wide form is used whenever WideCallName yields one; otherwise the narrow name is used, with
// an empty string standing in for a null name.
static HANDLE CreateByPair(const char* name, const WideChar* wideName, DWORD access, DWORD share, DWORD disposition,
                           DWORD flags) {
    WCHAR buffer[kCallNameUnits];
    const WCHAR* wide = WideCallName(name, wideName, buffer);
    if (wide != nullptr) return CreateFileW(wide, access, share, nullptr, disposition, flags, nullptr);
    return CreateFileA(name != nullptr ? name : "", access, share, nullptr, disposition, flags, nullptr);
}

// Only an existing file is opened. Other openers may always read, and may write only when
// shareWrite is set. The handle is stored even when it is invalid.
bool DiskFile::OsOpen(const char* name, const WideChar* wideName, bool write, bool shareWrite, intptr_t* handle) {
    DWORD access = GENERIC_READ | (write ? GENERIC_WRITE : 0);
    DWORD share = FILE_SHARE_READ | (shareWrite ? FILE_SHARE_WRITE : 0);
    HANDLE h = CreateByPair(name, wideName, access, share, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN);
    *handle = (intptr_t)h;
    return h != INVALID_HANDLE_VALUE;
}

bool DiskFile::OsCreate(const char* name, const WideChar* wideName, bool onlyNew, intptr_t* handle) {
    // A new file is never reached through a link: one at the name makes it fail.
    HANDLE h = CreateByPair(name, wideName, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ,
                            onlyNew ? CREATE_NEW : CREATE_ALWAYS, onlyNew ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
    *handle = (intptr_t)h;
    return h != INVALID_HANDLE_VALUE;
}

bool DiskFile::OsClose() { return CloseHandle(AsHandle(handle_)) != 0; }

bool DiskFile::OsRead(void* buffer, int count, int* read) {
    DWORD done = 0;
    // On failure *read is left untouched; at the end of the file the call succeeds with *read 0.
    if (!ReadFile(AsHandle(handle_), buffer, (DWORD)count, &done, nullptr)) return false;
    *read = (int)done;
    return true;
}

bool DiskFile::OsWrite(const void* buffer, uint32_t count, uint32_t* written) {
    // A write may succeed short of count when the disk fills: go on until all is
    // out or it fails, so that no byte is lost without a report.
    const char* data = (const char*)buffer;
    uint32_t total = 0;
    while (total < count) {
        DWORD done = 0;
        BOOL ok = WriteFile(AsHandle(handle_), data + total, count - total, &done, nullptr);
        total += done;
        // A call that reports success but writes nothing would make the loop spin forever. It is
        // treated as a full disk, with the error code set for the caller's report.
        if (!ok || done == 0) {
            if (ok) SetLastError(ERROR_DISK_FULL);
            *written = total;
            return false;
        }
    }
    *written = total;
    return true;
}

bool DiskFile::OsSeek(int64_t offset, int origin) {
    LONG high = (LONG)(offset >> 32);
    // SetFilePointer also returns INVALID_SET_FILE_POINTER for a valid position whose low half is
    // 0xFFFFFFFF, so the error code is cleared first and only a set error means failure. origin
    // must already be FILE_BEGIN, FILE_CURRENT or FILE_END.
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(AsHandle(handle_), (LONG)(uint32_t)offset, &high, (DWORD)origin);
    return !(low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR);
}

bool DiskFile::OsTell(int64_t* position) {
    LONG high = 0;
    SetLastError(NO_ERROR);
    DWORD low = SetFilePointer(AsHandle(handle_), 0, &high, FILE_CURRENT);
    if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return false;
    *position = (int64_t)(((uint64_t)(uint32_t)high << 32) | low);
    return true;
}

// The file is cut, or extended, at the current pointer, so the wanted position must be set with
// OsSeek first.
bool DiskFile::OsCutAtPosition() { return SetEndOfFile(AsHandle(handle_)) != 0; }

bool DiskFile::SetTimes(const TimeFields* modification, const TimeFields* creation, const TimeFields* access) {
    FILETIME times[3];
    // The order here matches SetFileTime's creation, access and write parameters. A null or empty
    // (year 0) record passes nullptr, which leaves that time as it is; FileTimeValue has
    // FILETIME's layout, so conversion writes into times directly.
    const TimeFields* given[3] = {creation, access, modification};
    const FILETIME* used[3] = {nullptr, nullptr, nullptr};
    for (int i = 0; i < 3; i++) {
        if (given[i] == nullptr || given[i]->year == 0) continue;
        TimeToFileTime(given[i], (FileTimeValue*)&times[i]);
        used[i] = &times[i];
    }
    return SetFileTime(AsHandle(handle_), used[0], used[1], used[2]) != 0;
}

bool DiskFile::IsCharDeviceOrPipe() {
    // -1 is INVALID_HANDLE_VALUE as an integer, the value OsOpen and OsCreate store on failure.
    if (handle_ == -1) return false;
    DWORD type = GetFileType(AsHandle(handle_));
    return type == FILE_TYPE_CHAR || type == FILE_TYPE_PIPE;
}
