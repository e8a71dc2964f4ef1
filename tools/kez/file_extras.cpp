#include "file_extras.h"

#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "pack/archive_writer.h"
#include "pack/entry_encryptor.h"

#ifdef _WIN32
#include <windows.h>

#include <stdio.h>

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
    static int granted = -1;
    if (granted >= 0) return granted == 1;
    granted = 0;
    HANDLE token = nullptr;
    if (!OpenProcessToken(GetCurrentProcess(), TOKEN_ADJUST_PRIVILEGES, &token)) return false;
    TOKEN_PRIVILEGES wanted;
    wanted.PrivilegeCount = 1;
    wanted.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
    if (LookupPrivilegeValueA(nullptr, "SeSecurityPrivilege", &wanted.Privileges[0].Luid)) {
        SetLastError(0);
        if (AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) && GetLastError() == 0) granted = 1;
    }
    CloseHandle(token);
    return granted == 1;
}

struct StreamData {
    LARGE_INTEGER size;
    WCHAR name[MAX_PATH + 36];
};
typedef HANDLE(WINAPI* FindFirstStreamFn)(LPCWSTR, int, LPVOID, DWORD);
typedef BOOL(WINAPI* FindNextStreamFn)(HANDLE, LPVOID);

bool ReadWhole(const std::vector<WideChar>& path, std::vector<uint8_t>& out, std::string& error) {
    HANDLE h = CreateFileW((LPCWSTR)path.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        error = SystemReason(GetLastError());
        return false;
    }
    out.clear();
    uint8_t chunk[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(h, chunk, sizeof(chunk), &got, nullptr)) {
            error = SystemReason(GetLastError());
            CloseHandle(h);
            return false;
        }
        if (got == 0) break;
        out.insert(out.end(), chunk, chunk + got);
        // The reader takes a stream's size from 32 bits.
        if (out.size() > 0xFFFFFFFFu) {
            error = "a stream of 4 GiB or more cannot be stored";
            CloseHandle(h);
            return false;
        }
    }
    CloseHandle(h);
    return true;
}

}  // namespace

bool ReadSecurityDescriptor(const std::vector<WideChar>& path, std::vector<uint8_t>& out, std::string& error) {
    SECURITY_INFORMATION information = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                       DACL_SECURITY_INFORMATION;
    if (AuditReadable()) information |= SACL_SECURITY_INFORMATION;
    DWORD needed = 0;
    out.assign(512, 0);
    for (int tries = 0; tries < 3; tries++) {
        if (GetFileSecurityW((LPCWSTR)path.data(), information, (PSECURITY_DESCRIPTOR)out.data(), (DWORD)out.size(),
                             &needed)) {
            DWORD length = GetSecurityDescriptorLength((PSECURITY_DESCRIPTOR)out.data());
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

bool ReadNamedStreams(const std::vector<WideChar>& path, std::vector<NamedStream>& out, std::string& error) {
    out.clear();
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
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
        if (code == ERROR_HANDLE_EOF) return true;  // no streams beside the data
        error = SystemReason(code);
        return false;
    }
    bool ok = true;
    do {
        std::vector<WideChar> name;
        for (const WCHAR* p = found.name; *p != 0; p++) name.push_back((WideChar)*p);
        static const WCHAR kMainData[] = L"::$DATA";
        if (lstrcmpiW(found.name, kMainData) == 0 || name.empty()) continue;
        NamedStream stream;
        stream.name = name;
        std::vector<WideChar> streamPath(path.begin(), path.end() - 1);  // without the terminator
        streamPath.insert(streamPath.end(), name.begin(), name.end());
        streamPath.push_back(0);
        if (!ReadWhole(streamPath, stream.data, error)) {
            ok = false;
            break;
        }
        out.push_back(std::move(stream));
    } while (next(search, &found));
    FindClose(search);
    return ok;
}

#else

bool ReadSecurityDescriptor(const std::vector<WideChar>&, std::vector<uint8_t>&, std::string& error) {
    error = "security descriptors exist only on Windows";
    return false;
}

bool ReadNamedStreams(const std::vector<WideChar>&, std::vector<NamedStream>& out, std::string&) {
    out.clear();
    return true;
}

#endif


namespace {

bool AddSubBlock(ArchiveWriter& writer, EntrySpec& spec, const std::vector<uint8_t>& data,
                 const ExtrasSettings& settings) {
    if (settings.password == nullptr) return writer.AddEntry(spec, data.data());
    return AddEncryptedEntry(writer, spec, data.data(), data.size(), settings.password, settings.encryptVersion);
}

}  // namespace

bool WriteFileExtras(ArchiveWriter& writer, const char* name, const WideChar* wideName, const ExtrasSettings& settings) {
    if (!settings.security && !settings.streams) return true;
    std::vector<WideChar> path;
    if (wideName != nullptr && wideName[0] != 0) {
        path.assign(wideName, wideName + WideLength(wideName) + 1);
    } else {
        path.assign(1024, 0);
        if (!AnsiToWide(name, path.data(), path.size())) {
            ReportError("%s: the name cannot be converted; its security and streams are not stored", name);
            RecordExitCode(kExitWarning);
            return true;
        }
        path.resize(WideLength(path.data()) + 1);
    }
    std::string error;
    if (settings.security) {
        std::vector<uint8_t> descriptor;
        if (ReadSecurityDescriptor(path, descriptor, error)) {
            EntrySpec spec;
            InitSecuritySpec(spec, descriptor.data(), descriptor.size());
            if (!AddSubBlock(writer, spec, descriptor, settings)) return false;
        } else {
            ReportError("%s: security descriptor not stored: %s", name, error.c_str());
            RecordExitCode(kExitWarning);
        }
    }
    if (settings.streams) {
        std::vector<NamedStream> streams;
        if (!ReadNamedStreams(path, streams, error)) {
            ReportError("%s: alternate streams not stored: %s", name, error.c_str());
            RecordExitCode(kExitWarning);
        }
        for (const NamedStream& stream : streams) {
            ByteBuffer nameBytes;
            EntrySpec spec;
            InitStreamSpec(spec, nameBytes, stream.name.data(), stream.name.size(), stream.data.data(),
                           stream.data.size());
            if (!AddSubBlock(writer, spec, stream.data, settings)) return false;
        }
    }
    return true;
}
