// The password prompt GETPASSWORD1. The password is asked once per run and kept in
// g_session.password until the run ends (ForgetPassword), so every later encrypted
// header or entry uses it without asking again.
#include <windows.h>

#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "crypt/password_key.h"
#include "ui/password_prompt.h"
#include "ui/win32/localize.h"
#include "ui/win32/resources/resource_ids.h"

namespace {

const char kDialogName[] = "GETPASSWORD1";

INT_PTR CALLBACK PasswordDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    switch (message) {
        case WM_INITDIALOG:
            SetDlgItemTextA(dialog, IDC_PASSWORD_NAME, (const char*)lParam);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK:
                    // Keys of an earlier password must not outlive it.
                    ClearKeyCache();
                    GetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, g_session.password, sizeof(g_session.password));
                    g_session.password[sizeof(g_session.password) - 1] = 0;
                    SetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, "");
                    EndDialog(dialog, 1);
                    return TRUE;
                case IDCANCEL:
                    SetDlgItemTextA(dialog, IDC_PASSWORD_EDIT, "");
                    EndDialog(dialog, 0);
                    return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

}  // namespace

bool AskPassword(char* out, const char* name) {
    // Once typed, the password serves the whole run.
    INT_PTR answer = 1;
    if (g_session.password[0] == 0) {
        if (g_session.silentFromCommandLine) NoPasswordInSilentRun(name);
        answer = DialogBoxParamA((HINSTANCE)g_session.moduleInstance, kDialogName,
                                 (HWND)g_session.startDialog, PasswordDialogProc, (LPARAM)name);
    }
    return FinishPasswordPrompt(answer, out, name);
}
