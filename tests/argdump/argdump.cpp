// argdump: a program for the installer to start in the end-to-end tests and the
// setup demo. It appends what it was given to the file named by the environment
// variable KEZ_ARGDUMP, or to argdump.log in its current folder, in UTF-8:
//
//   start MS        wall-clock time in milliseconds since 1970
//   cwd FOLDER      its current folder
//   args TEXT       its command line after the program name
//   sfxname PATH    the environment variable the installer sets
//   acp N           the ANSI code page it runs under
//   after MS cwd-exists 0|1   only with --sleep=N: written after sleeping N ms
//   parent-alive 0|1          only with --parent-alive=N: whether the program that
//                             started it still runs N ms after its start
//   end MS
#include <windows.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

unsigned long long NowMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    unsigned long long t = ((unsigned long long)ft.dwHighDateTime << 32) | ft.dwLowDateTime;
    return (t - 116444736000000000ULL) / 10000;
}

const char* AfterProgramName(const char* line) {
    if (*line == '"') {
        const char* q = strchr(line + 1, '"');
        line = q != nullptr ? q + 1 : line + strlen(line);
    } else {
        while (*line != 0 && *line != ' ') line++;
    }
    while (*line == ' ') line++;
    return line;
}

const char* Utf8(const WCHAR* text, char* out, int size) {
    if (WideCharToMultiByte(CP_UTF8, 0, text, -1, out, size, nullptr, nullptr) == 0) out[0] = 0;
    return out;
}

// The process that started this one, opened before it can end and be reused.
HANDLE OpenParent() {
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return nullptr;
    PROCESSENTRY32 entry;
    entry.dwSize = sizeof(entry);
    DWORD self = GetCurrentProcessId(), parent = 0;
    for (BOOL ok = Process32First(snapshot, &entry); ok; ok = Process32Next(snapshot, &entry))
        if (entry.th32ProcessID == self) parent = entry.th32ParentProcessID;
    CloseHandle(snapshot);
    return parent != 0 ? OpenProcess(SYNCHRONIZE, FALSE, parent) : nullptr;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char out[1024];
    DWORD named = GetEnvironmentVariableA("KEZ_ARGDUMP", out, sizeof(out));
    if (named == 0 || named >= sizeof(out)) lstrcpyA(out, "argdump.log");
    unsigned long long start = NowMs();
    HANDLE parent = OpenParent();
    // Written in UTF-8 from the wide forms, so that names in any script show as they are.
    static char line[8192], cwd[4096], sfxname[4096];
    const char* args = AfterProgramName(Utf8(GetCommandLineW(), line, sizeof(line)));
    WCHAR wideCwd[1024] = L"", wideSfxname[1024] = L"";
    GetCurrentDirectoryW(1024, wideCwd);
    Utf8(wideCwd, cwd, sizeof(cwd));
    GetEnvironmentVariableW(L"sfxname", wideSfxname, 1024);
    Utf8(wideSfxname, sfxname, sizeof(sfxname));

    FILE* f = fopen(out, "ab");
    if (f == nullptr) return 3;
    fprintf(f, "start %llu\ncwd %s\nargs %s\nsfxname %s\nacp %u\n", start, cwd, args, sfxname, GetACP());
    fflush(f);
    const char* sleep = strstr(args, "--sleep=");
    if (sleep != nullptr) {
        Sleep((DWORD)atoi(sleep + 8));
        bool exists = GetFileAttributesW(wideCwd) != INVALID_FILE_ATTRIBUTES;
        fprintf(f, "after %llu cwd-exists %d\n", NowMs(), exists ? 1 : 0);
    }
    const char* watch = strstr(args, "--parent-alive=");
    if (watch != nullptr) {
        DWORD wait = (DWORD)atoi(watch + 15);
        DWORD elapsed = (DWORD)(NowMs() - start);
        Sleep(wait > elapsed ? wait - elapsed : 0);
        bool alive = parent != nullptr && WaitForSingleObject(parent, 0) == WAIT_TIMEOUT;
        fprintf(f, "parent-alive %d\n", alive ? 1 : 0);
    }
    fprintf(f, "end %llu\n", NowMs());
    fclose(f);
    return 0;
}
