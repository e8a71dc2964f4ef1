#include "ui/win32/rename_dialog.h"

#include <windows.h>

#include "base/sfx_session.h"
#include "platform/path_names.h"
#include "ui/win32/localize.h"
#include "ui/win32/resources/resource_ids.h"

namespace {

const char kDialogName[] = "RENAMEDLG";
const int kNameSize = 1024;

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    switch (message) {
    case WM_INITDIALOG: {
        char* name = (char*)lParam;
        SetWindowLongPtrA(dialog, DWLP_USER, (LONG_PTR)name);
        SetDlgItemTextA(dialog, IDC_RENAME_OLD, name);
        SetDlgItemTextA(dialog, IDC_RENAME_NEW, name);
        // Most renames change the file name only: it is selected for typing over.
        HWND edit = GetDlgItem(dialog, IDC_RENAME_NEW);
        SendMessageA(edit, EM_SETSEL, (WPARAM)(NamePart(name) - name), (LPARAM)lstrlenA(name));
        SetFocus(edit);
        return FALSE;
    }
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDOK: {
            char* name = (char*)GetWindowLongPtrA(dialog, DWLP_USER);
            GetDlgItemTextA(dialog, IDC_RENAME_NEW, name, kNameSize);
            name[kNameSize - 1] = 0;
            EndDialog(dialog, 1);
            return TRUE;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}

}  // namespace

bool AskNewName(char* nameBuffer) {
    return DialogBoxParamA((HINSTANCE)g_session.moduleInstance, kDialogName, (HWND)g_session.startDialog,
                           RenameDialogProc, (LPARAM)nameBuffer) == 1;
}
