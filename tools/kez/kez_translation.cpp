// Translations for installers: `kez a -sfx -lang FILE` and `kez keys`.
#include <stdio.h>

#include <string>
#include <vector>

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "command_failure.h"
#include "kez_commands.h"
#include "pack/message_block_writer.h"
#include "pack/translation_file.h"
#include "pack/translation_keys.h"

// Reads the whole file, parses it and builds the message block. Read failures return
// kExitOpenError and parse or build failures return kExitFatal, each reported through Fail.
// *codePage is set only when both steps succeed.
bool LoadTranslationBlock(const std::string& path, std::vector<uint8_t>& block, int* codePage) {
    FILE* f = fopen(path.c_str(), "rb");
    std::vector<char> data;
    if (f != nullptr) {
        char chunk[65536];
        size_t n;
        while ((n = fread(chunk, 1, sizeof(chunk), f)) > 0) data.insert(data.end(), chunk, chunk + n);
        bool failed = ferror(f) != 0;
        fclose(f);
        // A read error counts as a file that could not be opened: clearing f lets the single check
        // below report both cases.
        if (failed) f = nullptr;
    }
    if (f == nullptr) {
        Fail(kExitOpenError, "Cannot read the translation file %s", path.c_str());
        return false;
    }
    TranslationFile file;
    std::string error;
    // BuildMessageBlock runs only when parsing succeeded, and both report through the same error
    // string.
    if (!ReadTranslationFile(data.data(), data.size(), file, error) || !BuildMessageBlock(file, block, error)) {
        Fail(kExitFatal, "%s: %s", path.c_str(), error.c_str());
        return false;
    }
    *codePage = file.codePage;
    // Texts the stub does not have are kept (another stub may have them), but a
    // misspelt key would never show, so say so.
    for (const TranslationEntry& entry : file.entries)
        if (!IsTranslationKey(entry.dialog, entry.english))
            fprintf(stderr, "kez: warning: %s line %d: %s%s is not a text of the installer\n", path.c_str(),
                    entry.line, entry.dialog.empty() ? "" : (entry.dialog + " ").c_str(),
                    QuoteTranslationText(entry.english).c_str());
    return true;
}

// Without a file name the template for code page 1252 goes to stdout. Otherwise it is written to
// that file, and a failed open, short write or failed close all return the create-error code.
int RunKeys(const KezOptions& options) {
    std::string text = TranslationTemplate(1252);
    if (options.archive.empty()) {
        fputs(text.c_str(), stdout);
        return 0;
    }
    FILE* f = fopen(options.archive.c_str(), "wb");
    bool ok = f != nullptr && fwrite(text.data(), 1, text.size(), f) == text.size();
    // fclose flushes buffered data, so a failure there also means the file is incomplete.
    if (f != nullptr && fclose(f) != 0) ok = false;
    if (!ok) {
        return FailId(kExitCreateError, kMsgCannotCreate, options.archive.c_str());
    }
    return 0;
}
