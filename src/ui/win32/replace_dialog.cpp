// The replace dialog REPLACEFILEDLG and AskReplace: the existing file and the
// archived one side by side (icon, size, time in the user's formats), answered
// with Yes, Yes to All, Rename, No, No to All or Cancel.
#include <windows.h>
#include <shellapi.h>
#include <stdlib.h>

#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "platform/path_names.h"
#include "ui/replace_answer.h"
#include "ui/win32/localize.h"
#include "ui/win32/rename_dialog.h"
#include "ui/win32/resources/resource_ids.h"

namespace {

const char kDialogName[] = "REPLACEFILEDLG";

// Reaches WM_INITDIALOG through the lParam of DialogBoxParamA. It lives on ShowReplaceDialog's
// stack, which stays valid because the dialog is modal.
struct ReplaceDialogArgs {
    const char* name;
    uint64_t archivedSize;
    uint32_t dosDateTime;
};

// The value with the user's digit grouping; out holds 32 characters.
void FormatNumber(uint64_t value, char* out) {
    // Read from the locale once and cached for the process. Only the first character of
    // LOCALE_STHOUSAND is kept, and an empty locale answer leaves no separator at all.
    static char separator[2];
    static bool haveSeparator = false;
    if (!haveSeparator) {
        char text[8] = "";
        GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, text, sizeof(text));
        separator[0] = text[0];
        separator[1] = 0;
        haveSeparator = true;
    }
    // The system library's conversion: wsprintf has no 64-bit one.
    char d[24];
    _ui64toa(value, d, 10);
    NUMBERFMTA format;
    format.NumDigits = 0;
    format.LeadingZero = 0;
    format.Grouping = 3;
    format.lpDecimalSep = (char*)".";
    format.lpThousandSep = separator;
    format.NegativeOrder = 0;
    // NumDigits 0 and Grouping 3 turn 1234567 into "1,234,567" when the separator is a comma. If
    // GetNumberFormatA fails, the plain digits are copied instead.
    if (GetNumberFormatA(LOCALE_USER_DEFAULT, 0, d, &format, out, 32) == 0) lstrcpynA(out, d, 32);
}

void ShowSize(HWND dialog, int id, uint64_t size) {
    char number[32];
    FormatNumber(size, number);
    char text[300];
    wsprintfA(text, "%s %s", number, LoadLocalText(kMsgBytes));
    SetDlgItemTextA(dialog, id, text);
}

void ShowTime(HWND dialog, int id, const SYSTEMTIME& time) {
    char date[50] = "", clock[50] = "";
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &time, nullptr, date, sizeof(date));
    GetTimeFormatA(LOCALE_USER_DEFAULT, TIME_NOSECONDS, &time, nullptr, clock, sizeof(clock));
    char text[400];
    wsprintfA(text, "%s %s %s", LoadLocalText(kMsgModifiedOn), date, clock);
    SetDlgItemTextA(dialog, id, text);
}

