/*
 * Stands in for the user-interface seam during tests. Each call records what it was shown in
 * g_testUi and answers from values or queues the test set beforehand. ResetTestState restores the
 * defaults and the session, so one test does not see another's answers.
 */
#include "support/test_ui.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "ui/replace_answer.h"

TestUi g_testUi;

void ResetTestState() {
    g_testUi = TestUi();
    ResetSession();
}

// Text longer than 1023 bytes is cut short.
static std::string Format(const char* format, va_list args) {
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    return text;
}

void PaneInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    g_testUi.infoLines.push_back(Format(format, args));
    va_end(args);
}

void PaneErrorV(const char* format, va_list args) {
    // A null format counts an error without a pane line; an empty format neither shows nor counts.
    if (format == nullptr) {
        g_session.errorCount++;
        return;
    }
    if (*format == 0) return;
    g_testUi.errorLines.push_back(Format(format, args));
    g_session.errorCount++;
}

void PaneError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PaneErrorV(format, args);
    va_end(args);
}

// Returns false once the run is no longer running, telling the caller to stop.
bool ShowEntryNotice(const char* entryName, bool skipping) {
    g_testUi.notices.push_back(std::string(skipping ? "Skipping " : "Extracting ") + entryName);
    return g_session.runState == kRunning;
}

void ShowProgress(uint64_t totalBytes, uint64_t doneBytes) {
    g_testUi.lastProgressTotal = totalBytes;
    g_testUi.lastProgressDone = doneBytes;
}

void PumpOneMessage() {}

void FinishAfterFatal() {
    g_testUi.fatalFinished++;
    // Death tests see the pane on standard error.
    for (const std::string& line : g_testUi.errorLines) fprintf(stderr, "pane: %s\n", line.c_str());
    if (g_testUi.onFatal != nullptr) g_testUi.onFatal();
}

void SetWindowCaption(void*, const char* text) { g_testUi.captions.push_back(text); }

// Answers are taken from the front of the queue, each used once; an empty queue answers
// kReplaceNotShown.
static ReplaceChoice NextReplaceChoice(const char* name, uint64_t, uint32_t) {
    g_testUi.replaceAsked.push_back(name);
    if (g_testUi.replaceChoices.empty()) return kReplaceNotShown;
    int choice = g_testUi.replaceChoices.front();
    g_testUi.replaceChoices.erase(g_testUi.replaceChoices.begin());
    return (ReplaceChoice)choice;
}

static bool NextNewName(char* nameBuffer) {
    if (g_testUi.newNames.empty()) return false;
    std::string name = g_testUi.newNames.front();
    g_testUi.newNames.erase(g_testUi.newNames.begin());
    // A queued empty name is used up and refuses the rename.
    if (name.empty()) return false;
    snprintf(nameBuffer, 1024, "%s", name.c_str());
    return true;
}

void AskReplace(char* answer, char* nameBuffer, uint64_t archivedSize, uint32_t dosDateTime) {
    if (g_testUi.replaceByChoices) {
        AnswerReplace(answer, nameBuffer, archivedSize, dosDateTime, NextReplaceChoice, NextNewName);
        return;
    }
    // With no scripted answer, the caller's answer is left as it was; 'C' also cancels the run.
    if (g_testUi.replaceAnswer == 0) return;
    *answer = g_testUi.replaceAnswer;
    if (g_testUi.replaceAnswer == 'R') {
        strncpy(nameBuffer, g_testUi.renameTo.c_str(), 1023);
        nameBuffer[1023] = 0;
    }
    if (g_testUi.replaceAnswer == 'C') g_session.runState = kCancelRequested;
}

bool AskPassword(char* out, const char* name) {
    g_testUi.passwordAsked++;
    // An empty password stands for the user refusing, and it may also stop the run.
    if (g_testUi.password.empty()) {
        if (g_testUi.cancelStopsRun) g_session.runState = kCancelRequested;
        return false;
    }
    strncpy(out, g_testUi.password.c_str(), 127);
    out[127] = 0;
    return true;
}

int AskNextVolume(char* nameBuffer) {
    // A wrong name must not keep a test asking for ever.
    if (g_testUi.nextVolumeAsked++ > 0) return 0;
    if (!g_testUi.nextVolumeName.empty()) {
        strncpy(nameBuffer, g_testUi.nextVolumeName.c_str(), 1023);
        nameBuffer[1023] = 0;
    }
    return g_testUi.nextVolumeAnswer;
}

int ShowMessageBox(const char* text, const char* caption, uint32_t style) {
    g_testUi.messageBoxes.push_back(text);
    return g_testUi.messageBoxAnswer;
}
