// The prompt ASKNEXTVOL for a volume that is not where its name says: the user
// types or browses to it, or cancels (the caller then reports it absent).
#include <windows.h>

#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "platform/path_names.h"
#include "ui/win32/browse_for_file.h"
#include "ui/win32/localize.h"
#include "ui/win32/resources/resource_ids.h"

namespace {

const char kDialogName[] = "ASKNEXTVOL";
const int kMsgNextVolumeTitle = 123;
const int kNameSize = 1024;

INT_PTR CALLBACK NextVolumeDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    char* name = (char*)GetWindowLongPtrA(dialog, DWLP_USER);
    switch (message) {
        case WM_INITDIALOG:
            SetWindowLongPtrA(dialog, DWLP_USER, lParam);
            SetDlgItemTextA(dialog, IDC_NEXTVOL_NAME, (const char*)lParam);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    GetDlgItemTextA(dialog, IDC_NEXTVOL_NAME, name, kNameSize);
                    name[kNameSize - 1] = 0;
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 0);
                    return TRUE;
                case IDC_NEXTVOL_BROWSE: {
                    char title[256];
                    lstrcpynA(title, LoadLocalText(kMsgNextVolumeTitle), sizeof(title));
                    char filterName[kNameSize];
                    lstrcpynA(filterName, NamePart(name), sizeof(filterName));
                    if (BrowseForFile(dialog, title, name, filterName))
                        SetDlgItemTextA(dialog, IDC_NEXTVOL_NAME, name);
                    return TRUE;
                }
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

int AskNextVolume(char* nameBuffer) {
    // Started with the silent switch nobody is there to answer: the volume is absent.
    if (g_session.silentFromCommandLine) return 0;
    INT_PTR answer = DialogBoxParamA((HINSTANCE)g_session.moduleInstance, kDialogName,
                                     (HWND)g_session.startDialog, NextVolumeDialogProc, (LPARAM)nameBuffer);
    return answer == 1 ? 1 : 0;
}
