// The answers to "replace the existing file?": what each one answers, remembers
// and does to the run and to the existing file.
#include <stdio.h>

#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/sfx_session.h"
#include "platform/file_system.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"
#include "ui/replace_answer.h"

namespace {

// Scripted answers that Next and NextName consume in order for each case.
std::vector<ReplaceChoice> g_choices;
std::vector<std::string> g_names;  // "" cancels the rename
int g_asked;

// Counts each question. When no scripted choice remains, it returns kReplaceNotShown, which is how
// the "dialog not shown" case happens.
ReplaceChoice Next(const char*, uint64_t, uint32_t) {
    g_asked++;
    if (g_choices.empty()) return kReplaceNotShown;
    ReplaceChoice c = g_choices.front();
    g_choices.erase(g_choices.begin());
    return c;
}

// Consumes one scripted name. An empty one, or none left, returns false as a cancelled rename.
// Otherwise it writes into the 1024-byte name buffer the test passes.
bool NextName(char* buffer) {
    std::string name = g_names.empty() ? "" : g_names.front();
    if (!g_names.empty()) g_names.erase(g_names.begin());
    if (name.empty()) return false;
    snprintf(buffer, 1024, "%s", name.c_str());
    return true;
}

// Holds the session flags before the call, the scripted answers, and the expected answer, question
// count, flags, read-only state and name after it.
struct AnswerCase {
    const char* what;
    bool overwriteAll, skipAll;  // before
    std::vector<ReplaceChoice> choices;
    std::vector<std::string> names;
    char answer;  // 0: none written
    int asked;
    bool overwriteAllAfter, skipAllAfter, cancelled;
    bool readOnlyAfter;
    const char* nameAfter;  // null: unchanged
    bool silent = false;    // started with the silent switch
};

// Lets gtest print a case by its what text.
void PrintTo(const AnswerCase& c, std::ostream* os) { *os << c.what; }

class ReplaceAnswer : public testing::TestWithParam<AnswerCase> {};

TEST_P(ReplaceAnswer, AnswersRemembersAndClears) {
    const AnswerCase& c = GetParam();
    ResetTestState();
    TempFolder folder;
    std::string existing = folder / "old.txt";
    std::ofstream(existing) << "old";
    // Making the file read-only shows which answers clear the attribute: those that replace the
    // file ('Y') end with it cleared, while the others keep it.
    ASSERT_TRUE(SetAttributesByName(existing.c_str(), nullptr, kAttrReadOnly));
    g_session.overwriteAll = c.overwriteAll;
    g_session.skipAll = c.skipAll;
    g_session.silentFromCommandLine = c.silent;
    g_choices = c.choices;
    g_names = c.names;
    g_asked = 0;

    char name[1024];
    snprintf(name, sizeof(name), "%s", existing.c_str());
    char answer = 0;
    AnswerReplace(&answer, name, 3, 0x5A8C4C21, Next, NextName);

    EXPECT_EQ(answer, c.answer);
    EXPECT_EQ(g_asked, c.asked);
    EXPECT_EQ(g_session.overwriteAll, c.overwriteAllAfter);
    EXPECT_EQ(g_session.skipAll, c.skipAllAfter);
    EXPECT_EQ(g_session.runState, c.cancelled ? kCancelRequested : kRunning);
    EXPECT_EQ((GetAttributes(existing.c_str(), nullptr) & kAttrReadOnly) != 0, c.readOnlyAfter);
    // A rename writes the new name into name, and every other case leaves it as it was.
    EXPECT_EQ(std::string(name), c.nameAfter != nullptr ? std::string(c.nameAfter) : existing);
}

// A cancelled rename asks again, and the next answer counts. The silent switch replaces without
// asking unless skipAll is already set. The names are built from the case index.
INSTANTIATE_TEST_SUITE_P(
    Choices, ReplaceAnswer,
    testing::Values(
        AnswerCase{"Yes", false, false, {kReplaceYes}, {}, 'Y', 1, false, false, false, false, nullptr},
        AnswerCase{"No", false, false, {kReplaceNo}, {}, 'N', 1, false, false, false, true, nullptr},
        AnswerCase{"Yes to All", false, false, {kReplaceYesToAll}, {}, 'Y', 1, true, false, false, false, nullptr},
        AnswerCase{"No to All", false, false, {kReplaceNoToAll}, {}, 'N', 1, false, true, false, true, nullptr},
        AnswerCase{"Rename", false, false, {kReplaceRename}, {"new.txt"}, 'R', 1, false, false, false, true,
                   "new.txt"},
        AnswerCase{"Rename cancelled asks again", false, false, {kReplaceRename, kReplaceNo}, {""}, 'N', 2, false,
                   false, false, true, nullptr},
        AnswerCase{"Cancel", false, false, {kReplaceCancel}, {}, 'C', 1, false, false, true, true, nullptr},
        AnswerCase{"dialog not shown", false, false, {}, {}, 0, 1, false, false, false, true, nullptr},
        AnswerCase{"all files replaced: no question", true, false, {}, {}, 'Y', 0, true, false, false, false,
                   nullptr},
        AnswerCase{"all files kept: no question", false, true, {}, {}, 'N', 0, false, true, false, true, nullptr},
        AnswerCase{"silent switch: replaced, no question", false, false, {}, {}, 'Y', 0, false, false, false, false,
                   nullptr, true},
        AnswerCase{"silent switch, all kept: kept", false, true, {}, {}, 'N', 0, false, true, false, true, nullptr,
                   true}),
    [](const testing::TestParamInfo<AnswerCase>& info) { return "case" + std::to_string(info.index); });

}  // namespace
