/*
 * Checks how a launch command is split into a file and its parameters, how a tail is appended to a
 * command, and how long the run pauses after a launch. SplitLaunchCommand works in place on the
 * caller's buffer, so each case also checks what the buffer holds afterwards. AppendCommandTail
 * must either fit the whole tail or leave the command unchanged. PauseAfterLaunch and
 * WaitsForProgram are checked on the same rows because both depend on the presetup and temp-mode
 * flags.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#include "script/launch_command.h"

namespace {

struct SplitCase {
    const char* command;
    const char* file;
    const char* parameters;
    const char* bufferAfter;  // the whole buffer as the second attempt uses it
};

TEST(SplitLaunchCommand, FileAndParameters) {
    // A quoted file ends at its closing quote, which is cut from the buffer. Whatever follows the
    // quote, a leading space included, is the parameters, as "\"a b.exe\"x" gives "x". Without a
    // closing quote the whole rest is the file. An unquoted file ends at the first space or slash,
    // and the spaces before the parameters are dropped.
    const SplitCase cases[] = {
        {"setup.exe", "setup.exe", "", "setup.exe"},
        {"setup.exe /s -x", "setup.exe", "/s -x", "setup.exe"},
        {"\"C:\\My Apps\\setup.exe\" /s", "C:\\My Apps\\setup.exe", " /s", "\"C:\\My Apps\\setup.exe"},
        {"\"C:\\My Apps\\setup.exe\"", "C:\\My Apps\\setup.exe", "", "\"C:\\My Apps\\setup.exe"},
        {"\"a b.exe\"x", "a b.exe", "x", "\"a b.exe"},
        {"\"no closing quote.exe /s", "no closing quote.exe /s", "", "\"no closing quote.exe /s"},
        // A slash straight after the name starts the parameters and ends the file.
        {"setup.exe/s", "setup.exe", "/s", "setup.exe"},
        {"run /a/b", "run", "/a/b", "run"},
        {"", "", "", ""},
    };
    for (const SplitCase& c : cases) {
        char command[kCommandSize];
        strcpy(command, c.command);
        // One split is shared by all rows, so these checks rely on each call setting both fields
        // afresh.
        static LaunchSplit split;
        SplitLaunchCommand(command, &split);
        EXPECT_STREQ(split.file, c.file) << c.command;
        EXPECT_STREQ(split.parameters, c.parameters) << c.command;
        EXPECT_STREQ(command, c.bufferAfter) << c.command;
    }
}

// The name is kCommandSize - 3 characters, and two more reach kCommandSize - 1, the most the
// buffer holds; the split must lose nothing at that length.
TEST(SplitLaunchCommand, CommandOfTheLongestLength) {
    const std::string name(kCommandSize - 3, 'a');
    const struct {
        std::string command, file, parameters;
    } cases[] = {
        {name + "bb", name + "bb", ""},
        {name + "/s", name, "/s"},  // the file is cut before the slash in place
        {"\"" + name + "\"", name, ""},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(c.command.size(), kCommandSize - 1);
        char command[kCommandSize];
        strcpy(command, c.command.c_str());
        static LaunchSplit split;
        SplitLaunchCommand(command, &split);
        EXPECT_EQ(split.file, c.file);
        EXPECT_EQ(split.parameters, c.parameters);
    }
}

// Exactly one space separates the command from the tail: a tail's own leading space takes its
// place, and an empty tail adds nothing.
TEST(AppendCommandTail, TailIsPassedOnWithOneSpace) {
    const char* cases[][3] = {
        {"setup.exe", "/s", "setup.exe /s"},
        {"setup.exe", " /s", "setup.exe /s"},
        {"setup.exe -a", "", "setup.exe -a"},
    };
    for (auto& c : cases) {
        char command[kCommandSize];
        strcpy(command, c[0]);
        EXPECT_TRUE(AppendCommandTail(command, c[1]));
        EXPECT_STREQ(command, c[2]);
    }
}

// base has kCommandSize - 4 characters. A space and "/s" bring it to kCommandSize - 1, while "/sx"
// would need one byte more, so that call fails, keeps base as it was and leaves the guard X
// untouched.
TEST(AppendCommandTail, TailThatDoesNotFitIsRefusedWhole) {
    char command[kCommandSize + 8];
    memset(command, 'X', sizeof(command));
    std::string base(kCommandSize - 4, 'a');
    strcpy(command, base.c_str());
    EXPECT_TRUE(AppendCommandTail(command, "/s"));  // exactly fills the buffer
    EXPECT_EQ(strlen(command), kCommandSize - 1);

    strcpy(command, base.c_str());
    EXPECT_FALSE(AppendCommandTail(command, "/sx"));
    EXPECT_EQ(std::string(command), base);
    EXPECT_EQ(command[kCommandSize], 'X');
}

// "SETUP.EXE" under a path gets no pause, so the extension test ignores case. Documents and
// unknown types get 1000, or 7000 in temp mode, or 200 as presetup. Across these rows
// WaitsForProgram is true exactly when presetup or temp mode is set, whatever the file.
TEST(PauseAfterLaunch, ProgramsNeedNoPauseDocumentsDo) {
    struct {
        const char* file;
        bool presetup, tempMode;
        uint32_t pause;
        bool waits;
    } cases[] = {
        {"setup.exe", false, false, 0, false}, {"C:\\a\\SETUP.EXE", true, false, 0, true},
        {"readme.txt", false, false, 1000, false}, {"readme.txt", false, true, 7000, true},
        {"readme.txt", true, false, 200, true},  {"install.inf", false, false, 1000, false},
        {"noextension", false, false, 1000, false},
    };
    for (auto& c : cases) {
        EXPECT_EQ(PauseAfterLaunch(c.file, c.presetup, c.tempMode), c.pause) << c.file;
        EXPECT_EQ(WaitsForProgram(c.presetup, c.tempMode), c.waits) << c.file;
    }
}

}  // namespace
