#include "ui/win32/license_dialog.h"

#include <stdlib.h>

#include "base/sfx_session.h"
#include "script/run_script.h"
#include "ui/win32/html_view.h"
#include "ui/win32/localize.h"
#include "ui/win32/resources/resource_ids.h"
#include "ui/win32/side_picture.h"

namespace {

const char kDialogName[] = "LICENSEDLG";

void InitLicenseDialog(HWND dialog) {
    // The text control is a plain edit: its own limit, not the rich edit one.
    SendDlgItemMessageA(dialog, IDC_LICENSE_TEXT, EM_SETLIMITTEXT, 65536, 0);
    // After DialogHook has translated the caption, so that the script's caption wins.
    RunScript(dialog, g_session.scriptText, PhaseLicense);
    if (g_session.licenseText == nullptr) {
        EndDialog(dialog, 1);
        return;
    }
    HWND host = GetDlgItem(dialog, IDC_LICENSE_TEXT);
    if (g_session.licenseView != nullptr)
        g_session.licenseView->Show((HINSTANCE)g_session.moduleInstance, host, g_session.licenseText);
    else
        SetWindowTextA(host, g_session.licenseText);
    free(g_session.licenseText);
    g_session.licenseText = nullptr;
}

INT_PTR CALLBACK LicenseDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    switch (message) {
        case WM_INITDIALOG:
            InitLicenseDialog(dialog);
            // Focus on Accept: on the text control the dialog would select all of it.
            SetFocus(GetDlgItem(dialog, IDOK));
            return FALSE;
        case WM_DRAWITEM:
            return DrawSidePicture(lParam) ? TRUE : FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: EndDialog(dialog, 1); return TRUE;
                case IDCANCEL: EndDialog(dialog, 0); return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

int ShowLicenseDialog(HWND owner) {
    INT_PTR answer =
        DialogBoxParamA((HINSTANCE)g_session.moduleInstance, kDialogName, owner, LicenseDialogProc, 0);
    // A dialog that could not be created has shown nothing to accept.
    return answer > 0 ? 1 : 0;
}
