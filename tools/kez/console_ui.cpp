// The console front of the user-interface seam: pane lines go to stdout (errors to
// stderr), prompts are asked on the terminal, and without a terminal every prompt
// counts as not shown (or cancelled).
#include <errno.h>
#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "console_ui.h"
#include "crypt/password_key.h"
#include "kez_host.h"
#include "kez_options.h"
#include "platform/dir_scan.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "ui/replace_answer.h"
#include "unpack/unpack_io.h"

static void WipeProgress();

namespace {

char g_command = 'X';
std::string g_pendingNotice;  // "Extracting NAME", printed once the entry goes ahead
uint32_t g_skipped = 0;
bool g_quiet = false;

bool StartsWith(const char* text, const char* prefix) { return strncmp(text, prefix, strlen(prefix)) == 0; }

}  // namespace

std::string SystemReason(uint32_t code) {
    if (code == 0) return "";
#ifdef _WIN32
    char text[512];
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                             sizeof(text), nullptr);
    while (n > 0 && (text[n - 1] == '\n' || text[n - 1] == '\r' || text[n - 1] == '.' || text[n - 1] == ' ')) n--;
    return std::string(text, n);
#else
    // Links are never followed when extracting: say so rather than "too many levels".
    if (code == ELOOP) return "a symbolic link is in the way (not followed)";
    return strerror((int)code);
#endif
}

void SetConsoleCommand(char command) { g_command = command; }
void SetConsoleQuiet(bool quiet) { g_quiet = quiet; }

void FlushEntryNotice() {
    if (g_pendingNotice.empty()) return;
    if (g_quiet) {
        g_pendingNotice.clear();
        return;
    }
    WipeProgress();
    fprintf(stdout, "%s\n", g_pendingNotice.c_str());
    fflush(stdout);
    g_pendingNotice.clear();
}

uint32_t SkippedCount() { return g_skipped; }

namespace {
std::vector<std::pair<std::string, std::string>> g_shownAs;  // written name, shown name
}

void ShowNameAs(const std::string& written, const std::string& shown) { g_shownAs.push_back({written, shown}); }

std::string ShownName(const char* name) {
    std::string shown = name;
    for (const auto& alias : g_shownAs) {
        for (size_t at = shown.find(alias.first); at != std::string::npos;
             at = shown.find(alias.first, at + alias.second.size()))
            shown.replace(at, alias.first.size(), alias.second);
    }
#ifndef _WIN32
    for (char& c : shown)
        if (c == '\\') c = '/';
#endif
    return shown;
}

void PaneInfo(const char* format, ...) {
    if (g_quiet) return;
    va_list args;
    va_start(args, format);
    char text[1024];
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    WipeProgress();
    FlushEntryNotice();
    fprintf(stdout, "%s\n", ShownName(text).c_str());
    fflush(stdout);
}

void PaneErrorV(const char* format, va_list args) {
    uint32_t systemError = GetLastSystemError();
    if (format != nullptr && *format == 0) return;
    g_session.errorCount++;
    if (format == nullptr) return;
    char text[4096];
    vsnprintf(text, sizeof(text), format, args);
    WipeProgress();
    FlushEntryNotice();
    fflush(stdout);
    std::string line = ShownName(text);
    // Failures to open or create say why, as the system tells it.
    if ((StartsWith(text, "Cannot open ") || StartsWith(text, "Cannot create ")) && systemError != 0 &&
        strstr(text, ": ") == nullptr)
        line += ": " + SystemReason(systemError);
    fprintf(stderr, "kez: %s\n", line.c_str());
    fflush(stderr);
}

void PaneError(const char* format, ...) {
    va_list args;
    va_start(args, format);
    PaneErrorV(format, args);
    va_end(args);
}

// The bytes unpacked in this run, for the speed shown: the entries before the
// current one, added up when the next one starts. The stream's count restarts with
// every entry that has data (and entryHeaderPosition moves with it); folders leave
// both alone, so an entry is never added twice.
namespace {
const UnpackIo* g_unpackSource = nullptr;
uint64_t g_unpackedBefore = 0;
int64_t g_countedEntry = -1;

uint64_t UnpackedSoFar() {
    const UnpackIo* io = g_unpackSource;
    return g_unpackedBefore + (io->entryHeaderPosition != g_countedEntry ? io->unpackedWritten : 0);
}
}  // namespace

void CountUnpackedBytesOf(const UnpackIo* io) {
    g_unpackSource = io;
    g_unpackedBefore = 0;
    g_countedEntry = io != nullptr ? io->entryHeaderPosition : -1;
}

