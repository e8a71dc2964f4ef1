// kez x and kez t: the stub's own extraction run, with the console front.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>
#include <vector>

#include "app/extract_driver.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "command_failure.h"
#include "console_ui.h"
#include "kez_commands.h"
#include "kez_host.h"
#include "kez_password.h"
#include "platform/file_system.h"
#include "platform/process.h"

namespace {

// Chooses the singular only when n is exactly 1, so zero reads as plural ("0 entries").
const char* Plural(uint64_t n, const char* one, const char* many) { return n == 1 ? one : many; }

// Shared body of kez x and kez t: it sets up the session from the options, checks the archive and
// header password, builds ExtractOptions, runs the extraction and prints a closing line. It
// returns the session exit code.
int RunExtraction(const KezOptions& options, char command) {
    ResetExitCode();
    SetConsoleCommand(command);
    // Any overwrite mode other than all or none leaves both flags false.
    g_session.overwriteAll = options.overwrite == KezOptions::kOverwriteAll;
    g_session.skipAll = options.overwrite == KezOptions::kOverwriteNone;
    // Only a given password replaces the session one; longer text is cut to the buffer size.
    if (!options.password.empty()) snprintf(g_session.password, sizeof(g_session.password), "%s", options.password.c_str());
    if (!CheckArchiveArgument(options.archive)) return g_session.exitCode;
    if (!ConfirmHeaderPassword(options.archive)) return g_session.exitCode;

    ExtractOptions extract;
    extract.command = command;
    snprintf(extract.archiveName, sizeof(extract.archiveName), "%s", options.archive.c_str());
    // Only extraction takes a destination; testing ignores it.
    if (command == 'X' && !options.destination.empty()) {
        std::string destination = options.destination;
        if (destination.size() > 1000) return Fail(kExitUsage, "destination folder name too long");
        // A trailing separator is added, so "out" becomes "out/".
        if (destination.back() != '/' && destination.back() != '\\') destination += '/';
        CreateDirectoriesAlong(destination.c_str(), nullptr, false);
        uint32_t reason = GetLastSystemError();  // the check below would replace it
        // Success is judged by whether a folder exists afterwards, so a folder that was already
        // there passes.
        if (!IsDirectoryAttribute(GetAttributes(destination.c_str(), nullptr))) {
            SetLastSystemError(reason);
            return Fail(kExitCreateError, "Cannot create folder %s", options.destination.c_str());
        }
        snprintf(extract.destination, sizeof(extract.destination), "%s", destination.c_str());
    }
    if (g_session.password[0] != 0) snprintf(extract.password, sizeof(extract.password), "%s", g_session.password);
    // Names and wildcards as the archive writes them: '\' between folders.
    std::vector<std::string> masks;
    // Slashes become backslashes, so "docs/a.txt" matches as "docs\a.txt".
    for (const std::string& name : options.files) {
        std::string mask = name;
        for (char& c : mask)
            if (c == '/') c = '\\';
        masks.push_back(mask);
    }
    // maskTexts points into the strings of masks, and extract.moreMasks points into maskTexts, so
    // both vectors must live until ExtractFromArchive returns.
    std::vector<const char*> maskTexts;
    if (!masks.empty()) {
        // The first mask goes into the fixed field; only the rest go through moreMasks.
        snprintf(extract.mask, sizeof(extract.mask), "%s", masks[0].c_str());
        for (size_t i = 1; i < masks.size(); i++) maskTexts.push_back(masks[i].c_str());
        extract.moreMasks = maskTexts.data();
        extract.moreMaskCount = (int)maskTexts.size();
    }

    ExtractContext* context = new (std::nothrow) ExtractContext();
    if (context == nullptr) ReportOutOfMemory();
    context->io.commandLetter = (uint8_t)command;
    // Counting targets this context's io during the run and is reset to nullptr before the context
    // is deleted.
    CountUnpackedBytesOf(&context->io);
    ExtractFromArchive(*context, extract, extract.archiveName);
    CountUnpackedBytesOf(nullptr);
    FlushEntryNotice();
    uint64_t count = (uint64_t)context->extractedCount;
    uint32_t skipped = SkippedCount();
    // A run that neither extracted nor skipped anything records a warning.
    if (count == 0 && skipped == 0) RecordExitCode(kExitWarning);
    delete context;

    if (g_session.runState != kRunning) RecordExitCode(kExitUserBreak);
    // The code is read only after the warning and user-break records above.
    int32_t code = g_session.exitCode;
    // With no entries, skips or errors, only a note goes to stderr and no closing line is printed.
    if (count == 0 && skipped == 0 && g_session.errorCount == 0) {
        fprintf(stderr, "kez: nothing %s in %s%s\n", command == 'T' ? "tested" : "extracted", options.archive.c_str(),
                options.files.empty() ? "" : " (no entry matches the names given)");
        return code;
    }
    // The closing line, after errors too: what was done, skipped and failed.
    std::string line = code == kExitSuccess && command == 'T' ? "All OK" : "Done";
    char part[96];
    snprintf(part, sizeof(part), ": %llu %s", (unsigned long long)count, Plural(count, "entry", "entries"));
    line += part;
    if (skipped > 0) {
        snprintf(part, sizeof(part), ", %u skipped (existing %s kept)", skipped, Plural(skipped, "file", "files"));
        line += part;
    }
    if (g_session.errorCount > 0) {
        snprintf(part, sizeof(part), ", %d %s", g_session.errorCount, Plural((uint64_t)g_session.errorCount, "error", "errors"));
        line += part;
    }
    PaneInfo("%s", line.c_str());  // wipes the progress line first
    return code;
}

}  // namespace

int RunExtract(const KezOptions& options) { return RunExtraction(options, 'X'); }

int RunTest(const KezOptions& options) { return RunExtraction(options, 'T'); }
