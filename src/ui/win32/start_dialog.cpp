#include "ui/win32/start_dialog.h"

#include <richedit.h>
#include <shlobj.h>
#include <stdio.h>
#include <string.h>

#include "app/extract_driver.h"
#include "archive/archive_script.h"
#include "base/error_report.h"
#include "base/message_ids.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/win32/name_pair_win32.h"
#include "script/run_script.h"
#include "script/script_actions.h"
#include "script/uninstall_record.h"
#include "script/win32/start_dialog_controls.h"
#include "ui/win32/html_view.h"
#include "ui/win32/license_dialog.h"
#include "ui/win32/localize.h"
#include "ui/win32/resources/resource_ids.h"
#include "ui/win32/side_picture.h"

static_assert(kDestinationComboId == IDC_START_DESTINATION, "the script fills in the destination field");

namespace {

const char kDialogName[] = "STARTDLG";
const int kPathSize = 1024;

HWND Dialog() { return (HWND)g_session.startDialog; }

// Puts the rich edit control in place of the resource's edit control 103, so that
// error lines can be coloured. Without rich edit the plain control stays.
void ReplacePaneWithRichEdit(HWND dialog) {
    HWND edit = GetDlgItem(dialog, IDC_START_PANE);
    if (edit == nullptr) return;
    RECT r;
    GetWindowRect(edit, &r);
    MapWindowPoints(nullptr, dialog, (POINT*)&r, 2);
    HWND rich = CreateWindowExA(0, "RichEdit", "", 0x50A10844, r.left, r.top, r.right - r.left + 1,
                                r.bottom - r.top + 1, dialog, (HMENU)(INT_PTR)IDC_START_PANE,
                                (HINSTANCE)g_session.moduleInstance, nullptr);
    if (rich == nullptr) return;
    SetWindowPos(rich, edit, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOMOVE | SWP_NOOWNERZORDER);
    DestroyWindow(edit);
    LRESULT font = SendMessageA(dialog, WM_GETFONT, 0, 0);
    if (font != 0) SendMessageA(rich, WM_SETFONT, (WPARAM)font, 0);
    SendMessageA(rich, EM_EXLIMITTEXT, 0, 4194304);
}

// File-system completion in the destination field, where the shell offers it. The
// library is used only when something else has loaded it already.
void EnableAutoComplete(HWND dialog) {
    if (NtMajorVersion() < 5) return;
    HMODULE shlwapi = GetModuleHandleA("shlwapi.dll");
    if (shlwapi == nullptr) return;
    typedef HRESULT(WINAPI * AutoCompleteFn)(HWND, DWORD);
    static AutoCompleteFn autoComplete = nullptr;
    if (autoComplete == nullptr) autoComplete = (AutoCompleteFn)(void*)GetProcAddress(shlwapi, "SHAutoComplete");
    if (autoComplete == nullptr) return;
    HWND combo = GetDlgItem(dialog, IDC_START_DESTINATION);
    char className[16];
    HWND edit = nullptr;
    if (GetClassNameA(combo, className, sizeof(className)) > 0 && lstrcmpiA(className, "EDIT") == 0)
        edit = combo;
    else
        edit = FindWindowExA(combo, nullptr, "EDIT", nullptr);
    if (edit != nullptr) autoComplete(edit, 0x10 /* SHACF_FILESYS_ONLY */);
}

void ShowDefaultInstructions() {
    char text[8192];
    size_t used = 0;
    text[0] = 0;
    for (int id = kMsgInstructions1; id <= kMsgInstructions6; id++) {
        const char* part = LoadLocalText(id);
        size_t length = strlen(part);
        if (used + 1 + length >= sizeof(text)) break;
        text[used++] = ' ';
        memcpy(text + used, part, length + 1);
        used += length;
    }
    if (g_session.silentLevel == 0 && g_session.startView != nullptr)
        g_session.startView->Show((HINSTANCE)g_session.moduleInstance, GetDlgItem(Dialog(), IDC_START_PANE), text);
}

// /D= on the command line wins over the current folder, Path and the remembered
// folder (TempMode's own folder, chosen later, wins over it).
void ApplyDestinationSwitch(HWND dialog) {
    if (g_session.destinationSwitchW[0] != 0)
        SetDlgItemTextW(dialog, IDC_START_DESTINATION, (LPCWSTR)g_session.destinationSwitchW);
    else if (g_session.destinationSwitch[0] != 0)
        SetDlgItemTextA(dialog, IDC_START_DESTINATION, g_session.destinationSwitch);
}

// True when the focus should go where the dialog manager puts it (the first control).
bool InitStartDialog(HWND dialog) {
    g_session.startDialog = dialog;
    g_session.promptOwner = dialog;
    if (g_session.dialogIcon != nullptr) SendMessageA(dialog, WM_SETICON, ICON_BIG, (LPARAM)g_session.dialogIcon);

    ReplacePaneWithRichEdit(dialog);

    WCHAR folder[kPathSize];
    DWORD n = GetCurrentDirectoryW(kPathSize, folder);
    if (n == 0 || n >= kPathSize) folder[0] = 0;
    SetDlgItemTextW(dialog, IDC_START_DESTINATION, folder);
    ApplyDestinationSwitch(dialog);

    EnableAutoComplete(dialog);

    g_session.paneInUse = false;
    if (!LoadArchiveScript(g_session.modulePath, g_session.modulePathW, &g_session.scriptText, &g_session.scriptLength)) {
        // Nothing to install: the pane tells why, and the main button only closes.
        AbortRun(g_session.exitCode > kExitWarning ? g_session.exitCode : kExitOpenError);
    }
    bool hasScript = g_session.scriptLength > 0;
    if (hasScript) RunScript(dialog, g_session.scriptText, PhaseOptions);

    if (!g_session.paneInUse) ShowDefaultInstructions();

    if (hasScript) {
        RunScript(dialog, g_session.scriptText, PhaseStartDialog);
        ApplyDestinationSwitch(dialog);
        if (g_session.pendingText != nullptr) {
            if (g_session.silentLevel == 0 && g_session.startView != nullptr)
                g_session.startView->Show((HINSTANCE)g_session.moduleInstance, GetDlgItem(dialog, IDC_START_PANE),
                                          g_session.pendingText);
            free(g_session.pendingText);
            g_session.pendingText = nullptr;
        }
        if (g_session.silentLevel != 1 && ShowLicenseDialog(dialog) == 0) {
            g_session.runState = kCancelRequested;
            EndDialog(dialog, 1);
            return true;
        }
        RunScript(dialog, g_session.scriptText, PhaseTempFolder);
    }

    if (g_session.silentLevel == 2) EnableControl(dialog, IDC_START_DESTINATION, false);
    if (g_session.tempMode) {
        EnableControl(dialog, IDC_START_BROWSE, false);
        EnableControl(dialog, IDC_START_DESTINATION, false);
    }
    if (g_session.silentLevel != 0 && g_session.runState == kRunning) {
        // Level 1 runs the whole installation here, before the window is ever shown.
        if (g_session.silentLevel == 1)
            SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        else
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    }
    if (g_session.fatalShown) SetDlgItemTextA(dialog, IDOK, LoadLocalText(kMsgClose));
    // A silent run that ended with errors has put the focus on Close already; the
    // default focus would land on the pane and select the whole log.
    return !g_session.finished;
}

void EndOfRun(HWND dialog) {
    // Started with the silent switch nobody is there to read a summary: the exit
    // code tells how the run went.
    if (g_session.errorCount > 0 && g_session.silentFromCommandLine) {
        g_session.finished = true;
        EndDialog(dialog, 1);
    } else if (g_session.errorCount > 0) {
        // The dialog stays: its pane shows the lines that still wait. A dialog that
        // closes needs none of them (a silent run's never reach the control).
        FlushPane();
        g_session.finished = true;
        SetDlgItemTextA(dialog, IDOK, LoadLocalText(kMsgClose));
        // Focus on Close: left on the pane, the dialog would select all of the log
        // when it is activated again after the message box.
        SendMessageA(dialog, WM_NEXTDLGCTL, (WPARAM)GetDlgItem(dialog, IDOK), TRUE);
        int id = g_session.exitCode == kExitCreateError ? kMsgCannotCreateFiles
                 : g_session.exitCode == kExitDamaged   ? kMsgCorruptFiles
                                                        : kMsgErrorsEncountered;
        // Copy: the caption comes from the same ring of texts.
        char message[256];
        lstrcpynA(message, LoadLocalText(id), sizeof(message));
        ShowMessageBox(message, LoadLocalText(kMsgErrorCaption), kBoxIconWarning | kBoxOk);
    } else {
        EndDialog(dialog, 1);
    }
}

// Makes the destination the current folder. Where the system keeps the current
// folder within MAX_PATH, a longer destination is entered by its short name.
bool EnterFolder(const WCHAR* folder) {
    if (SetCurrentDirectoryW(folder)) return true;
    WCHAR buffer[kCallNameUnits], shortName[MAX_PATH + 4];
    const WCHAR* name = WideCallName(nullptr, (const WideChar*)folder, buffer);
    DWORD n = name != nullptr ? GetShortPathNameW(name, shortName, MAX_PATH + 4) : 0;
    return n != 0 && n < MAX_PATH + 4 && SetCurrentDirectoryW(shortName);
}

void OnInstall(HWND dialog) {
    // The folder as typed, in any script: the narrow form only names it in messages.
    WCHAR wideDestination[kPathSize];
    GetDlgItemTextW(dialog, IDC_START_DESTINATION, wideDestination, kPathSize);
    char destination[kPathSize];
    if (!WideToAnsi((const WideChar*)wideDestination, destination, sizeof(destination))) destination[0] = 0;

    if (g_session.finished) {
        if (g_session.fatalShown) g_session.runState = kClosing;
        EndDialog(dialog, 1);
        return;
    }
    if (g_session.fatalShown) {
        g_session.runState = kClosing;
    } else {
        HWND pane = GetDlgItem(dialog, IDC_START_PANE);
        FlushPane();
        if (g_session.errorCount == 0) {
            SendMessageA(pane, EM_SETSEL, 0, -1);
            SendMessageA(pane, EM_REPLACESEL, FALSE, (LPARAM) "");
        }
        SetFocus(pane);
        const WideChar* wide = (const WideChar*)wideDestination;
        // A temporary folder goes at the end: there is nothing to uninstall.
        if (g_session.uninstall && !g_session.tempMode) BeginInstallRecord(wideDestination);
        bool existed = PathExists(destination, wide);
        size_t made = CreateDirectoriesAlong(destination, wide, false);
        if (!EnterFolder(wideDestination)) {
            // Nothing is left behind of a destination that cannot be used.
            if (!existed) RemoveOneDirectory(destination, wide);
            RemoveDirectoriesAlong(destination, wide, made);
            char message[kPathSize + 300];
            wsprintfA(message, "\"%s\"\n%s", destination, LoadLocalText(kMsgNotAccessible));
            RecordExitCode(kExitWarning);
            if (!g_session.silentFromCommandLine)
                ShowMessageBox(message, LoadLocalText(kMsgErrorCaption), kBoxIconWarning | kBoxOk);
            g_session.errorCount++;
            EndDialog(dialog, 0);
            return;
        }
        RememberDestination(wide);
        g_session.extracting = true;
        EnableControl(dialog, IDC_START_BROWSE, false);
        EnableControl(dialog, IDC_START_DESTINATION, false);
        EnableControl(dialog, IDOK, false);
        RunScript(dialog, g_session.scriptText, PhasePresetup);
        RunScript(dialog, g_session.scriptText, PhaseDelete);
        RunExtraction(g_session.modulePath, g_session.modulePathW);
        // The extraction starts its code afresh; an error line of the script's
        // phases before it (a refused Delete) still makes the run's code.
        if (g_session.errorCount > 0) RecordExitCode(kExitWarning);
        // As Setup: no shortcut to a program that may be missing or damaged.
        if (g_session.errorCount == 0) RunScript(dialog, g_session.scriptText, PhaseShortcuts);
        if (g_session.errorCount == 0 && g_installNote != nullptr) RunScript(dialog, g_session.scriptText, PhaseUninstall);
        g_installNote = nullptr;
        EnableControl(dialog, IDOK, true);
        g_session.extracting = false;
    }
    EndOfRun(dialog);
}

void OnCancel(HWND dialog) {
    if (g_session.extracting && g_session.runState == kRunning) g_session.runState = kCancelRequested;
    if (!g_session.extracting || g_session.errorCount == 0) {
        g_session.runState = kClosing;
        EndDialog(dialog, 0);
    }
}

void OnBrowse(HWND dialog) {
    WCHAR folder[kPathSize];
    if (BrowseForFolder(dialog, LoadLocalText(kMsgBrowseTitle), folder))
        SetDlgItemTextW(dialog, IDC_START_DESTINATION, folder);
}

}  // namespace

