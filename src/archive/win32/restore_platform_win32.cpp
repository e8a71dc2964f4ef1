// Security descriptors, privileges and streams over the Win32 API.
#include <windows.h>

#include "archive/restore_platform.h"
#include "base/error_report.h"
#include "platform/dir_scan.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/win32/name_pair_win32.h"

namespace {

bool OnNt() { return NtMajorVersion() != 0; }

bool OpenToken(intptr_t* token) {
    HANDLE handle = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &handle)) return false;
    *token = (intptr_t)handle;
    return true;
}

PrivilegeOutcome EnablePrivilege(intptr_t token, const char* privilege) {
    TOKEN_PRIVILEGES wanted;
    if (!LookupPrivilegeValueA(nullptr, privilege, &wanted.Privileges[0].Luid)) return kPrivilegeUnknown;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    // The call succeeds also when the privilege is not held; only a last error of
    // 0 tells that it was granted. Some systems leave the last error alone on
    // success, so a stale value must not be read as a refusal.
    SetLastError(0);
    if (!AdjustTokenPrivileges((HANDLE)token, FALSE, &wanted, 0, nullptr, nullptr)) return kPrivilegeRefused;
    return GetLastError() == 0 ? kPrivilegeGranted : kPrivilegeRefused;
}

void CloseToken(intptr_t token) { CloseHandle((HANDLE)token); }

bool SetSecurity(const char* name, const WideChar* wideName, uint32_t information, const uint8_t* descriptor,
                 size_t) {
    PSECURITY_DESCRIPTOR sd = (PSECURITY_DESCRIPTOR)descriptor;
    if (wideName != nullptr) return SetFileSecurityW((LPCWSTR)wideName, information, sd) != 0;
    return SetFileSecurityA(name, information, sd) != 0;
}

bool Find(const char* name, const WideChar* wideName, FoundFile* out) { return FindSingle(name, out, wideName); }

typedef BOOL(WINAPI* VolumePathFn)(LPCWSTR, LPWSTR, DWORD);

// False only when the volume says it has no named streams: there, creating one
// would make a file with a colon in its name (or fail anyway).
bool VolumeHasStreams(const WideChar* path) {
    WCHAR full[MAX_PATH * 4], root[MAX_PATH * 4];
    DWORD n = GetFullPathNameW((LPCWSTR)path, MAX_PATH * 4, full, nullptr);
    if (n == 0 || n >= MAX_PATH * 4) return true;
    // Not in every kernel32 the stub runs on: looked up, with the drive as fallback.
    VolumePathFn volumePath =
        (VolumePathFn)(void*)GetProcAddress(GetModuleHandleA("kernel32.dll"), "GetVolumePathNameW");
    if (volumePath == nullptr || !volumePath(full, root, MAX_PATH * 4)) {
        if (full[0] == 0 || full[1] != ':') return true;
        root[0] = full[0];
        root[1] = ':';
        root[2] = '\\';
        root[3] = 0;
    }
    DWORD flags = 0;
    if (!GetVolumeInformationW(root, nullptr, 0, nullptr, nullptr, &flags, nullptr, 0)) return true;
    return (flags & FILE_NAMED_STREAMS) != 0;
}

bool CreateStream(DiskFile* stream, const char* name, const WideChar* wideName) {
    if (wideName != nullptr && !VolumeHasStreams(wideName)) {
        RecordExitCode(kExitCreateError);
        ReportCreateFailure(name);
        return false;
    }
    return stream->CreateOrReport(name, wideName);
}

void PutTimesBack(const char* name, const WideChar* wideName, const FoundFile& found) {
    // Backup semantics: a folder's streams change its times as well.
    HANDLE h = UseWideName(wideName)
                   ? CreateFileW((LPCWSTR)wideName, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                 OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr)
                   : CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) return;
    FILETIME created = {found.rawCreationTime.low, found.rawCreationTime.high};
    FILETIME accessed = {found.rawAccessTime.low, found.rawAccessTime.high};
    FILETIME written = {found.rawWriteTime.low, found.rawWriteTime.high};
    SetFileTime(h, FileTimeToU64(found.rawCreationTime) ? &created : nullptr,
                FileTimeToU64(found.rawAccessTime) ? &accessed : nullptr,
                FileTimeToU64(found.rawWriteTime) ? &written : nullptr);
    CloseHandle(h);
}

const RestorePlatform kWin32Platform = {
    OnNt,
    nullptr,
    OpenToken,
    EnablePrivilege,
    CloseToken,
    SetSecurity,
    Find,
    SetAttributesByName,
    CreateStream,
    PutTimesBack,
};

}  // namespace

const RestorePlatform& SystemRestorePlatform() { return kWin32Platform; }
