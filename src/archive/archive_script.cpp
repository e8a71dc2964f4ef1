#include "archive/archive_script.h"

#include <stdlib.h>
#include <string.h>

#include "archive/archive_comment.h"
#include "archive/archive_reader.h"
#include "archive/byte_buffer.h"
#include "base/error_report.h"
#include "crypt/crc32.h"

void LoadArchiveScript(const char* modulePath, char** text, int32_t* length) {
    BuildCrcTable();
    ResetExitCode();
    ArchiveReader reader;
    // A failure to open has been reported; there is no script then.
    if (!reader.OpenArchive(modulePath, nullptr)) return;
    ByteBuffer comment;
    if (!ReadArchiveComment(reader, comment)) return;
    size_t n = comment.Length();
    char* copy = (char*)malloc(n + 1);
    if (copy == nullptr) {
        *length = 0;
        return;
    }
    memcpy(copy, comment.Data(), n);
    copy[n] = 0;
    *length = (int32_t)n;
    *text = copy;
}
