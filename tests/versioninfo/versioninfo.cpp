// versioninfo: prints the version texts Windows reads from a program file, as the
// end-to-end tests check what kez a -sfx stores.
//
//   versioninfo FILE     one line "NAME=VALUE" (UTF-8) per text of the US English
//                        Unicode table, then "fixed FILE PRODUCT" (the numeric
//                        versions as a.b.c.d); exit code 1 when there is none
#include <windows.h>

#include <stdio.h>

#include <vector>

namespace {

void PrintUtf8(const wchar_t* text) {
    char out[1024];
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out, sizeof(out), nullptr, nullptr);
    fputs(out, stdout);
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    if (argc != 2) return 2;
    DWORD ignored = 0;
    DWORD size = GetFileVersionInfoSizeW(argv[1], &ignored);
    if (size == 0) return 1;
    std::vector<char> info(size);
    if (!GetFileVersionInfoW(argv[1], 0, size, info.data())) return 1;
    const wchar_t* names[] = {L"CompanyName", L"FileDescription", L"FileVersion", L"LegalCopyright",
                              L"OriginalFilename", L"ProductName", L"ProductVersion"};
    for (const wchar_t* name : names) {
        wchar_t path[128];
        swprintf(path, 128, L"\\StringFileInfo\\040904B0\\%ls", name);
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(info.data(), path, &value, &length) || length == 0) continue;
        PrintUtf8(name);
        fputs("=", stdout);
        PrintUtf8((const wchar_t*)value);
        fputs("\n", stdout);
    }
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (VerQueryValueW(info.data(), L"\\", (void**)&fixed, &length) && length >= sizeof(*fixed))
        printf("fixed %u.%u.%u.%u %u.%u.%u.%u\n", (unsigned)HIWORD(fixed->dwFileVersionMS),
               (unsigned)LOWORD(fixed->dwFileVersionMS), (unsigned)HIWORD(fixed->dwFileVersionLS),
               (unsigned)LOWORD(fixed->dwFileVersionLS), (unsigned)HIWORD(fixed->dwProductVersionMS),
               (unsigned)LOWORD(fixed->dwProductVersionMS), (unsigned)HIWORD(fixed->dwProductVersionLS),
               (unsigned)LOWORD(fixed->dwProductVersionLS));
    return 0;
}
