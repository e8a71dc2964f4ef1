// Entry of the installer stub: sets up the run, shows the start dialog (where the
// installation happens), runs the closing script phase and exits with the run's code.
#include <windows.h>
#include <stdlib.h>
#include <string.h>

#include "app/command_line.h"
#include "app/forget_password.h"
#include "app/win32/uninstaller.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "crypt/secure_wipe.h"
#include "platform/text_encoding.h"
#include "script/run_script.h"
#include "script/script_actions.h"
#include "ui/message_table.h"
#include "ui/run_log.h"
#include "ui/win32/html_view.h"
#include "ui/win32/localize.h"
#include "ui/win32/resources/resource_ids.h"
#include "ui/win32/start_dialog.h"
#include "ui/win32/ui_dlls.h"

namespace {

const char kPasswordVariable[] = "KEZ_PASSWORD";

// The password from the environment, as kez takes it, unless /P= gave one. The
// programs the script starts do not inherit it.
void TakeEnvironmentPassword() {
    char value[1024];
    DWORD n = GetEnvironmentVariableA(kPasswordVariable, value, sizeof(value));
    if (n > 0 && n < sizeof(value) && g_session.password[0] == 0)
        lstrcpynA(g_session.password, value, sizeof(g_session.password));
    SecureWipe(value, sizeof(value));
    SetEnvironmentVariableA(kPasswordVariable, nullptr);
}

// /?: the switches and the exit codes (nothing in a silent run).
void ShowHelp() {
    char text[1024] = "";
    for (int id = kMsgHelpSwitches; id <= kMsgHelpExitCodes; id++)
        if (lstrlenA(text) + lstrlenA(LoadLocalText(id)) < (int)sizeof(text)) lstrcatA(text, LoadLocalText(id));
    char caption[256];
    lstrcpynA(caption, LoadLocalText(kMsgHelpCaption), sizeof(caption));
    ShowMessageBox(text, caption, kBoxOk | MB_ICONINFORMATION);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    RestrictDllSearch();
    BuildLeadByteTable();
    ParseCommandLine(GetCommandLineA());
    TakeDestinationSwitchW((const uint16_t*)GetCommandLineW());
    HidePasswordSwitch(GetCommandLineA());
    HidePasswordSwitch((uint16_t*)GetCommandLineW());
    TakeEnvironmentPassword();

    // The file is opened by its wide name, which names it whatever its folder is
    // called; the narrow one serves the messages. A name cut short names no file,
    // and the open fails; the last unit stays 0.
    WCHAR* wide = (WCHAR*)g_session.modulePathW;
    GetModuleFileNameW(nullptr, wide, 1023);
    WideToAnsi(g_session.modulePathW, g_session.modulePath, sizeof(g_session.modulePath));
    // Programs started later find the installer through this.
    SetEnvironmentVariableW(L"sfxname", wide);

    HINSTANCE instance = GetModuleHandleA(nullptr);
    g_session.moduleInstance = instance;
    g_session.dialogIcon = LoadIconA(instance, MAKEINTRESOURCEA(IDR_MAIN_ICON));
    g_session.dialogBitmap = LoadBitmapA(instance, MAKEINTRESOURCEA(IDR_SIDE_BITMAP));

    LoadUiDlls();
    LoadMessageTable(&g_messageTable, wide);
    if (g_session.helpSwitch) {
        ShowHelp();
        ForgetPassword();
        ExitProcess(kExitSuccess);
    }
    // Without the log the run goes on: what it did still shows in the exit code.
    if (g_session.logName[0] != 0) OpenRunLog(g_session.logName, g_session.modulePath);
    if (g_session.uninstallMode != 0) {
        int code = RunUninstaller();
        CloseRunLog(code);
        ExitProcess((UINT)code);
    }

    {
        HtmlView startView, licenseView;
        g_session.startView = &startView;
        g_session.licenseView = &licenseView;
        // A Unicode dialog: its destination field holds any name the user types.
        DialogBoxParamW(instance, L"STARTDLG", nullptr, StartDialogProc, 0);
        g_session.startDialog = nullptr;
        g_session.startView = nullptr;
        g_session.licenseView = nullptr;

        if (g_session.runState == kRunning && g_session.errorCount == 0)
            RunScript(nullptr, g_session.scriptText, PhaseSetup);
    }
    FreeUiDlls();

    if (g_session.tempMode) RemoveTempFolder();

    ForgetPassword();
    if (g_session.scriptLength > 0) {
        free(g_session.scriptText);
        g_session.scriptText = nullptr;
    }

    // The icon is a shared resource icon and needs no release.
    if (g_session.dialogBitmap != nullptr) DeleteObject((HBITMAP)g_session.dialogBitmap);

    if (g_session.exitCode == kExitSuccess && g_session.runState != kRunning) RecordExitCode(kExitUserBreak);
    g_session.runState = kClosing;
    CloseRunLog(g_session.exitCode);
    ExitProcess((UINT)g_session.exitCode);
}
