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

    SHELLEXECUTEINFOA info;
    memset(&info, 0, sizeof(info));
    info.cbSize = sizeof(info);
    info.fMask = SEE_MASK_NOCLOSEPROCESS | SEE_MASK_CONNECTNETDRV | SEE_MASK_FLAG_DDEWAIT | SEE_MASK_FLAG_NO_UI;
    info.nShow = SW_SHOWNORMAL;
    if (ExtensionEquals(split.file, "inf")) info.lpVerb = "Install";

    const char* file = split.file;
    char full[1024];
    if (Exists(file)) {
        // A full path that does not fit leaves the name as it is (relative to here).
        DWORD n = GetFullPathNameA(file, sizeof(full), full, nullptr);
        if (n != 0 && n < sizeof(full)) file = full;
    } else if (presetup) {
        static char withExe[kCommandSize];
        withExe[0] = 0;
        if (!AppendWhole(withExe, sizeof(withExe), file) || !AppendWhole(withExe, sizeof(withExe), ".exe") ||
            !Exists(withExe))
            return;
    }
    info.lpFile = file;
    info.lpParameters = split.parameters[0] != 0 ? split.parameters : nullptr;
    if (!ShellExecuteExA(&info)) {
        // Again with the command as it stands, and with the shell's own error report
        // unless the run was silenced on the command line: nobody would answer it.
        if (!g_session.silentFromCommandLine) info.fMask &= ~SEE_MASK_FLAG_NO_UI;
        info.lpFile = command;
        if (!ShellExecuteExA(&info)) return;
    }
    if (info.hProcess != nullptr) {
        if (WaitsForProgram(presetup, g_session.tempMode)) WaitForProgram(info.hProcess);
        CloseHandle(info.hProcess);
    }
    DWORD pause = PauseAfterLaunch(file, presetup, g_session.tempMode);
    if (pause != 0) Sleep(pause);
}
