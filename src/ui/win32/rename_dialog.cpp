/*
 * AskNewName passes nameBuffer to RunNameDialog with RenameDialogProc. The procedure shows the old
 * name, preselects part of it in the new-name edit control, and leaves it to EndNameDialog to
 * decide which commands close the dialog.
 */
#include "ui/win32/rename_dialog.h"

#include <windows.h>

#include "platform/path_names.h"
#include "ui/win32/localize.h"
#include "ui/win32/name_dialog.h"
#include "ui/win32/resources/resource_ids.h"

namespace {

const char kDialogName[] = "RENAMEDLG";

INT_PTR CALLBACK RenameDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    switch (message) {
    case WM_INITDIALOG: {
        char* name = KeepNameBuffer(dialog, lParam, IDC_RENAME_NEW);
        SetDlgItemTextA(dialog, IDC_RENAME_OLD, name);
        // Most renames change the file name only: it is selected for typing over.
        HWND edit = GetDlgItem(dialog, IDC_RENAME_NEW);
        SendMessageA(edit, EM_SETSEL, (WPARAM)(NamePart(name) - name), (LPARAM)lstrlenA(name));
        SetFocus(edit);
        // FALSE because the focus was set just above; returning TRUE would let the dialog manager
        // move it to the first control.
        return FALSE;
    }
    case WM_COMMAND:
        return EndNameDialog(dialog, wParam, IDC_RENAME_NEW) ? TRUE : FALSE;
    }
    return FALSE;
}

}  // namespace

bool AskNewName(char* nameBuffer) {
    return RunNameDialog(kDialogName, RenameDialogProc, nameBuffer);
}
