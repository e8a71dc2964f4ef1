#include <gtest/gtest.h>

#include <string>

#include "app/command_line.h"
#include "base/sfx_session.h"
#include "support/test_ui.h"

namespace {

struct CommandLineCase {
    const char* commandLine;
    const char* tail;
    bool silent;
};

const CommandLineCase kCases[] = {
    // Program name alone, or followed only by spaces: no tail.
    {"setup.exe", "", false},
    {"\"C:\\Program Files\\setup.exe\"", "", false},
    {"setup.exe   ", "", false},
    {"\"setup.exe\"   ", "", false},
    // The switch in its accepted forms.
    {"setup.exe -s", " -s", true},
    {"setup.exe -S", " -S", true},
    {"\"C:\\x\\setup.exe\" /S", " /S", true},
    {"setup.exe /s extra", " /s extra", true},
    {"setup.exe arg /s", " arg /s", true},
    {"setup.exe/s", "/s", true},  // the tail starts at the slash
    {"setup.exe x/s", " x/s", true},  // a slash counts anywhere
    // Not the switch.
    {"\"C:\\x\\setup.exe\" /sx", " /sx", false},
    {"setup.exe a-s", " a-s", false},  // a hyphen must start the tail or follow a space
    {"setup.exe \"/s\"", " \"/s\"", false},  // quoted
    {"setup.exe \"a b\" \"-s\"", " \"a b\" \"-s\"", false},
    {"setup.exe /t", " /t", false},
    {"setup.exe -", " -", false},
    // After a closed quote the switch counts again.
    {"setup.exe \"a b\" -s", " \"a b\" -s", true},
    // An unquoted path with a slash: the tail starts there.
    {"C:/tools/setup.exe -s", "/tools/setup.exe -s", true},
    {"C:/tools/setup.exe", "/tools/setup.exe", false},
    // A quoted program name without its closing quote: nothing is used.
    {"\"C:\\x\\setup.exe /s", "", false},
    // The first character after the closing quote may start the tail directly.
    {"\"setup.exe\"/s", "/s", true},
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {
protected:
    void SetUp() override { ResetTestState(); }
};

TEST_P(CommandLineTest, TailAndSilentSwitch) {
    const CommandLineCase& c = GetParam();
    ParseCommandLine(c.commandLine);
    EXPECT_STREQ(g_session.commandTail, c.tail);
    EXPECT_EQ(g_session.silentLevel, c.silent ? 1 : 0);
    EXPECT_EQ(g_session.silentFromCommandLine, c.silent);
}

INSTANTIATE_TEST_SUITE_P(Cases, CommandLineTest, ::testing::ValuesIn(kCases));

TEST(CommandLine, LongTailIsCutAt1023Characters) {
    ResetTestState();
    std::string line = "setup.exe " + std::string(3000, 'a') + " /s";
    ParseCommandLine(line.c_str());
    std::string tail = g_session.commandTail;
    EXPECT_EQ(tail.size(), 1023u);
    EXPECT_EQ(tail, " " + std::string(1022, 'a'));
    // The switch lay beyond the cut, so it is not seen.
    EXPECT_EQ(g_session.silentLevel, 0);
}

TEST(CommandLine, NullCommandLineLeavesEverythingEmpty) {
    ResetTestState();
    ParseCommandLine(nullptr);
    EXPECT_STREQ(g_session.commandTail, "");
    EXPECT_EQ(g_session.silentLevel, 0);
}

}  // namespace
