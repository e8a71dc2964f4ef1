#include "ui/win32/ui_dlls.h"

#include <windows.h>
#include <commctrl.h>

static HMODULE g_richEdit1 = nullptr;
static HMODULE g_richEdit2 = nullptr;

static bool g_searchRestricted = false;

// name from the system folder only, never from the installer's own folder. With
// the search restricted a bare name also finds the manifest's common controls.
static HMODULE LoadSystemLibrary(const char* name) {
    if (g_searchRestricted) return LoadLibraryA(name);
    char path[MAX_PATH + 32];
    UINT n = GetSystemDirectoryA(path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    if (path[n - 1] != '\\') path[n++] = '\\';
    lstrcpynA(path + n, name, (int)sizeof(path) - (int)n);
    return LoadLibraryA(path);
}

void RestrictDllSearch() {
    // An installer usually runs from a downloads folder, where anyone may leave a
    // DLL named like a system one. Systems without the call get full paths.
    typedef BOOL(WINAPI * SetDirectoriesFn)(DWORD);
    HMODULE kernel = GetModuleHandleA("kernel32.dll");
    SetDirectoriesFn setDirectories =
        kernel != nullptr ? (SetDirectoriesFn)(void*)GetProcAddress(kernel, "SetDefaultDllDirectories") : nullptr;
    g_searchRestricted = setDirectories != nullptr && setDirectories(0x800 /* LOAD_LIBRARY_SEARCH_SYSTEM32 */);
    // The system's own DLLs load these by bare name later (the first window, the
    // shell, COM), which would search the installer's folder first. Once loaded
    // from the system folder, the loaded copy is what those loads get.
    static const char kPreload[] =
        "uxtheme.dll\0dwmapi.dll\0cryptbase.dll\0userenv.dll\0setupapi.dll\0apphelp.dll\0propsys.dll\0"
        "oleacc.dll\0clbcatq.dll\0ntmarta.dll\0version.dll\0profapi.dll\0sspicli.dll\0cryptsp.dll\0msimg32.dll\0"
        "winmm.dll\0";
    for (const char* name = kPreload; *name != 0; name += lstrlenA(name) + 1) LoadSystemLibrary(name);
}

void LoadUiDlls() {
    g_richEdit1 = LoadSystemLibrary("riched32.dll");
    g_richEdit2 = LoadSystemLibrary("riched20.dll");
    // The common controls are not imported: they are no known system DLL, and an
    // import is resolved before any code runs. The library stays loaded; versions
    // without InitCommonControlsEx register their classes when loaded.
    HMODULE comctl = LoadSystemLibrary("comctl32.dll");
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
