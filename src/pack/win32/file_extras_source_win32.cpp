/*
 * Windows reads of a file's security descriptor and its named NTFS streams: descriptors come from
 * GetFileSecurityW, stream names from FindFirstStreamW and FindNextStreamW looked up at run time,
 * and StreamPath joins a file and a stream name into a path that StreamReader opens and reads.
 * System errors become text through SystemReason.
 */
#include <windows.h>

#include <stdio.h>

#include "pack/file_extras_source.h"

namespace {

std::string SystemReason(DWORD code) {
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof(text), nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == ' ' || text[n - 1] == '.')) n--;
    if (n == 0) {
        snprintf(text, sizeof(text), "system error %lu", (unsigned long)code);
        return text;
    }
    return std::string(text, n);
}

// Asked once: reading a SACL needs the security privilege.
bool AuditReadable() {
    // -1 until the first call; set to 0 before trying, so a failed attempt is remembered and never
    // repeated.
    static int granted = -1;
    if (granted >= 0) return granted == 1;
    granted = 0;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
    TOKEN_PRIVILEGES wanted;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeSecurityPrivilege", &wanted.Privileges[0].Luid)) {
        // Only a last error of 0 after the call means granted; some systems leave
        // it alone on success.
        SetLastError(0);
        if (AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) && GetLastError() == 0) granted = 1;
    }
    CloseHandle(token);
    return granted == 1;
}

// Laid out as WIN32_FIND_STREAM_DATA, which FindFirstStreamW fills.
struct StreamData {
    LARGE_INTEGER size;
    WCHAR name[MAX_PATH + 36];
};
typedef HANDLE(WINAPI* FindFirstStreamFn)(LPCWSTR, int, LPVOID, DWORD);
typedef BOOL(WINAPI* FindNextStreamFn)(HANDLE, LPVOID);

}  // namespace

bool CanReadFileExtras() { return true; }

bool ReadSecurityDescriptor(const std::vector<WideChar>& path, std::vector<uint8_t>& out, std::string& error) {
    SECURITY_INFORMATION information =
        OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // The SACL is asked for only with the privilege granted, since the call fails without it.
    if (AuditReadable()) information |= SACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    out.assign(512, 0);
    // Starts with 512 bytes and grows to the size the system asks for, at most three times; any
    // other error, or a needed size no larger, ends it.
    for (int tries = 0; tries < 3; tries++) {
        if (GetFileSecurityW((LPCWSTR)path.data(), information, (PSECURITY_DESCRIPTOR)out.data(), (DWORD)out.size(),
                             &needed)) {
            DWORD length = GetSecurityDescriptorLength((PSECURITY_DESCRIPTOR)out.data());
            // Cut to the descriptor's own length.
            if (length < out.size()) out.resize(length);
            return true;
        }
        DWORD code = GetLastError();
        if (code != ERROR_INSUFFICIENT_BUFFER || needed <= out.size()) {
            error = SystemReason(code);
            return false;
        }
        out.assign(needed, 0);
    }
    error = "the security descriptor keeps changing";
    return false;
}

bool ListNamedStreams(const std::vector<WideChar>& path, std::vector<NamedStream>& out, std::string& error) {
    out.clear();
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    // Looked up at run time, so where they are missing only this call fails.
    FindFirstStreamFn first = (FindFirstStreamFn)(void*)GetProcAddress(kernel, "FindFirstStreamW");
    FindNextStreamFn next = (FindNextStreamFn)(void*)GetProcAddress(kernel, "FindNextStreamW");
    if (first == nullptr || next == nullptr) {
        error = "this Windows cannot list streams";
        return false;
    }
    StreamData found;
    HANDLE search = first((LPCWSTR)path.data(), 0, &found, 0);
    if (search == INVALID_HANDLE_VALUE) {
        DWORD code = GetLastError();
        // No streams at all is success with an empty list.
        if (code == ERROR_HANDLE_EOF) return true;
        error = SystemReason(code);
        return false;
    }
    do {
        // The unnamed main stream is left out; names such as ":name:$DATA" are kept whole.
        if (lstrcmpiW(found.name, L"::$DATA") == 0 || found.name[0] == 0) continue;
        NamedStream stream;
        for (const WCHAR* p = found.name; *p != 0; p++) stream.name.push_back((WideChar)*p);
        stream.size = (uint64_t)found.size.QuadPart;
        out.push_back(stream);
    } while (next(search, &found));
    FindClose(search);
    return true;
}

std::vector<WideChar> StreamPath(const std::vector<WideChar>& file, const NamedStream& stream) {
    // file ends in its terminating zero, which is dropped so the stream name follows directly,
    // then a new zero ends the path.
    std::vector<WideChar> path(file.begin(), file.end() - 1);
    path.insert(path.end(), stream.name.begin(), stream.name.end());
    path.push_back(0);
    return path;
}

StreamReader::StreamReader() : handle_(INVALID_HANDLE_VALUE) {}

StreamReader::~StreamReader() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
}

bool StreamReader::Open(const std::vector<WideChar>& path, std::string& error) {
    // Opened with backup semantics and shared with readers and writers; on failure handle_ stays
    // invalid and error gets the system's reason.
    handle_ = CreateFileW((LPCWSTR)path.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (handle_ != INVALID_HANDLE_VALUE) return true;
    error = SystemReason(GetLastError());
    return false;
}

long StreamReader::Read(uint8_t* buffer, uint32_t size) {
    DWORD got = 0;
    // -1 on failure, else the bytes read, 0 at the end of the stream.
    if (!ReadFile(handle_, buffer, size, &got, nullptr)) return -1;
    return (long)got;
}
