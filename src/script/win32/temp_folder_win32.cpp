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

// Claims the name by making the folder: of two installers started together only
// one can make it. Any failure but an existing name ends the search; Install then
// reports the folder it cannot make.
bool NameTaken(const char* name) { return !CreateDirectoryA(name, nullptr) && GetLastError() == ERROR_ALREADY_EXISTS; }

}  // namespace

void ChooseTempFolder(WindowHandle startDialog, const char* value, char fields[6][4096]) {
    char stem[1024];
    DWORD n = GetTempPathA(sizeof(stem), stem);
    if (n == 0 || n >= sizeof(stem)) return;
    if (*LastCharStart(stem) != '\\' && !AppendWhole(stem, sizeof(stem), "\\")) return;
    if (!AppendWhole(stem, sizeof(stem), kTempFolderPrefix)) return;
    char folder[1024];
    if (!FirstFreeNumberedName(stem, "", NameTaken, folder, sizeof(folder))) return;
    memcpy(g_session.tempFolder, folder, sizeof(folder));
    HWND dialog = (HWND)startDialog;
    SetDlgItemTextA(dialog, kDestinationComboId, folder);

    if (value[0] == 0 || g_session.silentFromCommandLine) return;
    static char question[kQuestionSize], title[kQuestionSize];
    SplitTempQuestion(value, fields[0], fields[1], question, title, kQuestionSize);
    if (MessageBoxA(dialog, question, title, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        g_session.tempDeclined = true;
        RemoveDirectoryA(folder);
        g_session.runState = kCancelRequested;
        EndDialog(dialog, 1);
    }
}
