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

// Reads a value of at most kDestinationSize bytes as text; false when it is missing
// or longer, or its text does not fit kDestinationSize bytes with a terminator.
bool ReadRegistryText(HKEY root, const char* keyName, const char* valueName, char* out) {
    HKEY key;
    if (RegOpenKeyExA(root, keyName, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) return false;
    char data[kDestinationSize + 1];  // room for a terminator the stored data may lack
    DWORD type = 0;
    DWORD length = kDestinationSize;
    LONG result = RegQueryValueExA(key, valueName, nullptr, &type, (BYTE*)data, &length);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    data[length] = 0;
    if (strlen(data) >= kDestinationSize) return false;
    memcpy(out, data, strlen(data) + 1);
    return true;
}

// With SavePath: replaces the kDestinationSize buffer with the remembered destination.
void RecallDestination(char* path) {
    if (!g_session.savePath) return;
    char name[kDestinationSize];
    SavedPathName(path, name);
    ReadRegistryText(HKEY_CURRENT_USER, kSavedPathsKey, name, path);
}

}  // namespace

void ResolveDestination(WindowHandle startDialog, const char* value) {
    char programFiles[kDestinationSize];
    programFiles[0] = 0;
    if (PathValueNeedsProgramFiles(value) &&
        !ReadRegistryText(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir",
                          programFiles))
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