INT_PTR CALLBACK StartDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    DialogHook(dialog, message, kDialogName);
    switch (message) {
        case WM_INITDIALOG:
            return InitStartDialog(dialog) ? TRUE : FALSE;
        case WM_SHOWWINDOW:
            // Lines stored while the dialog was hidden show with it.
            if (wParam) FlushPane();
            return FALSE;
        case WM_DRAWITEM:
            return DrawSidePicture(lParam) ? TRUE : FALSE;
        case WM_COMMAND:
            switch (LOWORD(wParam)) {
                case IDOK: OnInstall(dialog); return TRUE;
                case IDCANCEL: OnCancel(dialog); return TRUE;
                case IDC_START_BROWSE: OnBrowse(dialog); return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

void EnableControl(HWND dialog, int id, bool enable) { EnableWindow(GetDlgItem(dialog, id), enable ? TRUE : FALSE); }

bool BrowseForFolder(HWND owner, const char* title, WCHAR* outPath) {
    IMalloc* allocator = nullptr;
    if (FAILED(SHGetMalloc(&allocator)) || allocator == nullptr) return false;
    WCHAR display[MAX_PATH], wideTitle[256];
    if (!AnsiToWide(title, (WideChar*)wideTitle, 256)) wideTitle[0] = 0;
    BROWSEINFOW info;
    memset(&info, 0, sizeof(info));
    info.hwndOwner = owner;
    info.pszDisplayName = display;
    info.lpszTitle = wideTitle;
    info.ulFlags = BIF_RETURNONLYFSDIRS | 0x40 /* BIF_NEWDIALOGSTYLE */;
    LPITEMIDLIST list = SHBrowseForFolderW(&info);
    bool chosen = false;
    if (list != nullptr) {
        WCHAR path[kPathSize];
        chosen = SHGetPathFromIDListW(list, path) != FALSE;
        if (chosen) lstrcpynW(outPath, path, kPathSize);
        allocator->Free(list);
    }
    allocator->Release();
    return chosen;
}

void FinishAfterFatal() {
    HWND dialog = Dialog();
    g_session.finished = true;
    if (dialog != nullptr) {
        SetDlgItemTextA(dialog, IDOK, LoadLocalText(kMsgClose));
        // Install disabled it for the extraction that has now ended.
        EnableControl(dialog, IDOK, true);
    }
    g_session.extracting = false;
    g_session.fatalShown = true;
    // A silent run does not wait for someone to press Close.
    if (dialog != nullptr && !g_session.silentFromCommandLine) {
        ShowWindow(dialog, SW_SHOWNORMAL);
        // The fatal error may come while Install is disabled for the extraction.
        EnableControl(dialog, IDOK, true);
        if (g_session.scriptLength <= 0 && !g_session.paneInUse) SendMessageA(dialog, WM_COMMAND, IDOK, 0);
        FlushPane();
        // Wait for the user to press Close; sleep between messages instead of spinning.
        while (g_session.runState != kClosing && IsWindow(dialog)) {
            MSG msg;
            if (GetMessageA(&msg, nullptr, 0, 0) <= 0) break;
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    if (g_session.tempMode) RemoveTempFolder();
}

void SetWindowCaption(void* window, const char* text) {
    if (window != nullptr) SetWindowTextA((HWND)window, text);
}

int ShowMessageBox(const char* text, const char* caption, uint32_t style) {
    // Started with the silent switch nobody can answer: Cancel (No) without a box.
    if (g_session.silentFromCommandLine) return kAnswerCancel;
    FlushPane();
    return MessageBoxA((HWND)g_session.promptOwner, text, caption, style);
}
