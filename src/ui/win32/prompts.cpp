// Questions the extraction asks its user. The dialogs behind them are not written
// yet: these answer without asking.
#include <windows.h>

#include "base/sfx_session.h"
#include "base/ui_seam.h"

void AskReplace(char* answer, char* nameBuffer, uint32_t archivedSize, uint32_t dosDateTime) {
    (void)archivedSize;
    (void)dosDateTime;
    if (g_session.overwriteAll) {
        *answer = 'Y';
        SetFileAttributesA(nameBuffer, 0);  // a read-only file can then be replaced
    } else {
        *answer = 'N';
    }
}
