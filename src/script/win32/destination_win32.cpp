// Path and SavePath: the destination in the start dialog, Program Files from the
// registry and the destination remembered per Path value.
#include <windows.h>
#include <string.h>

#include "base/sfx_session.h"
#include "script/destination_path.h"
#include "script/script_actions.h"
#include "script/win32/start_dialog_controls.h"

namespace {

const char kSavedPathsKey[] = "Software\\Mosk SFX";

// Reads a value as text into size bytes; false when missing or longer than that.
bool ReadRegistryText(HKEY root, const char* keyName, const char* valueName, char* out, DWORD size) {
    HKEY key;
    if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    DWORD type = 0;
    DWORD length = size - 1;  // room for a terminator the stored data may lack
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, (BYTE*)out, &length);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    out[length] = 0;
    return true;
}

}  // namespace

void ResolveDestination(WindowHandle startDialog, const char* value) {
    char programFiles[kDestinationSize];
    programFiles[0] = 0;
    if (PathValueNeedsProgramFiles(value) &&
        !ReadRegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                          programFiles, sizeof(programFiles)))
        programFiles[0] = 0;
    char destination[kDestinationSize];
    DestinationFromPathValue(value, programFiles, destination);
    memcpy(g_session.scriptPath, destination, sizeof(g_session.scriptPath));
    RecallDestination(destination);

    HWND dialog = (HWND)startDialog;
    SetDlgItemTextA(dialog, kDestinationComboId, destination);
    SendDlgItemMessageA(dialog, kDestinationComboId, CB_ADDSTRING, 0, (LPARAM)g_session.scriptPath);
    if (strcmp(destination, g_session.scriptPath) != 0)
        SendDlgItemMessageA(dialog, kDestinationComboId, CB_ADDSTRING, 0, (LPARAM)destination);
}

void RecallDestination(char* path) {
    if (!g_session.savePath) return;
    char name[kDestinationSize], remembered[kDestinationSize];
    SavedPathName(path, name);
    if (ReadRegistryText(HKEY_CURRENT_USER, kSavedPathsKey, name, remembered, sizeof(remembered)))
        memcpy(path, remembered, sizeof(remembered));
}

void RememberDestination(const char* destination) {
    if (!g_session.savePath || g_session.scriptPath[0] == 0) return;
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, kSavedPathsKey, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    char name[kDestinationSize];
    SavedPathName(g_session.scriptPath, name);
    RegSetValueExA(key, name, 0, REG_SZ, (const BYTE*)destination, (DWORD)strlen(destination) + 1);
    RegCloseKey(key);
}
