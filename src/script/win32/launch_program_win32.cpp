// Presetup and Setup: starting a program or document through the shell, waiting
// for it with the start dialog hidden, and the pause for documents.
#include <windows.h>
#include <shellapi.h>
#include <string.h>

#include "base/sfx_session.h"
#include "platform/file_system.h"
#include "platform/path_names.h"
#include "script/bounded_text.h"
#include "script/launch_command.h"
#include "script/script_actions.h"

namespace {

const DWORD kInputIdleMs = 2000;
const DWORD kPollMs = 100;

bool Exists(const char* name) { return PathExists(name, nullptr); }

void WaitForProgram(HANDLE process) {
    HWND dialog = (HWND)g_session.startDialog;
    bool hidden = dialog != nullptr && IsWindowVisible(dialog);
    if (hidden) ShowWindow(dialog, SW_HIDE);
    WaitForInputIdle(process, kInputIdleMs);
    // The hidden dialog takes no input meanwhile: what waits in the queue is dropped.
    while (WaitForSingleObject(process, kPollMs) == WAIT_TIMEOUT) {
        MSG message;
        PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE);
    }
    if (hidden) ShowWindow(dialog, SW_SHOWNORMAL);
}

}  // namespace

void LaunchProgram(char* command, bool presetup) {
    // A command that cannot take the whole tail is not started with half of it.
    if (!AppendCommandTail(command, g_session.commandTail)) return;
    static LaunchSplit split;
    SplitLaunchCommand(command, &split);

    SHELLEXECUTEINFOW info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    info.nShow = SW_SHOWNORMAL;
    if (ExtensionEquals(split.file, "inf")) info.lpVerb = L"Install";

    // The program is started by its wide names: its full path lies in the
    // destination, which may be named in any script.
    const char* file = split.file;
    static WCHAR wideFile[kCommandSize], wideCommand[kCommandSize], parameters[kCommandSize];
    if (!AnsiToWide(file, (WideChar*)wideFile, kCommandSize) ||
        !AnsiToWide(split.parameters, (WideChar*)parameters, kCommandSize) ||
        !AnsiToWide(command, (WideChar*)wideCommand, kCommandSize))
        return;
    const WCHAR* target = wideFile;
    WCHAR full[1024];
    if (Exists(file)) {
        // A full path that does not fit leaves the name as it is (relative to here).
        DWORD n = GetFullPathNameW(wideFile, 1024, full, nullptr);
        if (n != 0 && n < 1024) target = full;
    } else if (presetup) {
        static char withExe[kCommandSize];
        withExe[0] = 0;
        if (!AppendWhole(withExe, sizeof(withExe), file) || !AppendWhole(withExe, sizeof(withExe), ".exe") ||
            !Exists(withExe))
            return;
    }
    info.lpFile = target;
    info.lpParameters = parameters[0] != 0 ? parameters : nullptr;
    if (!ShellExecuteExW(&info)) {
        // Again with the command as it stands, and with the shell's own error report
        // unless the run was silenced on the command line: nobody would answer it.
        if (!g_session.silentFromCommandLine) info.fMask &= ~SEE_MASK_FLAG_NO_UI;
        info.lpFile = wideCommand;
        if (!ShellExecuteExW(&info)) return;
    }
    if (info.hProcess != nullptr) {
        if (WaitsForProgram(presetup, g_session.tempMode)) WaitForProgram(info.hProcess);
        CloseHandle(info.hProcess);
    }
    DWORD pause = PauseAfterLaunch(file, presetup, g_session.tempMode);
    if (pause != 0) Sleep(pause);
}
