#include "kez_password.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "app/forget_password.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "archive/archive_reader.h"
#include "archive/block_header.h"
#include "crypt/password_key.h"
#include "crypt/secure_wipe.h"
#include "kez_host.h"
#include "pack/entry_encryptor.h"
#include "platform/text_encoding.h"

namespace {

void Wipe(std::string& s) {
    if (!s.empty()) SecureWipe(&s[0], s.size());
    s.clear();
}

// Hidden input from the terminal; false when there is none or it ended.
bool AskTerminal(const char* prompt, std::string& out) {
    if (!StdinIsTerminal()) return false;
    fprintf(stderr, "%s", prompt);
    fflush(stderr);
    out.reserve(256);  // fewer reallocations leaving copies behind
    return ReadTerminalLine(out, true);
}

// A password every reader turns into the same key: valid text of at most 126
// UTF-16 units (the reader converts into 127 units and fails beyond).
bool UsableForWriting(const std::string& password, std::string& error) {
    WideChar wide[kMaxWritePassword + 2];
    bool converted = AnsiToWide(password.c_str(), wide, kMaxWritePassword + 1);
    bool fits = converted && WideLength(wide) <= kMaxWritePassword;
    SecureWipe(wide, sizeof(wide));
    if (!converted && password.size() <= kMaxWritePassword) {
        error = "the password is not valid text in this system's character set";
        return false;
    }
    if (!fits) {
        error = "the password is too long: at most 126 characters";
        return false;
    }
    return true;
}

}  // namespace

bool ResolvePassword(KezOptions& options, std::string& error) {
    if (options.password.empty()) {
        const char* fromEnvironment = getenv(kPasswordVariable);
        if (fromEnvironment != nullptr) options.password = fromEnvironment;
    }
    if (options.command == "a" && options.encrypt) {
        if (options.password.empty()) {
            std::string again;
            if (!AskTerminal("Password: ", options.password) || options.password.empty()) {
                error = std::string("no password to encrypt with: give it as -pPASSWORD (-hpPASSWORD), in ") +
                        kPasswordVariable + " or on a terminal";
                return false;
            }
            bool same = AskTerminal("Again: ", again) && again == options.password;
            Wipe(again);
            if (!same) {
                Wipe(options.password);
                error = "the passwords typed differ";
                return false;
            }
        }
        if (!UsableForWriting(options.password, error)) return false;
    }
    // The run's password: encrypted headers and entries use it without asking.
    snprintf(g_session.password, sizeof(g_session.password), "%s", options.password.c_str());
    return true;
}

void ForgetKezPassword(KezOptions& options) {
    Wipe(options.password);
    ForgetPassword();
}

bool ConfirmHeaderPassword(const std::string& archive) {
    if (g_session.password[0] != 0 || !StdinIsTerminal()) return true;  // the run reports what goes wrong
    const int kTries = 3;
    for (int attempt = 0; attempt < kTries; attempt++) {
        ArchiveReader reader;
        if (!reader.Open(archive.c_str(), nullptr, false, false)) return true;
        int32_t errors = g_session.errorCount;
        // Reading the blocks after the main header asks for the password; a wrong
        // one fails the first header's checksum.
        bool opened = reader.CheckArchive(true);
        if (!reader.headersEncrypted) return true;
        if (opened && reader.IsOpen() && !reader.brokenHeader) return true;
        SecureWipe(g_session.password, sizeof(g_session.password));
        ClearKeyCache();
        if (attempt + 1 < kTries) {
            ResetExitCode();
            g_session.errorCount = errors;
        }
    }
    fprintf(stderr, "kez: wrong password %d times for %s\n", kTries, archive.c_str());
    RecordExitCode(kExitDamaged);
    return false;
}
