// The run's reporter: fills in the calls that base/error_report.h declares.
#include "base/error_report.h"

#include <stdarg.h>
#include <stdio.h>

#include "app/forget_password.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "platform/disk_file.h"
#include "platform/process.h"
#include "ui/run_log.h"

// Keeps the most telling code. A warning or user break replaces only success, a fatal code
// replaces success or a warning, and any other code overwrites whatever is stored. For example, a
// warning then a user break leaves the warning, while a warning then a fatal code stores the fatal
// one.
void RecordExitCode(int32_t code) {
    int32_t& stored = g_session.exitCode;
    if (code == kExitWarning || code == kExitUserBreak) {
        if (stored == kExitSuccess) stored = code;
    } else if (code == kExitFatal) {
        if (stored == kExitSuccess || stored == kExitWarning) stored = code;
    } else {
        stored = code;
    }
}

void ResetExitCode() { g_session.exitCode = kExitSuccess; }

static void ReportErrorV(const char* format, va_list args) {
    // Nothing is reported once the run is no longer running, or for a null or empty format.
    if (g_session.runState != kRunning || format == nullptr || *format == 0) return;
    // The system error is read before the text is formatted and shown, and put back afterwards
    // when nonzero, so a caller that checks it after the report still sees the failure's own code.
    uint32_t lastError = GetLastSystemError();
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    PaneError("%s", text);
    if (lastError != 0) SetLastSystemError(lastError);
}

void ReportError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    ReportErrorV(format, args);
    va_end(args);
}

void ReportErrorId(int id, ...) {
    va_list args;
    va_start(args, id);
    ReportErrorV(LoadLocalText(id), args);
    va_end(args);
}

void AbortRun(int32_t code) {
    // The code is recorded before the files close, and the run log is closed with the same code
    // that is passed to the exit.
    RecordExitCode(code);
    CloseAllFiles();
    // Nothing after a fatal error needs the password: it is not kept while the
    // dialog waits to be closed.
    ForgetPassword();
    FinishAfterFatal();
    CloseRunLog(code);
    ExitProcessNow(code);
}

void ReportOutOfMemory() {
    // Written even after a cancel request: the user must learn why the run ended.
    PaneError("%s", LoadLocalText(kMsgNotEnoughMemory));
    AbortRun(kExitNoMemory);
}

void ReportReadFailure(const char* fileName) {
    ReportErrorId(kMsgReadError, fileName);
    AbortRun(kExitFatal);
}

void ReportCloseFailure(const char* fileName) {
    ReportErrorId(kMsgCloseError);
    AbortRun(kExitFatal);
}

void ReportSeekFailure(const char* fileName) {
    ReportErrorId(kMsgSeekError, fileName);
    AbortRun(kExitFatal);
}

void ReportWriteFailure(const char* fileName) {
    ReportErrorId(kMsgWriteError, fileName);
    AbortRun(kExitWriteError);
}

void ReportOpenFailure(const char* fileName) { ReportErrorId(kMsgCannotOpen, fileName); }

void ReportCreateFailure(const char* fileName) { ReportErrorId(kMsgCannotCreate, fileName); }

void HandleUserBreak() {
    RecordExitCode(kExitUserBreak);
    AbortRun(kExitUserBreak);
}

bool AskRetryWrite(const char* fileName) {
    // Nobody answers in a silent run: the write failure ends it.
    if (g_session.silentFromCommandLine) return false;
    char text[1280];
    snprintf(text, sizeof(text), LoadLocalText(kMsgWriteError), fileName);
    // Saved around the message box so that the caller still sees the write's error after the
    // dialog.
    uint32_t lastError = GetLastSystemError();
    int answer = ShowMessageBox(text, LoadLocalText(kMsgErrorCaption), kBoxIconWarning | kBoxRetryCancel);
    SetLastSystemError(lastError);
    return answer == kAnswerRetry;
}
