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

void DropFinalBackslash(char* path) {
    size_t n = strlen(path);
    if (n > 3 && path[n - 1] == '\\' && *LastCharStart(path) == '\\') path[n - 1] = 0;
}

// The current folder is the one ChooseTempFolder picked in this run.
bool IsThisRunsFolder(const char* current) {
    if (g_session.tempFolder[0] == 0) return false;
    char chosen[1024];
    DWORD n = GetFullPathNameA(g_session.tempFolder, sizeof(chosen), chosen, nullptr);
    if (n == 0 || n >= sizeof(chosen)) return false;
    char here[1024];
    lstrcpynA(here, current, sizeof(here));
    DropFinalBackslash(chosen);
    DropFinalBackslash(here);
    return CompareNoCase(chosen, here) == 0;
}

}  // namespace

void RemoveTempFolder() {
    char current[1024];
    DWORD n = GetCurrentDirectoryA(1023, current);
    if (n == 0 || n >= 1023) return;
    if (g_session.tempDeclined) return;
    // Claimed but never entered (the destination was changed): it is still empty.
    if (!IsThisRunsFolder(current)) {
        if (g_session.tempFolder[0] != 0) RemoveDirectoryA(g_session.tempFolder);
        return;
    }
    if (CompareNoCasePrefix(NamePart(current), kTempFolderPrefix, sizeof(kTempFolderPrefix) - 1) != 0) return;
    SetCurrentDirectoryA("..");
    DeleteTreeByShell(current, nullptr);
}
