#include "app/archive_script.h"

#include "app/error_report.h"
#include "crypt/crc32.h"

void LoadArchiveScript(const char* modulePath, char** text, int32_t* length) {
    BuildCrcTable();
    ResetExitCode();
    // The archive reader does not exist yet: no comment, so no script.
    (void)modulePath;
    (void)text;
    (void)length;
}
