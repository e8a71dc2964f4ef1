// Exit codes and the reporting of every failure the run meets. A failing operation
// reports here and records an exit code; fatal ones end the process through AbortRun.
// Declared down here so every folder can report; src/app/error_reporter.cpp defines
// the calls (it closes the open files, forgets the password and talks to the seam).
#pragma once
#include <stdint.h>

#include "base/message_ids.h"

enum ExitCodeValue : int32_t {
    kExitSuccess = 0,
    kExitWarning = 1,
    kExitFatal = 2,
    kExitDamaged = 3,
    kExitWriteError = 5,
    kExitOpenError = 6,
    kExitNoMemory = 8,
    kExitNoPassword = 7,  // an encrypted installer in a silent run without a password
    kExitCreateError = 9,
    kExitUserBreak = 255,
};

void RecordExitCode(int32_t code);
void ResetExitCode();

// Records the code, closes (and deletes unfinished) files, lets the user see the
// pane, and ends the process with `code`.
[[noreturn]] void AbortRun(int32_t code);

// Writes one error line to the pane unless a cancel was requested or the format
// is empty. printf-style formatting into a 4096-byte buffer.
void ReportError(const char* format, ...);
// Same, with the format taken from the string table by id (no line for ids
// without text).
void ReportErrorId(int id, ...);

[[noreturn]] void ReportOutOfMemory();
[[noreturn]] void ReportReadFailure(const char* fileName);
[[noreturn]] void ReportCloseFailure(const char* fileName);
[[noreturn]] void ReportSeekFailure(const char* fileName);
[[noreturn]] void ReportWriteFailure(const char* fileName);
void ReportOpenFailure(const char* fileName);
void ReportCreateFailure(const char* fileName);
[[noreturn]] void HandleUserBreak();

// The retry question after a failed write; true for Retry.
bool AskRetryWrite(const char* fileName);
