#include "file_extras.h"

#include <string>
#include <vector>

#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "command_failure.h"
#include "crypt/crc32.h"
#include "kez_host.h"
#include "pack/archive_writer.h"
#include "pack/entry_encryptor.h"

#ifdef _WIN32
#include <windows.h>

#include <stdio.h>
#endif

namespace {

struct NamedStream {
    std::vector<WideChar> name;  // ":NAME:$DATA", without a terminator
    uint64_t size;
};

#ifdef _WIN32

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
        // Only a last error of 0 after the call means granted; some systems leave
        // it alone on success.
        SetLastError(0);
        if (AdjustTokenPrivileges(token, FALSE, &wanted, 0, nullptr, nullptr) && GetLastError() == 0) granted = 1;
    }
    CloseHandle(token);
    return granted == 1;
}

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

struct StreamData {
    LARGE_INTEGER size;
    WCHAR name[MAX_PATH + 36];
};
typedef HANDLE(WINAPI* FindFirstStreamFn)(LPCWSTR, int, LPVOID, DWORD);
typedef BOOL(WINAPI* FindNextStreamFn)(HANDLE, LPVOID);

// Every named data stream; a file system without streams simply has none.
bool ListNamedStreams(const std::vector<WideChar>& path, std::vector<NamedStream>& out, std::string& error) {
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
        if (code == ERROR_HANDLE_EOF) return true;
        error = SystemReason(code);
        return false;
    }
    do {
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
    std::vector<WideChar> path(file.begin(), file.end() - 1);
    path.insert(path.end(), stream.name.begin(), stream.name.end());
    path.push_back(0);
    return path;
}

// An open stream of the file, read in chunks.
class StreamReader {
public:
    bool Open(const std::vector<WideChar>& path, std::string& error) {
        handle_ = CreateFileW((LPCWSTR)path.data(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (handle_ != INVALID_HANDLE_VALUE) return true;
        error = SystemReason(GetLastError());
        return false;
    }
    // Bytes read, 0 at the end, -1 on failure.
    long Read(uint8_t* buffer, DWORD size) {
        DWORD got = 0;
        if (!ReadFile(handle_, buffer, size, &got, nullptr)) return -1;
        return (long)got;
    }
    ~StreamReader() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

#else

bool ReadSecurityDescriptor(const std::vector<WideChar>&, std::vector<uint8_t>&, std::string& error) {
    error = "security descriptors exist only on Windows";
    return false;
}

bool ListNamedStreams(const std::vector<WideChar>&, std::vector<NamedStream>& out, std::string&) {
    out.clear();
    return true;
}

std::vector<WideChar> StreamPath(const std::vector<WideChar>& file, const NamedStream&) { return file; }

class StreamReader {
public:
    bool Open(const std::vector<WideChar>&, std::string& error) {
        error = "alternate streams exist only on Windows";
        return false;
    }
    long Read(uint8_t*, unsigned long) { return -1; }
};

#endif

// One stream into an "STM" sub-block, read as it is written (streams may be
// large). Opened before its header is written: what cannot be opened is only
// a warning; a stream that fails or changes half-way ends the archive.
bool WriteStream(ArchiveWriter& writer, const char* name, const std::vector<WideChar>& file,
                 const NamedStream& stream, const ExtrasSettings& settings) {
    std::string error;
    StreamReader reader;
    if (stream.size > 0xFFFFFFFFu) error = "streams of 4 GiB or more cannot be stored";
    if (!error.empty() || !reader.Open(StreamPath(file, stream), error)) {
        std::vector<WideChar> terminated(stream.name);
        terminated.push_back(0);
        std::string shown = WideToUtf8(terminated.data());
        ReportError("%s: alternate stream %s not stored: %s", name, shown.c_str(), error.c_str());
        RecordExitCode(kExitWarning);
        return true;
    }
    ByteBuffer nameBytes;
    EntrySpec spec;
    InitStreamSpec(spec, nameBytes, stream.name.data(), stream.name.size(), nullptr, 0);
    spec.packedSize = spec.unpackedSize = stream.size;
    EntryEncryptor encryptor(writer);
    if (settings.password != nullptr) {
        if (!encryptor.Start(settings.password, settings.encryptVersion, spec)) {
            Fail(kExitFatal, "No random bytes from the system for the salt of a stream of %s: nothing is encrypted",
                 name);
            return false;
        }
        spec.packedSize = EntryEncryptor::PaddedSize(stream.size);
    }
    if (!writer.BeginEntry(spec)) return false;
    std::vector<uint8_t> buffer(1 << 16);
    uint32_t crc = 0xFFFFFFFFu;
    uint64_t left = stream.size;
    for (;;) {
        long got = reader.Read(buffer.data(), (unsigned long)buffer.size());
        if (got < 0 || (uint64_t)got > left) break;
        if (got == 0) break;
        crc = Crc32Update(crc, buffer.data(), (size_t)got);
        if (settings.password != nullptr)
            encryptor.Write(buffer.data(), (size_t)got);
        else
            writer.WriteData(buffer.data(), (size_t)got);
        left -= (uint64_t)got;
    }
    if (left != 0 || reader.Read(buffer.data(), 1) != 0) {
        Fail(kExitFatal, "A stream of %s could not be read whole while it was being stored", name);
        return false;
    }
    spec.crc = crc ^ 0xFFFFFFFFu;
    if (settings.password != nullptr) spec.packedSize = encryptor.Finish();
    return writer.FinishEntry(spec);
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
            bool written = settings.password == nullptr
                               ? writer.AddEntry(spec, descriptor.data())
                               : AddEncryptedEntry(writer, spec, descriptor.data(), descriptor.size(),
                                                   settings.password, settings.encryptVersion);
            if (!written) return false;
        } else {
            ReportError("%s: security descriptor not stored: %s", name, error.c_str());
            RecordExitCode(kExitWarning);
        }
    }
    if (settings.streams) {
        std::vector<NamedStream> streams;
        if (!ListNamedStreams(path, streams, error)) {
            ReportError("%s: alternate streams not stored: %s", name, error.c_str());
            RecordExitCode(kExitWarning);
        }
        for (const NamedStream& stream : streams)
            if (!WriteStream(writer, name, path, stream, settings)) return false;
    }
    return true;
}