bool ShowEntryNotice(const char* entryName, bool skipping) {
    if (g_unpackSource != nullptr) {
        g_unpackedBefore = UnpackedSoFar();
        g_countedEntry = g_unpackSource->entryHeaderPosition;
    }
    FlushEntryNotice();
    // Entries passed over inside a solid run were not asked for: no line.
    if (!skipping) g_pendingNotice = (g_command == 'T' ? "Testing " : "Extracting ") + ShownName(entryName);
    return g_session.runState == kRunning;
}

// The progress line on a terminal: percent, speed and time left, redrawn in place
// and wiped before any other line is printed.
static int s_progressWidth = 0;

static void WipeProgress() {
    if (s_progressWidth == 0) return;
    fprintf(stderr, "\r%*s\r", s_progressWidth, "");
    fflush(stderr);
    s_progressWidth = 0;
}

void ShowProgress(uint64_t totalBytes, uint64_t doneBytes) {
    static uint32_t start = 0, lastDraw = 0;
    static uint64_t lastDone = 0;
    static int lastPercent = -1;
    if (g_quiet || !StderrIsTerminal()) return;
    uint32_t now = TickCountMs();
    if (lastPercent < 0 || doneBytes < lastDone) start = now;  // a new run
    lastDone = doneBytes;
    int percent = totalBytes == 0 ? 100 : (int)(doneBytes * 100 / totalBytes);
    if (percent > 100) percent = 100;
    if (s_progressWidth != 0 && percent == lastPercent && now - lastDraw < 500) return;
    lastPercent = percent;
    if (!g_pendingNotice.empty()) FlushEntryNotice();  // wipes the line first
    lastDraw = now;
    char text[96];
    double seconds = (now - start) / 1000.0;
    // The speed in unpacked bytes, as other tools count it; the percentage and the
    // time left go by the position in the archive, the only total known before the
    // end (the time left is the same as remaining unpacked bytes at the ratio so far).
    uint64_t unpacked = g_unpackSource != nullptr ? UnpackedSoFar() : doneBytes;
    if (seconds >= 1 && doneBytes > 0 && unpacked > 0) {
        double rate = unpacked / seconds;
        uint64_t left = doneBytes >= totalBytes ? 0 : (uint64_t)(seconds * (double)(totalBytes - doneBytes) / doneBytes);
        snprintf(text, sizeof(text), "%3d%%  %.1f MB/s  %u:%02u left", percent, rate / 1e6, (unsigned)(left / 60),
                 (unsigned)(left % 60));
    } else {
        snprintf(text, sizeof(text), "%3d%%", percent);
    }
    int width = (int)strlen(text);
    fprintf(stderr, "\r%s%*s", text, s_progressWidth > width ? s_progressWidth - width : 0, "");
    fflush(stderr);
    if (width > s_progressWidth) s_progressWidth = width;
}

void PumpOneMessage() {}

void FinishAfterFatal() {
    WipeProgress();
    FlushEntryNotice();
    fflush(stdout);
    fflush(stderr);
}

