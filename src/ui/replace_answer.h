// What the answers to "replace the existing file?" do, shared by the replace
// dialog and the terminal: answers remembered for all files are given without
// asking, the "All" answers are remembered, Cancel stops the run, and a file to
// be replaced loses its attributes (a read-only one could not be written). A run
// started with the silent switch replaces without asking unless all are kept.
#pragma once
#include <stdint.h>

// The replace dialog's result codes.
enum ReplaceChoice : int {
    kReplaceNotShown = 0,
    kReplaceYes = 1,
    kReplaceNo = 2,
    kReplaceYesToAll = 3,
    kReplaceRename = 4,
    kReplaceCancel = 5,
    kReplaceNoToAll = 6,
};

// Shows the question for the existing file `name`; kReplaceNotShown when it
// could not be shown.
typedef ReplaceChoice (*ReplaceQuestion)(const char* name, uint64_t archivedSize, uint32_t dosDateTime);
// Asks for the new name in nameBuffer (1024 bytes, holding the current name);
// false when the rename was cancelled.
typedef bool (*NewNameQuestion)(char* nameBuffer);

// The common body of AskReplace: writes 'Y', 'N', 'R' (new name in nameBuffer)
// or 'C' into *answer, or nothing when the question could not be shown. A
// cancelled rename asks the replace question again.
void AnswerReplace(char* answer, char* nameBuffer, uint64_t archivedSize, uint32_t dosDateTime,
                   ReplaceQuestion askReplace, NewNameQuestion askNewName);
