// The text side of starting a Presetup or Setup program: the installer's own
// command-line tail added to the command, the split into file and parameters, and
// whether the installer waits or pauses afterwards.
#pragma once
#include <stddef.h>
#include <stdint.h>

const size_t kCommandSize = 4096;

// Appends tail (preceded by a space unless it begins with one) to the command
// buffer of kCommandSize bytes. When it does not fit the command stays unchanged
// and false is returned: the program must not get half of its arguments.
bool AppendCommandTail(char* command, const char* tail);

struct LaunchSplit {
    char* file;                       // inside the command buffer
    char parameters[kCommandSize];    // empty when there are none
};

// Splits the command in place: a quoted file loses its quotes (the closing one
// becomes a space), the space after the file ends it, and a slash straight after
// a character starts the parameters (the file is cut before it). Afterwards the
// command buffer itself holds the file, with its opening quote when it had one.
void SplitLaunchCommand(char* command, LaunchSplit* out);

// Presetup, and Setup in TempMode, are waited for.
bool WaitsForProgram(bool presetup, bool tempMode);
// Milliseconds to pause after starting the file: none for a program (".exe"),
// else 200 for Presetup, 7000 for Setup in TempMode, 1000 for Setup.
uint32_t PauseAfterLaunch(const char* file, bool presetup, bool tempMode);
