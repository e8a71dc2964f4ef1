// What the password prompt's answer does to the run: OK, an empty OK, Cancel, and
// a prompt that could not be opened.
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "base/sfx_session.h"
#include "support/test_ui.h"
#include "ui/password_prompt.h"

namespace {

// Each case seeds g_session.password as if typed. Only OK with a non-empty field returns true and
// writes the text to out, at most 127 characters plus the terminator; otherwise out is left empty.
TEST(PasswordPrompt, Answers) {
    struct Case {
        const char* what;
        int dialogResult;
        std::string typed;
        bool result;
        std::string out;
        int32_t runState;
    } cases[] = {
        {"OK", 1, "secret", true, "secret", kRunning},
        {"OK with 200 characters keeps 127", 1, std::string(200, 'p'), true, std::string(127, 'p'), kRunning},
        {"OK with an empty field asks again later", 1, "", false, "", kRunning},
        {"Cancel", 0, "", false, "", kCancelRequested},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ResetTestState();
        strncpy(g_session.password, c.typed.c_str(), sizeof(g_session.password) - 1);
        char out[128];
        // The 'x' fill shows any byte FinishPasswordPrompt leaves unwritten.
        memset(out, 'x', sizeof(out));
        EXPECT_EQ(FinishPasswordPrompt(c.dialogResult, out, "setup.exe"), c.result);
        EXPECT_EQ(std::string(out), c.out);
        EXPECT_EQ(g_session.runState, c.runState);
        EXPECT_TRUE(g_testUi.errorLines.empty());
    }
}

TEST(PasswordPrompt, DialogThatCannotOpenIsAnErrorNotCancel) {
    ResetTestState();
    char out[128];
    // A result of -1 ends the process with code 2 and an error line naming the module, rather than
    // setting kCancelRequested.
    EXPECT_EXIT(FinishPasswordPrompt(-1, out, "setup.exe"), ::testing::ExitedWithCode(2),
                "pane: The password prompt for setup.exe could not be opened");
}

}  // namespace