static char AskLetter(const char* question, const char* letters) {
    if (!StdinIsTerminal()) return 0;
    WipeProgress();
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

// An existing file kept: one line instead of the entry's notice.
static void NoteSkipped(const char* name, const char* why) {
    g_pendingNotice.clear();
    WipeProgress();
    fprintf(stdout, "Skipping %s%s\n", ShownName(name).c_str(), why);
    fflush(stdout);
    g_skipped++;
}

// "2024-05-01 13:45" from an MS-DOS date-time.
static void FormatDosTime(uint32_t dosTime, char* out, size_t size) {
    snprintf(out, size, "%04u-%02u-%02u %02u:%02u", (dosTime >> 25) + 1980, (dosTime >> 21) & 15,
             (dosTime >> 16) & 31, (dosTime >> 11) & 31, (dosTime >> 5) & 63);
}

static std::string Lowered(const std::string& text) {
    size_t a = text.find_first_not_of(" \t");
    size_t b = text.find_last_not_of(" \t");
    std::string out = a == std::string::npos ? "" : text.substr(a, b - a + 1);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = (char)(c - 'A' + 'a');
    return out;
}

static bool g_keptWithoutTerminal = false;

static ReplaceChoice AskReplaceOnTerminal(const char* name, uint64_t archivedSize, uint32_t dosDateTime) {
    g_keptWithoutTerminal = !StdinIsTerminal();
    // Nobody to ask: keep the existing file rather than guess.
    if (g_keptWithoutTerminal) return kReplaceNo;
    static const struct {
        const char* word;
        char letter;
        ReplaceChoice choice;
    } kAnswers[] = {{"yes", 'y', kReplaceYes},       {"no", 'n', kReplaceNo},
                    {"all", 'a', kReplaceYesToAll},  {"never", 'v', kReplaceNoToAll},
                    {"rename", 'r', kReplaceRename}, {"quit", 'q', kReplaceCancel}};
    char existing[200] = "";
    FoundFile found;
    if (FindSingle(name, &found) && !found.isDirectory) {
        char when[40];
        FormatDosTime(found.dosTime, when, sizeof(when));
        snprintf(existing, sizeof(existing), " (%llu bytes, %s)", (unsigned long long)found.size, when);
    }
    char archivedWhen[40];
    FormatDosTime(dosDateTime, archivedWhen, sizeof(archivedWhen));
    fflush(stdout);
    fprintf(stderr, "%s exists%s.\nReplace it with the archived file (%llu bytes, %s)?\n", ShownName(name).c_str(),
            existing, (unsigned long long)archivedSize, archivedWhen);
    for (;;) {
        fprintf(stderr, "[y]es, [n]o, [a]ll, ne[v]er, [r]ename, [q]uit: ");
        fflush(stderr);
        std::string line;
        if (!ReadTerminalLine(line, false)) {
            fprintf(stderr, "\nkez: end of input at the question: stopped, as with quit\n");
            return kReplaceCancel;
        }
        std::string typed = Lowered(line);
        for (const auto& a : kAnswers)
            if (typed == a.word || (typed.size() == 1 && typed[0] == a.letter)) return a.choice;
    }
}

// Empty input or the end of input: no rename, the question comes again.
static bool AskNewNameOnTerminal(char* nameBuffer) {
    fprintf(stderr, "New name (a bare name stays in the same folder, a path starts at the destination): ");
    fflush(stderr);
    std::string name;
    if (!ReadTerminalLine(name, false) || name.empty()) return false;
    snprintf(nameBuffer, 1024, "%s", name.c_str());
    return true;
}

void AskReplace(char* answer, char* nameBuffer, uint64_t archivedSize, uint32_t dosDateTime) {
    g_keptWithoutTerminal = false;
    AnswerReplace(answer, nameBuffer, archivedSize, dosDateTime, AskReplaceOnTerminal, AskNewNameOnTerminal);
    if (*answer == 'N') NoteSkipped(nameBuffer, g_keptWithoutTerminal ? ": it exists (-o+ replaces existing files)" : "");
}

bool AskPassword(char* out, const char* name) {
    // A password typed earlier in the run is used again without asking.
    if (g_session.password[0] != 0) {
        snprintf(out, 128, "%s", g_session.password);
        return true;
    }
    if (!StdinIsTerminal()) {
        // The same rule as for kez a: a password that cannot be had is a usage
        // error (7), and the run stops rather than ending as a success.
        FlushEntryNotice();
        fprintf(stderr, "kez: %s needs a password, and there is no terminal to ask for it on: "
                "give it as -pPASSWORD (no space) or in KEZ_PASSWORD\n", ShownName(name).c_str());
        AbortRun(kExitUsage);
    }
    FlushEntryNotice();
    fprintf(stderr, "Password for %s: ", ShownName(name).c_str());
    fflush(stderr);
    std::string password;
    password.reserve(256);  // no reallocation leaving copies behind
    if (!ReadTerminalLine(password, true) || password.empty()) {
        // Nothing typed is a cancelled prompt: the run stops with 255, not as a success.
        g_session.runState = kCancelRequested;
        return false;
    }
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
    uint32_t buttons = style & 0x0F;
    // A question nobody can answer is not shown: the caller reports what follows.
    if (buttons != kBoxOk && !StdinIsTerminal()) return buttons == kBoxYesNo ? kAnswerNo : kAnswerCancel;
    fflush(stdout);
    fprintf(stderr, "%s: %s\n", caption, ShownName(text).c_str());
    if (buttons == kBoxRetryCancel) return AskLetter("[R]etry or [C]ancel?", "RC") == 'R' ? kAnswerRetry : kAnswerCancel;
    if (buttons == kBoxYesNo) return AskLetter("[Y]es or [N]o?", "YN") == 'Y' ? kAnswerYes : kAnswerNo;
    return kAnswerOk;
}
