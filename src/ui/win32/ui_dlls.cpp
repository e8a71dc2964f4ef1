#include "ui/win32/ui_dlls.h"

#include <windows.h>
#include <commctrl.h>

static HMODULE g_richEdit1 = nullptr;
static HMODULE g_richEdit2 = nullptr;

void LoadUiDlls() {
    g_richEdit1 = LoadLibraryA("riched32.dll");
    g_richEdit2 = LoadLibraryA("riched20.dll");
    InitCommonControls();
    // InitCommonControlsEx is looked up, not imported: old systems lack it.
    HMODULE comctl = LoadLibraryA("COMCTL32.DLL");
    if (comctl != nullptr) {
        typedef BOOL(WINAPI * InitEx)(const INITCOMMONCONTROLSEX*);
        InitEx init = (InitEx)(void*)GetProcAddress(comctl, "InitCommonControlsEx");
        if (init != nullptr) {
            INITCOMMONCONTROLSEX icc;
            icc.dwSize = 8;
            icc.dwICC = 0x7FF;
            init(&icc);
        }
        FreeLibrary(comctl);
    }
}

void FreeUiDlls() {
    if (g_richEdit1 != nullptr) FreeLibrary(g_richEdit1);
    if (g_richEdit2 != nullptr) FreeLibrary(g_richEdit2);
    g_richEdit1 = g_richEdit2 = nullptr;
}
