#include "archive/archive_script.h"

#include <stdlib.h>
#include <string.h>

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "base/sfx_session.h"
#include "crypt/crc32.h"
#include "crypt/password_key.h"
#include "crypt/secure_wipe.h"

bool LoadArchiveScript(const char* modulePath, const WideChar* modulePathW, char** text, int32_t* length) {
    BuildCrcTable();
    ResetExitCode();
    int32_t errors = g_session.errorCount;
    for (int attempt = 1;; attempt++) {
        ArchiveReader reader;
        // A failure to open has been reported; there is no script then.
        if (!reader.OpenArchive(modulePath, modulePathW)) return false;
        g_session.archiveOffset = reader.sfxOffset;
        if (reader.headersEncrypted && reader.brokenHeader) {
            // The wrong password (or damage): forget it and ask again. The report
            // of the failed try goes to the log; the pane starts afresh.
            if (attempt == kPasswordTries || g_session.silentFromCommandLine) return false;
            SecureWipe(g_session.password, sizeof(g_session.password));
            ClearKeyCache();
            ResetExitCode();
            g_session.errorCount = errors;
            g_session.paneInUse = false;
            continue;
        }
        ByteBuffer comment;
        if (!ReadArchiveComment(reader, comment)) return true;
        size_t n = comment.Length();
        char* copy = (char*)malloc(n + 1);
        if (copy == nullptr) {
            *length = 0;
            return true;
        }
        memcpy(copy, comment.Data(), n);
        copy[n] = 0;
        *length = (int32_t)n;
        *text = copy;
        return true;
    }
}
