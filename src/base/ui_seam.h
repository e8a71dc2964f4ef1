// The calls by which the run talks to its user. The stub implements them with
// Win32 dialogs (src/ui/win32), the kez tool with a console front (tools/kez),
// and the unit tests with a recorder (tests/support). Exactly one is linked.
#pragma once
#include <stdarg.h>
#include <stdint.h>

// Ordinary line in the message pane (at most 1023 characters).
void PaneInfo(const char* format, ...);
// Error line in the message pane; adds 1 to errorCount. A null format only adds
// 1 to errorCount; an empty one does nothing.
void PaneError(const char* format, ...);
void PaneErrorV(const char* format, va_list args);
// "Extracting %s" or "Skipping %s"; pumps once; false once a cancel was requested.
bool ShowEntryNotice(const char* entryName, bool skipping);
// Progress of the whole run; only the low 32 bits of both counts take part.
void ShowProgress(uint64_t totalBytes, uint64_t doneBytes);
// Keeps the window alive: every few milliseconds at most, dispatches the window
// messages that wait (called for every read and write, so it must cost little).
void PumpOneMessage();
// After a fatal error: lets the user see the pane, returns when it was closed.
void FinishAfterFatal();
// The caption of a dialog (the script's Title, the license's caption).
void SetWindowCaption(void* window, const char* text);

// Replace prompt for an existing file. Writes 'Y', 'N', 'R' (new name now in
// nameBuffer, 1024 bytes) or 'C' into *answer; writes nothing when no prompt
// could be shown.
void AskReplace(char* answer, char* nameBuffer, uint64_t archivedSize, uint32_t dosDateTime);
// Password for an encrypted entry or archive; true when a non-empty password was
// copied to out (at most 127 characters and the terminator).
bool AskPassword(char* out, const char* name);
// Name of the next volume (1024-byte buffer, in and out); 1 for OK, 0 for Cancel.
int AskNextVolume(char* nameBuffer);

// Message box styles and answers used through ShowMessageBox.
enum MessageBoxKind : uint32_t {
    kBoxOk = 0x00,
    kBoxRetryCancel = 0x05,
    kBoxYesNo = 0x04,
    kBoxIconWarning = 0x30,
    kBoxIconError = 0x10,
    kBoxIconQuestion = 0x20,
};
enum MessageBoxAnswer : int {
    kAnswerOk = 1,
    kAnswerCancel = 2,
    kAnswerRetry = 4,
    kAnswerYes = 6,
    kAnswerNo = 7,
};
// A modal message box owned by promptOwner; returns the answer. In a run started
// with the silent switch no box is shown and the answer is Cancel.
int ShowMessageBox(const char* text, const char* caption, uint32_t style);

// Translated text of a string-table id, from a ring of 8 buffers of 256 bytes;
// ids without an entry give "". Portable (src/ui), not part of the front ends.
const char* LoadLocalText(int id);
