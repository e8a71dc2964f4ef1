// Uninstall, the installer's side: the record of what the installation made, the
// uninstaller beside it (this installer's file up to its archive) and the product's
// key under ...\CurrentVersion\Uninstall, of the machine when it may be written,
// else of the user.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "platform/text_encoding.h"
#include "platform/time_fields.h"
#include "script/script_actions.h"
#include "script/shortcut_fields.h"
#include "script/uninstall_record.h"
#include "script/win32/uninstall_names.h"

const wchar_t kUninstallKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
const wchar_t kRecordFileName[] = L"uninstall.txt";
const wchar_t kUninstallerFileName[] = L"uninstall.exe";

namespace {

UninstallRecord s_record;
uint64_t s_bytes;
WCHAR s_lastParent[1024];

// prefix and value in UTF-8 as an entry of kind.
bool Note(RecordKind kind, const WCHAR* value, const char* prefix = "") {
    char line[kRecordLineSize];
    size_t n = strlen(prefix);
    memcpy(line, prefix, n);
    return WideCharToMultiByte(CP_UTF8, 0, value, -1, line + n, (int)(kRecordLineSize - n), nullptr, nullptr) != 0 &&
           AddRecordEntry(&s_record, kind, line);
}

// Folders along path (from the component at `from`) that do not exist yet: the
// entry is about to make them. With whole, path itself is such a folder too.
// Returns how many of them end the path (kRecordKindCount only counts).
int NoteNewFolders(WCHAR* path, size_t from, bool whole, RecordKind kind, const char* prefix) {
    int missing = 0;
    for (WCHAR* p = path + from;; p++) {
        bool end = *p == 0;
        if ((*p == '\\' || *p == '/' || (end && whole)) && p > path && p[-1] != '\\' && p[-1] != '/') {
            WCHAR c = *p;
            *p = 0;
            missing = GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES ? missing + 1 : 0;
            if (missing != 0) Note(kind, path + from, prefix);
            *p = c;
        }
        if (end) return missing;
    }
}

void NoteEntry(const char* name, const WideChar* wide, bool folder, bool done, uint64_t size) {
    WCHAR path[1024];
    if (wide != nullptr && wide[0] != 0)
        lstrcpynW(path, (LPCWSTR)wide, 1024);
    else if (MultiByteToWideChar(CP_ACP, 0, name, -1, path, 1024) == 0)
        return;
    if (done) {
        Note(kRecordFile, path);
        s_bytes += size;
        return;
    }
    // Entries come folder by folder: one already looked at needs no second look.
    WCHAR* slash = nullptr;
    for (WCHAR* p = path; *p != 0; p++)
        if (*p == '\\' || *p == '/') slash = p;
    if (!folder && slash != nullptr) {
        *slash = 0;
        bool same = lstrcmpW(path, s_lastParent) == 0;
        lstrcpynW(s_lastParent, path, 1024);
        *slash = '\\';
        if (same) return;
    }
    NoteNewFolders(path, 0, folder, kRecordFolder, "");
}

// Writes the bytes under a fresh name beside the file, then puts them in its place:
// an earlier file stays whole until the new one is.
bool WriteWhole(const WCHAR* name, const void* data, DWORD length) {
    WCHAR part[1100];
    lstrcpyW(part, name);
    lstrcatW(part, L".new");
    HANDLE file = CreateFileW(part, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    bool ok = WriteFile(file, data, length, &written, nullptr) && written == length;
    ok = CloseHandle(file) && ok;
    if (ok && MoveFileExW(part, name, MOVEFILE_REPLACE_EXISTING)) return true;
    DeleteFileW(part);
    return false;
}

// The file's first *length bytes (all of it when *length is 0) in a buffer of malloc
// with a byte to spare; *length becomes the count. Null when it cannot be read, and
// *length 0 too when it cannot be opened.
char* ReadFileStart(const WCHAR* name, DWORD* length) {
    HANDLE file = CreateFileW(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    DWORD size = 0, read = 0;
    char* bytes = nullptr;
    if (file != INVALID_HANDLE_VALUE) {
        size = *length != 0 ? *length : SetFilePointer(file, 0, nullptr, FILE_END);
        SetFilePointer(file, 0, nullptr, FILE_BEGIN);
        bytes = size != INVALID_SET_FILE_POINTER ? (char*)malloc(size + 1) : nullptr;
        if (bytes != nullptr && !(ReadFile(file, bytes, size, &read, nullptr) && read == size)) {
            free(bytes);
            bytes = nullptr;
        }
        CloseHandle(file);
    }
    *length = size;
    return bytes;
}

// The uninstaller: this file up to its archive (the translations stay with it). A
// signature that followed the archive is not in it: its entry in the header goes.
bool WriteUninstallerFile(const WCHAR* name) {
    DWORD length = g_session.archiveOffset;
    char* bytes = length != 0 ? ReadFileStart((LPCWSTR)g_session.modulePathW, &length) : nullptr;
    if (bytes == nullptr) return false;
    if (length > 0x40) {
        // The security directory: offset and size, in the optional header of a 32-bit image.
        uint32_t entry = *(uint32_t*)(bytes + 0x3C) + 24 + 128;
        if (entry <= length - 8) memset(bytes + entry, 0, 8);
    }
    bool ok = WriteWhole(name, bytes, length);
    free(bytes);
    return ok;
}

}  // namespace

int ReadRecordFile(const wchar_t* name, UninstallRecord* record, size_t* badLine) {
    DWORD size = 0;
    char* bytes = ReadFileStart(name, &size);
    *badLine = 0;
    if (bytes == nullptr) return size == 0 ? kRecordUnopened : kRecordNoMemory;
    int status = ParseRecord(bytes, size, record, badLine);
    free(bytes);
    return status;
}

void DeleteProductKey(const char* value) {
    WCHAR name[400];
    lstrcpyW(name, kUninstallKey);
    int n = lstrlenW(name);
    if (MultiByteToWideChar(CP_UTF8, 0, value + 5, -1, name + n, 400 - n) != 0)
        RegDeleteKeyW(value[2] == 'L' ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, name);
}

void BeginInstallRecord(wchar_t* destination) {
    InitRecord(&s_record);
    int made = NoteNewFolders((WCHAR*)destination, 0, true, kRecordKindCount, "");
    char levels[2] = {(char)('0' + (made > 9 ? 9 : made)), 0};
    if (made > 0) AddRecordEntry(&s_record, kRecordDestinationMade, levels);
    s_bytes = 0;
    s_lastParent[0] = 0;
    g_installNote = NoteEntry;
}

void NoteSavedPath(const wchar_t* name) {
    if (g_installNote != nullptr) Note(kRecordSavedPath, name);
}

void NoteShortcut(const char* kind, const char* linkFile, size_t specialLength, bool saved) {
    if (g_installNote == nullptr) return;
    WCHAR path[1024];
    if (!AnsiToWide(linkFile, (WideChar*)path, 1024)) return;
    // The kind as the record writes it: P, S, T or D (the desktop, any other letter),
    // A after it for the folders of all users.
    int index = ShortcutKindIndex(kind);
    char prefix[4] = {"PSTD"[index & 3], ' ', 0, 0};
    if (index >= 4) {
        prefix[1] = 'A';
        prefix[2] = ' ';
    }
    if (saved)
        Note(kRecordShortcut, path + specialLength, prefix);
    else
        NoteNewFolders(path, specialLength, false, kRecordShortcutFolder, prefix);
}

void WriteUninstaller(char fields[6][4096]) {
    g_installNote = nullptr;
    WCHAR folder[1024];
    DWORD n = GetCurrentDirectoryW(1000, folder);
    if (n == 0 || n >= 1000) return;
    if (folder[n - 1] != '\\') lstrcatW(folder, L"\\");

    // The product's key: its name, a '\\' in it kept from naming another key.
    WCHAR text[3][1024];
    for (int i = 0; i < 3; i++)
        if (!AnsiToWide(fields[i], (WideChar*)text[i], 1024)) text[i][0] = 0;
    if (text[0][0] == 0) return;
    WCHAR keyName[400];
    lstrcpyW(keyName, kUninstallKey);
    WCHAR* product = keyName + lstrlenW(keyName);
    lstrcpynW(product, text[0], 200);  // key names end at 255
    for (WCHAR* p = product; *p != 0; p++)
        if (*p == '\\') *p = '_';
    // The machine's when it may be written, else the user's.
    HKEY root = HKEY_LOCAL_MACHINE, key = nullptr;
    while (RegCreateKeyExW(root, keyName, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        key = nullptr;
        if (root == HKEY_CURRENT_USER) break;
        root = HKEY_CURRENT_USER;
    }
    WCHAR line[1100];
    lstrcpyW(line, root == HKEY_LOCAL_MACHINE ? L"HKLM " : L"HKCU ");
    lstrcatW(line, product);
    if (!Note(kRecordKey, line)) return;
    const char* ours = s_record.lines[s_record.count - 1];
    // An earlier installation's record: what it made stays listed. One that cannot
    // be read is replaced (its entries are not to be trusted).
    WCHAR record[1100], uninstaller[1100];
    lstrcpyW(record, folder);
    lstrcatW(record, kRecordFileName);
    lstrcpyW(uninstaller, folder);
    lstrcatW(uninstaller, kUninstallerFileName);
    size_t earlierFrom = s_record.count;
    size_t bad;
    ReadRecordFile(record, &s_record, &bad);
    // A key an earlier version was registered under (another name, the other root)
    // goes: the product is listed once. Its entry goes too (the last one takes its place).
    const char* value;
    for (size_t i = earlierFrom; i < s_record.count; i++) {
        if (EntryKind(&s_record, i, &value) != kRecordKey || strcmp(s_record.lines[i], ours) == 0) continue;
        DeleteProductKey(value);
        free(s_record.lines[i]);
        s_record.lines[i--] = s_record.lines[--s_record.count];
    }
    SortRecord(&s_record);
    size_t length = 0;
    char* recordText = RecordText(&s_record, &length);
    bool written = recordText != nullptr && WriteWhole(record, recordText, (DWORD)length);
    free(recordText);
    FreeRecord(&s_record);
    if (!written || !WriteUninstallerFile(uninstaller)) {
        ReportErrorId(kMsgCannotCreate, written ? "uninstall.exe" : "uninstall.txt");
        RecordExitCode(kExitCreateError);
        // An earlier version's record and uninstaller stay as they were, and so does its key.
        if (key != nullptr) RegCloseKey(key);
        return;
    }
    if (key == nullptr) return;

    // The values: the texts (one left empty is not written), then the numbers.
    folder[lstrlenW(folder) - 1] = 0;
    WCHAR icon[1100], command[1100], quiet[1100], date[16];
    lstrcpyW(icon, uninstaller);
    lstrcatW(icon, L",0");
    command[0] = '"';
    lstrcpyW(command + 1, uninstaller);
    lstrcatW(command, L"\" /uninstall");
    lstrcpyW(quiet, command);
    lstrcatW(quiet, L" /s");
    TimeFields now;
    CurrentLocalTime(&now);
    wsprintfW(date, L"%04u%02u%02u", (unsigned)now.year, (unsigned)now.month, (unsigned)now.day);
    const WCHAR* texts[8] = {text[0], text[1], text[2], folder, icon, command, quiet, date};
    DWORD numbers[3] = {(DWORD)((s_bytes + 1023) / 1024), 1, 1};
    const char* name =
        "DisplayName\0Publisher\0DisplayVersion\0InstallLocation\0DisplayIcon\0UninstallString\0"
        "QuietUninstallString\0InstallDate\0EstimatedSize\0NoModify\0NoRepair";
    for (int i = 0; i < 11; i++, name += strlen(name) + 1) {
        WCHAR wide[24];
        for (int k = 0; (wide[k] = (unsigned char)name[k]) != 0; k++) {
        }
        if (i >= 8)
            RegSetValueExW(key, wide, 0, REG_DWORD, (const BYTE*)&numbers[i - 8], sizeof(DWORD));
        else if (texts[i][0] != 0)
            RegSetValueExW(key, wide, 0, REG_SZ, (const BYTE*)texts[i], (DWORD)(lstrlenW(texts[i]) + 1) * 2);
    }
    RegCloseKey(key);
}
