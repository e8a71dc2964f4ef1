// The console front of the user-interface seam: pane lines go to stdout (errors to
// stderr), prompts are asked on the terminal, and without a terminal every prompt
// counts as not shown (or cancelled).
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "crypt/password_key.h"
#include "kez_host.h"
#include "platform/file_system.h"

void PaneInfo(const char* format, ...) {
    va_list args;
    va_start(args, format);
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    fprintf(stdout, "%s\n", text);
    fflush(stdout);
}

void PaneErrorV(const char* format, va_list args) {
    if (format != nullptr && *format == 0) return;
    g_session.errorCount++;
    if (format == nullptr) return;
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    fflush(stdout);
    fprintf(stderr, "kez: %s\n", text);
    fflush(stderr);
}

void PaneError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PaneErrorV(format, args);
    va_end(args);
}

bool ShowEntryNotice(const char* entryName, bool skipping) {
    PaneInfo(skipping ? "Skipping %s" : "Extracting %s", entryName);
    return g_session.runState == kRunning;
}

void ShowProgress(uint64_t totalBytes, uint64_t doneBytes) {
    static int lastPercent = -1;
    if (!StderrIsTerminal()) return;
    uint32_t total = (uint32_t)totalBytes, done = (uint32_t)doneBytes;
    int percent = total == 0 ? 100 : (int)((uint64_t)done * 100 / total);
    if (percent > 100) percent = 100;
    if (percent == lastPercent) return;
    lastPercent = percent;
    fprintf(stderr, "\r%3d%%\r", percent);
    fflush(stderr);
}

void PumpOneMessage() {}

void FinishAfterFatal() {
    fflush(stdout);
    fflush(stderr);
}

static char AskLetter(const char* question, const char* letters) {
    if (!StdinIsTerminal()) return 0;
    for (;;) {
        fprintf(stderr, "%s ", question);
        fflush(stderr);
        std::string line;
        if (!ReadTerminalLine(line, false)) return 0;
        if (line.size() == 1) {
            char c = line[0];
            if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
            if (strchr(letters, c) != nullptr) return c;
        }
    }
}

void AskReplace(char* answer, char* nameBuffer, uint32_t archivedSize, uint32_t dosDateTime) {
    if (g_session.overwriteAll || g_session.skipAll) {
        *answer = g_session.overwriteAll ? 'Y' : 'N';
        if (*answer == 'Y') ClearAttributes(nameBuffer, nullptr);
        return;
    }
    if (!StdinIsTerminal()) {
        // Nobody to ask: keep the existing file rather than guess.
        fprintf(stderr, "kez: %s exists; kept (use -o+ to overwrite)\n", nameBuffer);
        *answer = 'N';
        return;
    }
    char question[1400];
    snprintf(question, sizeof(question), "%s already exists. Replace it with the archived file (%u bytes)?\n"
             "[Y]es, [N]o, [R]ename, [C]ancel:", nameBuffer, archivedSize);
    char c = AskLetter(question, "YNRC");
    if (c == 0) return;
    if (c == 'R') {
        fprintf(stderr, "New name: ");
        fflush(stderr);
        std::string name;
        if (!ReadTerminalLine(name, false) || name.empty()) {
            *answer = 'N';
            return;
        }
        snprintf(nameBuffer, 1024, "%s", name.c_str());
    }
    if (c == 'C') g_session.runState = kCancelRequested;
    if (c == 'Y') ClearAttributes(nameBuffer, nullptr);
    *answer = c;
}

bool AskPassword(char* out, const char* name) {
    // A password typed earlier in the run is used again without asking.
    if (g_session.password[0] != 0) {
        snprintf(out, 128, "%s", g_session.password);
        return true;
    }
    if (!StdinIsTerminal()) {
        fprintf(stderr, "kez: %s needs a password, and there is no terminal to ask for it on: "
                "give it as -pPASSWORD or in KEZ_PASSWORD\n", name);
        // As a cancelled prompt: the run stops instead of ending as a success.
        g_session.runState = kCancelRequested;
        return false;
    }
    fprintf(stderr, "Password for %s: ", name);
    fflush(stderr);
    std::string password;
    password.reserve(256);  // no reallocation leaving copies behind
    if (!ReadTerminalLine(password, true) || password.empty()) return false;
    ClearKeyCache();  // keys of an earlier password must not outlive it
    snprintf(out, 128, "%s", password.c_str());
    snprintf(g_session.password, sizeof(g_session.password), "%s", out);
    volatile char* p = &password[0];
    for (size_t i = 0; i < password.size(); i++) p[i] = 0;
    return true;
}

int AskNextVolume(char* nameBuffer) {
    if (!StdinIsTerminal()) return 0;
    fprintf(stderr, "Next volume [%s]: ", nameBuffer);
    fflush(stderr);
    std::string name;
    if (!ReadTerminalLine(name, false)) return 0;
    if (!name.empty()) snprintf(nameBuffer, 1024, "%s", name.c_str());
    return 1;
}

int ShowMessageBox(const char* text, const char* caption, uint32_t style) {
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", caption, text);
    uint32_t buttons = style & 0x0F;
    if (buttons == kBoxRetryCancel) return AskLetter("[R]etry or [C]ancel?", "RC") == 'R' ? kAnswerRetry : kAnswerCancel;
    if (buttons == kBoxYesNo) return AskLetter("[Y]es or [N]o?", "YN") == 'Y' ? kAnswerYes : kAnswerNo;
    return kAnswerOk;
}
