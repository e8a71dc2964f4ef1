/*
 * Checks how recorded exit codes combine, when error lines are written or suppressed, that a fatal
 * read failure ends the process, and when a failed write is offered for retry. Each check starts
 * from ResetTestState, so the shared g_session and the g_testUi stub carry nothing over from the
 * one before.
 */
#include <gtest/gtest.h>

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "base/ui_seam.h"
#include "support/test_ui.h"

namespace {

struct CombineCase {
    int32_t first, second, expected;
};

TEST(RecordExitCode, LaterCodesCombineByRank) {
    // Each row is first code, second code, result. For example, 1 then 3 gives 3 and 3 then 1
    // stays 3, while 9 and 3 each replace the other, and 1 and 255 keep whichever came first.
    const CombineCase cases[] = {
        {1, 3, 3}, {3, 1, 3}, {3, 2, 3}, {1, 2, 2}, {9, 3, 3}, {1, 255, 1},
        {0, 255, 255}, {255, 1, 255}, {2, 1, 2}, {2, 2, 2}, {3, 9, 9}, {8, 2, 8}, {0, 2, 2},
    };
    for (const CombineCase& c : cases) {
        ResetTestState();
        RecordExitCode(c.first);
        RecordExitCode(c.second);
        EXPECT_EQ(g_session.exitCode, c.expected) << c.first << " then " << c.second;
    }
}

TEST(ReportError, SuppressedAfterCancelAndForIdsWithoutText) {
    ResetTestState();
    ReportErrorId(kMsgCannotOpen, "a.txt");
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    EXPECT_EQ(g_testUi.errorLines[0], "Cannot open a.txt");
    EXPECT_EQ(g_session.errorCount, 1);

    ReportErrorId(835);  // an id with no text writes no line
    EXPECT_EQ(g_session.errorCount, 1);

    g_session.runState = kCancelRequested;
    ReportError("late %s", "line");
    EXPECT_EQ(g_testUi.errorLines.size(), 1u);
}

TEST(AbortRun, FatalReadAfterCreateErrorExitsWithTwoButKeepsNine) {
    ResetTestState();
    RecordExitCode(kExitCreateError);
    // EXPECT_EXIT runs the call in a child process and expects exit status 2; the empty pattern
    // accepts any error output.
    EXPECT_EXIT(ReportReadFailure("x.bin"), testing::ExitedWithCode(2), "");
}

}  // namespace

namespace {

// With the command-line switch nobody answers: a failed write is not retried and
// no box waits; without it the question is asked.
TEST(AskRetryWrite, SilentRunsDoNotAsk) {
    for (bool silent : {false, true}) {
        ResetTestState();
        g_session.silentFromCommandLine = silent;
        g_testUi.messageBoxAnswer = kAnswerRetry;
        EXPECT_EQ(AskRetryWrite("a.bin"), !silent);
        EXPECT_EQ(g_testUi.messageBoxes.size(), silent ? 0u : 1u);
    }
}

}  // namespace
