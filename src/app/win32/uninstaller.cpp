// The uninstaller's run: asks once, removes what the record beside it lists (files,
// then the folders left empty, shortcuts, the product's key, the remembered
// destination), and leaves its own file to a copy in the temporary folder, which
// waits for this process to end and removes it and the emptied folder.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "app/win32/uninstaller.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "platform/code_page_text.h"
#include "platform/path_names.h"
#include "platform/text_encoding.h"
#include "script/shortcut_fields.h"
#include "script/uninstall_record.h"
#include "script/win32/uninstall_names.h"
#include "ui/message_table.h"
#include "ui/run_log.h"

namespace {

const DWORD kParentWait = 30000;

// A line for the log (errors and warnings marked) and, in an interactive run, a
// message box.
int Tell(int id, const char* argument, const char* caption, UINT style, const char* second = "") {
    char text[1400];
    wsprintfA(text, LoadLocalText(id), argument, second);
    LogPaneLine((style & MB_ICONERROR) != 0, text);
    if (g_messageTable.rightToLeft) style |= MB_RTLREADING | MB_RIGHT;
    return ShowMessageBox(text, caption, style);
}

void Narrow(const WCHAR* wide, char* out) {
    if (!WideToAnsi((const WideChar*)wide, out, 1024)) out[0] = 0;
}

// The copy in the temporary folder: once the uninstaller's process has ended, its
// file and the folder (when nothing else is left in it) go. The copy itself is
// removed at the next restart where that may be asked for.
int FinishRemoval() {
    WCHAR path[1100];
    lstrcpynW(path, (LPCWSTR)g_session.destinationSwitchW, 1024);
    WCHAR* name = path + lstrlenW(path);
    if (name == path || name[-1] != '\\') *name++ = '\\';
    lstrcpyW(name, kUninstallerFileName);
    WaitForSingleObject((HANDLE)(uintptr_t)g_session.uninstallWait, kParentWait);
    for (int i = 0; i < 50 && !DeleteFileW(path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES; i++)
        Sleep(100);
    // The folders the installation made, from the destination up, while they are empty.
    for (uint32_t level = 0; level < g_session.uninstallLevels && name > path + 1; level++) {
        *--name = 0;
        if (!RemoveDirectoryW(path)) break;
        while (name > path && name[-1] != '\\') name--;
    }
    MoveFileExW((LPCWSTR)g_session.modulePathW, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    return kExitSuccess;
}

// Starts the copy that removes this file after this process has ended; without it
// the file goes at the next restart.
void LeaveToCopy(const WCHAR* folder, int levels) {
    const WCHAR* self = (LPCWSTR)g_session.modulePathW;
    WCHAR temp[MAX_PATH], copy[MAX_PATH + 20];
    DWORD n = GetTempPathW(MAX_PATH, temp);
    bool copied = false;
    for (int i = 0; i < 100 && n != 0 && n < MAX_PATH && !copied; i++) {
        wsprintfW(copy, L"%sKezUn%d.exe", temp, i);
        copied = CopyFileW(self, copy, TRUE) != FALSE;
    }
    HANDLE process = nullptr;
    if (copied && DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &process,
                                  SYNCHRONIZE, TRUE, 0)) {
        WCHAR line[2200];
        wsprintfW(line, L"\"%s\" /uninstall=%d,%u /D=", copy, levels, (unsigned)(uintptr_t)process);
        lstrcatW(line, folder);
        STARTUPINFOW start;
        memset(&start, 0, sizeof(start));
        start.cb = sizeof(start);
        PROCESS_INFORMATION started;
        if (CreateProcessW(copy, line, nullptr, nullptr, TRUE, 0, nullptr, temp, &start, &started)) {
            CloseHandle(started.hThread);
            CloseHandle(started.hProcess);
            return;
        }
    }
    if (copied) DeleteFileW(copy);
    MoveFileExW(self, nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}

// folder (ending in '\') and the record's UTF-8 path in out (1100 units); false
// when it does not fit.
bool FullName(const WCHAR* folder, const char* utf8, WCHAR* out) {
    int n = lstrlenW(folder);
    if (n >= 1000) return false;
    lstrcpyW(out, folder);
    return MultiByteToWideChar(CP_UTF8, 0, utf8, -1, out + n, 1100 - n) != 0;
}

}  // namespace

int RunUninstaller() {
    if (g_session.uninstallMode == 2) return FinishRemoval();
    WCHAR folder[1024];
    lstrcpynW(folder, (LPCWSTR)g_session.modulePathW, 1024);
    *NamePartW((WideChar*)folder) = 0;
    WCHAR recordName[1100];
    lstrcpyW(recordName, folder);
    lstrcatW(recordName, kRecordFileName);
    char shown[1300];
    Narrow(recordName, shown);

    UninstallRecord record;
    InitRecord(&record);
    size_t bad;
    int status = ReadRecordFile(recordName, &record, &bad);
    if (status == kRecordUnopened) {
        Tell(kMsgCannotOpen, shown, nullptr, MB_ICONERROR);
        return kExitOpenError;
    }
    if (status != kRecordOk) {
        char line[16];
        wsprintfA(line, "%u", (unsigned)bad);
        Tell(kMsgUninstallDamaged, shown, nullptr, MB_ICONERROR, line);
        return kExitDamaged;
    }

    // The product's name for the question: the key it is registered under.
    char product[1024];
    product[0] = 0;
    const char* value;
    for (size_t i = 0; i < record.count; i++)
        if (EntryKind(&record, i, &value) == kRecordKey) {
            WCHAR wide[300];
            DecodeUtf8(value + 5, (WideChar*)wide, 300);
            Narrow(wide, product);
        }
    if (!g_session.silentFromCommandLine &&
        Tell(kMsgUninstallAsk, product, product, MB_YESNO | MB_ICONQUESTION) != kAnswerYes) {
        FreeRecord(&record);
        return kExitUserBreak;
    }

    // Files, links and the registry first, then the folders deepest first (a sorted
    // record lists a folder before what is in it).
    WCHAR path[1100], special[MAX_PATH + 2];
    char failed[1024];
    failed[0] = 0;
    size_t count = record.count;
    int levels = 0;
    for (size_t step = 0; step < 2 * count; step++) {
        bool folders = step >= count;
        RecordKind kind = EntryKind(&record, folders ? 2 * count - 1 - step : step, &value);
        if ((kind == kRecordFolder || kind == kRecordShortcutFolder) != folders) continue;
        if (kind == kRecordKey) {
            DeleteProductKey(value);
            continue;
        }
        if (kind == kRecordDestinationMade) {
            if (value[0] - '0' > levels) levels = value[0] - '0';
            continue;
        }
        if (kind == kRecordSavedPath) {
            HKEY key;
            if (FullName(L"", value, path) &&
                RegOpenKeyExW(HKEY_CURRENT_USER, L"Software\\Mosk SFX", 0, KEY_SET_VALUE, &key) == ERROR_SUCCESS) {
                RegDeleteValueW(key, path);
                RegCloseKey(key);
            }
            continue;
        }
        const WCHAR* base = folder;
        if (kind == kRecordShortcut || kind == kRecordShortcutFolder) {
            char letters[3] = {value[0], value[1] == 'A' ? 'A' : (char)0, 0};
            char specialAnsi[MAX_PATH];
            if (!SpecialFolderPath(ShortcutFolderId(letters), specialAnsi) ||
                !AnsiToWide(specialAnsi, (WideChar*)special, MAX_PATH))
                continue;
            lstrcatW(special, L"\\");
            base = special;
            value = strchr(value, ' ') + 1;
        }
        if (!FullName(base, value, path)) continue;
        if (folders) {
            // Only an empty folder goes: what someone else put there stays.
            RemoveDirectoryW(path);
            continue;
        }
        // The uninstaller and the record go last, whatever an archive held.
        if (kind == kRecordFile && CompareNoCase(value, "uninstall.exe") == 0) continue;
        SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
        if (!DeleteFileW(path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES && failed[0] == 0)
            Narrow(path, failed);
    }
    FreeRecord(&record);
    DeleteFileW(recordName);
    LeaveToCopy(folder, levels);
    if (failed[0] != 0) {
        Tell(kMsgUninstallPartly, failed, product, MB_ICONWARNING);
        return kExitWarning;
    }
    if (!g_session.silentFromCommandLine) Tell(kMsgUninstallDone, product, product, MB_ICONINFORMATION);
    return kExitSuccess;
}
