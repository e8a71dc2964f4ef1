#include "ui/win32/ui_dlls.h"

#include <windows.h>
#include <commctrl.h>

static HMODULE g_richEdit1 = nullptr;
static HMODULE g_richEdit2 = nullptr;

void RestrictDllSearch() {
    // An installer usually runs from a downloads folder, where anyone may leave a
    // DLL named like a system one. Systems without the call get full paths below.
    typedef BOOL(WINAPI * SetDirectoriesFn)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    SetDirectoriesFn setDirectories =
        kernel != nullptr ? (SetDirectoriesFn)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    if (setDirectories != nullptr) setDirectories(0x800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
}

// name from the system folder only, never from the installer's own folder.
static HMODULE LoadSystemLibrary(const char* name) {
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    if (path[n - 1] != '\\') path[n++] = '\\';
    lstrcpynA(path + n, name, (int)sizeof(path) - (int)n);
    return LoadLibraryA(path);
}

void LoadUiDlls() {
    g_richEdit1 = LoadSystemLibrary("riched32.dll");
    g_richEdit2 = LoadSystemLibrary("riched20.dll");
    InitCommonControls();
    // InitCommonControlsEx is looked up, not imported: old systems lack it. The
    // library is already mapped (InitCommonControls is imported), in the version
    // the manifest chose; loading it again by path could map another one.
    HMODULE comctl = GetModuleHandleA("comctl32.dll");
    if (comctl != nullptr) {
        typedef BOOL(WINAPI * InitEx)(const INITCOMMONCONTROLSEX*);
        InitEx init = (InitEx)(void*)GetProcAddress(comctl, "InitCommonControlsEx");
        if (init != nullptr) {
            INITCOMMONCONTROLSEX icc;
            icc.dwSize = 8;
            icc.dwICC = 0x7FF;
            init(&icc);
        }
    }
}

void FreeUiDlls() {
    if (g_richEdit1 != nullptr) FreeLibrary(g_richEdit1);
    if (g_richEdit2 != nullptr) FreeLibrary(g_richEdit2);
    g_richEdit1 = g_richEdit2 = nullptr;
}
