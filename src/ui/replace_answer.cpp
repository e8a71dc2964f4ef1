/*
 * Settles the replace question for one existing file. Remembered "all" answers and silent runs
 * answer without the dialog; otherwise askReplace decides. The choice is written to *answer as one
 * letter.
 */
#include "ui/replace_answer.h"

#include "base/sfx_session.h"
#include "platform/file_system.h"

void AnswerReplace(char* answer, char* nameBuffer, uint64_t archivedSize, uint32_t dosDateTime,
                   ReplaceQuestion askReplace, NewNameQuestion askNewName) {
    // Loops only when the rename is cancelled, so the replace question is shown again.
    for (;;) {
        ReplaceChoice choice;
        if (g_session.overwriteAll)
            choice = kReplaceYes;
        else if (g_session.skipAll)
            choice = kReplaceNo;
        else if (g_session.silentFromCommandLine)
            choice = kReplaceYes;  // nobody can answer: the installer's files win
        else
            choice = askReplace(nameBuffer, archivedSize, dosDateTime);
        switch (choice) {
        case kReplaceYesToAll:
            // Remembered, so later files take the overwriteAll branch above without asking.
            g_session.overwriteAll = true;
            // fall through
        case kReplaceYes:
            ClearAttributes(nameBuffer, nullptr);
            *answer = 'Y';
            return;
        case kReplaceNoToAll:
            g_session.skipAll = true;
            // fall through
        case kReplaceNo:
            *answer = 'N';
            return;
        case kReplaceRename:
            if (!askNewName(nameBuffer)) continue;
            *answer = 'R';
            return;
        case kReplaceCancel:
            g_session.runState = kCancelRequested;
            *answer = 'C';
            return;
        // kReplaceNotShown and unknown codes leave *answer as it was.
        default:
            return;
        }
    }
}