void InitReplaceDialog(HWND dialog, const ReplaceDialogArgs& args) {
    char name[1024];
    // A copy, so that ToBackslashes can change the slashes without touching the caller's name.
    // Names longer than 1023 characters are cut.
    lstrcpynA(name, args.name, sizeof(name));
    ToBackslashes(name);
    SetDlgItemTextA(dialog, IDC_REPLACE_NAME, name);

    SHFILEINFOA info;
    ZeroMemory(&info, sizeof(info));
    HICON icon = nullptr;
    // Only the existing file's icon is fetched. The same handle is set on both the old and the new
    // icon control, so it is destroyed just once, when the dialog ends.
    if (SHGetFileInfoA(name, 0, &info, sizeof(info), SHGFI_ICON) != 0) icon = info.hIcon;
    if (icon != nullptr) SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_SETICON, (WPARAM)icon, 0);

    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA(name, &found);
    // When the existing file cannot be found, the function returns here, so neither the old nor
    // the archived time and size are shown.
    if (search == INVALID_HANDLE_VALUE) return;
    FindClose(search);
    FILETIME local;
    SYSTEMTIME time;
    if (FileTimeToLocalFileTime(&found.ftLastWriteTime, &local) && FileTimeToSystemTime(&local, &time))
        ShowTime(dialog, IDC_REPLACE_OLD_TIME, time);
    bool isFolder = (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The size is joined from its two halves: high 1 and low 0 give 4294967296. A folder gets no
    // size.
    if (!isFolder) ShowSize(dialog, IDC_REPLACE_OLD_SIZE, ((uint64_t)found.nFileSizeHigh << 32) | found.nFileSizeLow);

    if (icon != nullptr) SendDlgItemMessageA(dialog, IDC_REPLACE_NEW_ICON, STM_SETICON, (WPARAM)icon, 0);
    // The archived time is local time already.
    FILETIME archived;
    // The DOS date sits in the high word and the time in the low word. No local-time conversion
    // follows, unlike for the existing file.
    if (DosDateTimeToFileTime(HIWORD(args.dosDateTime), LOWORD(args.dosDateTime), &archived) &&
        FileTimeToSystemTime(&archived, &time))
        ShowTime(dialog, IDC_REPLACE_NEW_TIME, time);
    // For a folder, the archived size is shown only when it is not zero.
    if (!isFolder || args.archivedSize != 0) ShowSize(dialog, IDC_REPLACE_NEW_SIZE, args.archivedSize);
}

// Any other control id maps to kReplaceNotShown. The dialog procedure then returns FALSE and the
// dialog stays open.
ReplaceChoice ChoiceOfButton(int id) {
    switch (id) {
    case IDC_REPLACE_YES: return kReplaceYes;
    case IDC_REPLACE_NO: return kReplaceNo;
    case IDC_REPLACE_YES_ALL: return kReplaceYesToAll;
    case IDC_REPLACE_RENAME: return kReplaceRename;
    case IDC_REPLACE_CANCEL:
    case IDCANCEL: return kReplaceCancel;
    case IDC_REPLACE_NO_ALL: return kReplaceNoToAll;
    }
    return kReplaceNotShown;
}

INT_PTR CALLBACK ReplaceDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    switch (message) {
    case WM_INITDIALOG:
        InitReplaceDialog(dialog, *(const ReplaceDialogArgs*)lParam);
        return TRUE;
    case WM_COMMAND: {
        ReplaceChoice choice = ChoiceOfButton(LOWORD(wParam));
        if (choice == kReplaceNotShown) return FALSE;
        HICON icon = (HICON)SendDlgItemMessageA(dialog, IDC_REPLACE_OLD_ICON, STM_GETICON, 0, 0);
        // Releases the icon that InitReplaceDialog fetched. Asking the old-icon control for it is
        // enough, because both controls hold the same handle.
        if (icon != nullptr) DestroyIcon(icon);
        EndDialog(dialog, choice);
        return TRUE;
    }
    }
    return FALSE;
}

ReplaceChoice ShowReplaceDialog(const char* name, uint64_t archivedSize, uint32_t dosDateTime) {
    ReplaceDialogArgs args = {name, archivedSize, dosDateTime};
    INT_PTR result = DialogBoxParamA((HINSTANCE)g_session.moduleInstance, kDialogName,
                                     (HWND)g_session.startDialog, ReplaceDialogProc, (LPARAM)&args);
    // DialogBoxParamA returns 0 or -1 when the dialog cannot be created, and both become
    // kReplaceNotShown.
    return result > 0 ? (ReplaceChoice)result : kReplaceNotShown;
}

}  // namespace

void AskReplace(char* answer, char* nameBuffer, uint64_t archivedSize, uint32_t dosDateTime) {
    // The two dialogs are handed to AnswerReplace as callbacks. The answer character it leaves in
    // *answer is what the line below tests.
    AnswerReplace(answer, nameBuffer, archivedSize, dosDateTime, ShowReplaceDialog, AskNewName);
    // The pane tells which existing files were kept.
    if (*answer == 'N') ShowEntryNotice(nameBuffer, true);
}
