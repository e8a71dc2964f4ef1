// TempMode: the fresh folder under the user's temporary path and the question
// before installing into it.
#include <windows.h>
#include <string.h>

#include "base/sfx_session.h"
#include "platform/path_names.h"
#include "script/bounded_text.h"
#include "script/numbered_name.h"
#include "script/script_actions.h"
#include "script/temp_folder_prefix.h"
#include "script/temp_question.h"
#include "script/win32/start_dialog_controls.h"

namespace {

const size_t kQuestionSize = 4096;

}  // namespace

void ChooseTempFolder(WindowHandle startDialog, const char* value, char fields[6][4096]) {
    // By the wide name: the user's temporary path may be named in any script.
    WCHAR stem[1024];
    DWORD n = GetTempPathW(1024, stem);
    // Room for the backslash, the prefix and a number.
    if (n == 0 || n >= 1024 - 20) return;
    if (stem[n - 1] != '\\') lstrcatW(stem, L"\\");
    lstrcatW(stem, kTempFolderPrefixW);
    // The name is claimed by making the folder: of two installers started together
    // only one can make it. Any failure but an existing name ends the search;
    // Install then reports the folder it cannot make.
    WCHAR* folder = (WCHAR*)g_session.tempFolder;
    for (unsigned number = 0;; number++) {
        wsprintfW(folder, L"%s%u", stem, number);
        if (CreateDirectoryW(folder, nullptr) || GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    HWND dialog = (HWND)startDialog;
    SetDlgItemTextW(dialog, kDestinationComboId, folder);

    if (value[0] == 0 || g_session.silentFromCommandLine) return;
    static char question[kQuestionSize], title[kQuestionSize];
    SplitTempQuestion(value, fields[0], fields[1], question, title, kQuestionSize);
    if (MessageBoxA(dialog, question, title, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        g_session.tempDeclined = true;
        RemoveDirectoryW(folder);
        g_session.runState = kCancelRequested;
        EndDialog(dialog, 1);
    }
}
