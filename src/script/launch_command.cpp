/*
 * Prepares a Presetup or Setup command for launching. The installer's tail is appended whole or
 * not at all. The buffer is then cut in place into file and parameters, and the wait and pause are
 * chosen from the phase and the file's extension.
 */
#include "script/launch_command.h"

#include <string.h>

#include "platform/path_names.h"
#include "script/bounded_text.h"

// An empty tail leaves the command as it is and counts as success.
bool AppendCommandTail(char* command, const char* tail) {
    if (tail[0] == 0) return true;
    size_t used = strlen(command);
    size_t space = tail[0] == ' ' ? 0 : 1;
    // With "setup.exe" and "/S" the total is 9 + 1 + 2 + 1 = 13 bytes. The check comes before
    // either append, so neither can run short.
    if (used + space + strlen(tail) + 1 > kCommandSize) return false;
    if (space != 0) AppendWhole(command, kCommandSize, " ");
    AppendWhole(command, kCommandSize, tail);
    return true;
}

void SplitLaunchCommand(char* command, LaunchSplit* out) {
    out->file = command[0] == '"' ? command + 1 : command;
    out->parameters[0] = 0;
    // Quotes, spaces and slashes are never trail bytes of a double-byte character.
    for (char* p = command; *p != 0; p++) {
        // An unclosed quote ends the walk: the whole rest is the file, with no parameters.
        if (*p == '"') {
            char* closing = strchr(p + 1, '"');
            if (closing == nullptr) break;
            *closing = ' ';
            p = closing;
        }
        // After a quote, p stands on the space made from the closing quote, so the file ends
        // there. For "\"C:\My App\setup.exe\" /S" the file is C:\My App\setup.exe and the
        // parameters are " /S".
        if (*p == ' ') {
            *p = 0;
            CopyCut(out->parameters, kCommandSize, p + 1);
            break;
        }
        // "setup.exe/S" gives the file "setup.exe" and the parameters "/S". A slash at the very
        // start is never tested, since only p[1] is.
        if (p[1] == '/') {
            CopyCut(out->parameters, kCommandSize, p + 1);
            p[1] = 0;
            break;
        }
    }
}

bool WaitsForProgram(bool presetup, bool tempMode) { return presetup || tempMode; }

uint32_t PauseAfterLaunch(const char* file, bool presetup, bool tempMode) {
    if (ExtensionEquals(file, "exe")) return 0;
    if (presetup) return 200;
    return tempMode ? 7000 : 1000;
}
