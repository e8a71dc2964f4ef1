// The prompt ASKNEXTVOL for a volume that is not where its name says: the user
// types or browses to it, or cancels (the caller then reports it absent).
#include <windows.h>

#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "platform/path_names.h"
#include "ui/win32/browse_for_file.h"
#include "ui/win32/localize.h"
#include "ui/win32/name_dialog.h"
#include "ui/win32/resources/resource_ids.h"

namespace {

const char kDialogName[] = "ASKNEXTVOL";

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    switch (message) {
        case WM_INITDIALOG:
            KeepNameBuffer(dialog, lParam, IDC_NEXTVOL_NAME);
            return TRUE;
        case WM_COMMAND:
            if (EndNameDialog(dialog, wParam, IDC_NEXTVOL_NAME)) return TRUE;
            if (LOWORD(wParam) == IDC_NEXTVOL_BROWSE) {
                char* name = NameBuffer(dialog);
                char title[256];
                lstrcpynA(title, LoadLocalText(kMsgNextVolumeTitle), sizeof(title));
                char filterName[kNameDialogSize];
                lstrcpynA(filterName, NamePart(name), sizeof(filterName));
                if (BrowseForFile(dialog, title, name, filterName)) SetDlgItemTextA(dialog, IDC_NEXTVOL_NAME, name);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

int AskNextVolume(char* nameBuffer) {
    // Started with the silent switch nobody is there to answer: the volume is absent.
    if (g_session.silentFromCommandLine) return 0;
    return RunNameDialog(kDialogName, NextVolumeDialogProc, nameBuffer) ? 1 : 0;
}
