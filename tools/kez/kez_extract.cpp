// kez x and kez t: the stub's own extraction run, with the console front.
#include <stdio.h>
#include <string.h>

#include <new>
#include <string>

#include "app/extract_driver.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "kez_commands.h"
#include "platform/file_system.h"

namespace {

int RunExtraction(const KezOptions& options, char command) {
    ResetExitCode();
    g_session.overwriteAll = options.overwrite == KezOptions::kOverwriteAll;
    g_session.skipAll = options.overwrite == KezOptions::kOverwriteNone;
    if (!options.password.empty()) snprintf(g_session.password, sizeof(g_session.password), "%s", options.password.c_str());

    ExtractOptions extract;
    extract.command = command;
    snprintf(extract.archiveName, sizeof(extract.archiveName), "%s", options.archive.c_str());
    if (command == 'X' && !options.files.empty()) {
        std::string destination = options.files[0];
        if (destination.size() > 1000) {
            fprintf(stderr, "kez: destination folder name too long\n");
            return kExitUsage;
        }
        if (destination.back() != '/' && destination.back() != '\\') destination += '/';
        CreateDirectoriesAlong(destination.c_str(), nullptr, false);
        snprintf(extract.destination, sizeof(extract.destination), "%s", destination.c_str());
    }
    if (g_session.password[0] != 0) snprintf(extract.password, sizeof(extract.password), "%s", g_session.password);

    ExtractContext* context = new (std::nothrow) ExtractContext();
    if (context == nullptr) ReportOutOfMemory();
    context->io.commandLetter = (uint8_t)command;
    ExtractFromArchive(*context, extract, extract.archiveName);
    if (context->extractedCount == 0) RecordExitCode(kExitWarning);
    int32_t count = context->extractedCount;
    delete context;

    if (g_session.runState != kRunning) RecordExitCode(kExitUserBreak);
    int32_t code = g_session.exitCode;
    if (code == kExitSuccess)
        printf("%s: %d %s\n", command == 'T' ? "All OK" : "Done", count, count == 1 ? "entry" : "entries");
    else if (count == 0 && g_session.errorCount == 0)
        fprintf(stderr, "kez: nothing extracted from %s\n", options.archive.c_str());
    return code;
}

}  // namespace

int RunExtract(const KezOptions& options) { return RunExtraction(options, 'X'); }

int RunTest(const KezOptions& options) { return RunExtraction(options, 'T'); }
