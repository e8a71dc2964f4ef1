// TempMode: the temporary folder goes at the end of the run, but only the one this
// run chose.
#include <windows.h>
#include <string.h>

#include "base/sfx_session.h"
#include "platform/code_page_text.h"
#include "platform/path_names.h"
#include "script/script_actions.h"
#include "script/temp_folder_prefix.h"
#include "script/win32/shell_delete.h"

namespace {

void DropFinalBackslash(WCHAR* path) {
    size_t n = lstrlenW(path);
    if (n > 3 && path[n - 1] == '\\') path[n - 1] = 0;
}

// The current folder is the one ChooseTempFolder picked in this run.
bool IsThisRunsFolder(WCHAR* current) {
    if (g_session.tempFolder[0] == 0) return false;
    WCHAR chosen[1024];
    DWORD n = GetFullPathNameW((LPCWSTR)g_session.tempFolder, 1024, chosen, nullptr);
    if (n == 0 || n >= 1024) return false;
    DropFinalBackslash(chosen);
    DropFinalBackslash(current);
    return lstrcmpiW(chosen, current) == 0;
}

}  // namespace

void RemoveTempFolder() {
    // By the wide names: the temporary path may be named in any script.
    WCHAR current[1024];
    DWORD n = GetCurrentDirectoryW(1023, current);
    if (n == 0 || n >= 1023) return;
    if (g_session.tempDeclined) return;
    // Claimed but never entered (the destination was changed): it is still empty.
    if (!IsThisRunsFolder(current)) {
        if (g_session.tempFolder[0] != 0) RemoveDirectoryW((LPCWSTR)g_session.tempFolder);
        return;
    }
    const WCHAR* name = (const WCHAR*)NamePartW((const WideChar*)current);
    const int prefix = sizeof(kTempFolderPrefixW) / sizeof(WCHAR) - 1;
    if (CompareStringW(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name, lstrlenW(name) < prefix ? -1 : prefix,
                       kTempFolderPrefixW, prefix) != CSTR_EQUAL)
        return;
    SetCurrentDirectoryW(L"..");
    DeleteTreeByShell("", (const WideChar*)current);
}
