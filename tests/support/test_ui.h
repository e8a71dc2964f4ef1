// A user-interface front for unit tests: records pane lines and answers prompts
// from settings that a test fills in.
#pragma once
#include <string>
#include <vector>

struct TestUi {
    std::vector<std::string> infoLines;
    std::vector<std::string> errorLines;
    std::vector<std::string> notices;  // names given to ShowEntryNotice
    char replaceAnswer = 'Y';          // 0: write nothing (prompt failed)
    std::string renameTo;              // used with replaceAnswer 'R'
    // With replaceByChoices, AskReplace answers as the stub does, taking the
    // replace dialog's choices (1 to 6) from replaceChoices in order (none left:
    // the dialog is not shown) and the names typed for Rename from newNames (""
    // cancels the rename); replaceAsked records the name of each question shown.
    bool replaceByChoices = false;
    std::vector<int> replaceChoices;
    std::vector<std::string> newNames;
    std::vector<std::string> replaceAsked;
    std::string password;              // empty: the password prompt is cancelled
    bool cancelStopsRun = false;       // a cancelled password prompt sets runState, as the dialog does
    int passwordAsked = 0;
    int nextVolumeAnswer = 0;          // given once; later prompts are cancelled
    int nextVolumeAsked = 0;
    std::string nextVolumeName;
    int messageBoxAnswer = 2;  // Cancel
    std::vector<std::string> messageBoxes;
    int fatalFinished = 0;
    void (*onFatal)() = nullptr;        // called after a fatal error, before the process ends
    std::vector<std::string> captions;  // texts given to SetWindowCaption
    unsigned long long lastProgressDone = 0, lastProgressTotal = 0;
};

extern TestUi g_testUi;
// Resets the recorder and the run state (session, exit code).
void ResetTestState();
