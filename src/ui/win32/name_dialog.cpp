/*
 * Shares the plumbing of modal dialogs that edit a name in a caller-owned buffer. RunNameDialog
 * passes the buffer as the WM_INITDIALOG lParam. KeepNameBuffer stores it in DWLP_USER, and
 * NameBuffer and EndNameDialog read it back from there.
 */
#include "ui/win32/name_dialog.h"

#include "base/sfx_session.h"

bool RunNameDialog(const char* dialogName, DLGPROC procedure, char* nameBuffer) {
    // A dialog that could not be created returns -1, which counts as false like Cancel.
    return DialogBoxParamA((HINSTANCE)g_session.moduleInstance, dialogName, (HWND)g_session.startDialog,
                           procedure, (LPARAM)nameBuffer) == 1;
}

char* KeepNameBuffer(HWND dialog, LPARAM lParam, int editId) {
    char* name = (char*)lParam;
    SetWindowLongPtrA(dialog, DWLP_USER, lParam);
    SetDlgItemTextA(dialog, editId, name);
    return name;
}

char* NameBuffer(HWND dialog) { return (char*)GetWindowLongPtrA(dialog, DWLP_USER); }

bool EndNameDialog(HWND dialog, WPARAM wParam, int editId) {
    switch (LOWORD(wParam)) {
        case IDOK: {
            char* name = NameBuffer(dialog);
            // The buffer must be kNameDialogSize bytes; the text is cut to fit and always
            // zero-terminated.
            GetDlgItemTextA(dialog, editId, name, kNameDialogSize);
            name[kNameDialogSize - 1] = 0;
            EndDialog(dialog, 1);
            return true;
        }
        case IDCANCEL:
            EndDialog(dialog, 0);
            return true;
    }
    return false;
}
