// Path and SavePath: the destination in the start dialog, Program Files from the
// registry and the destination remembered per Path value.
#include <windows.h>
#include <string.h>

#include "base/sfx_session.h"
#include "platform/text_encoding.h"
#include "script/destination_path.h"
#include "script/script_actions.h"
#include "script/win32/start_dialog_controls.h"
#include "script/win32/uninstall_names.h"

namespace {

const WCHAR kSavedPathsKeyW[] = L"Software\\Mosk SFX";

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

// The registry value name for scriptPath, in UTF-16.
bool SavedPathNameW(WCHAR* out) {
    char name[kDestinationSize];
    SavedPathName(g_session.scriptPath, name);
    return AnsiToWide(name, (WideChar*)out, kDestinationSize);
}

// With SavePath: the destination remembered for scriptPath, in UTF-16 (the user
// may have chosen a folder named in any script); false when there is none.
bool RecallDestination(WCHAR* path) {
    WCHAR name[kDestinationSize];
    HKEY key;
    if (!g_session.savePath || !SavedPathNameW(name) ||
        RegOpenKeyExW(HKEY_CURRENT_USER, kSavedPathsKeyW, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return false;
    WCHAR data[kDestinationSize + 1];  // room for a terminator the stored data may lack
    DWORD type = 0;
    DWORD length = kDestinationSize * sizeof(WCHAR);
    LONG result = RegQueryValueExW(key, name, nullptr, &type, (BYTE*)data, &length);
    RegCloseKey(key);
    if (result != ERROR_SUCCESS) return false;
    data[length / sizeof(WCHAR)] = 0;
    if (lstrlenW(data) >= (int)kDestinationSize) return false;
    lstrcpyW(path, data);
    return true;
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
    WCHAR recalled[kDestinationSize];
    WCHAR scriptPath[kDestinationSize];
    if (!AnsiToWide(destination, (WideChar*)scriptPath, kDestinationSize)) scriptPath[0] = 0;
    const WCHAR* shown = RecallDestination(recalled) ? recalled : scriptPath;

    HWND dialog = (HWND)startDialog;
    SetDlgItemTextW(dialog, kDestinationComboId, shown);
    SendDlgItemMessageW(dialog, kDestinationComboId, CB_ADDSTRING, 0, (LPARAM)scriptPath);
    if (lstrcmpW(shown, scriptPath) != 0)
        SendDlgItemMessageW(dialog, kDestinationComboId, CB_ADDSTRING, 0, (LPARAM)shown);
}

void RememberDestination(const WideChar* destination) {
    WCHAR name[kDestinationSize];
    HKEY key;
    if (!g_session.savePath || g_session.scriptPath[0] == 0 || !SavedPathNameW(name) ||
        RegCreateKeyExW(HKEY_CURRENT_USER, kSavedPathsKeyW, 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                        &key, nullptr) != ERROR_SUCCESS)
        return;
    const WCHAR* data = (const WCHAR*)destination;
    RegSetValueExW(key, name, 0, REG_SZ, (const BYTE*)data, (DWORD)(lstrlenW(data) + 1) * sizeof(WCHAR));
    RegCloseKey(key);
    NoteSavedPath(name);
}
