#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

#include "app/command_line.h"
#include "base/sfx_session.h"
#include "platform/text_encoding.h"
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

// The installer's own switches: what each takes, and what is left for the
// programs the script starts.
struct SwitchCase {
    const char* commandLine;
    const char* tail;
    const char* destination;
    const char* password;
    const char* log;
    bool help;
    bool silent;
};

const SwitchCase kSwitchCases[] = {
    // /D= takes the rest of the line, spaces and all; the silent switch before it stays.
    {"setup.exe /s /D=C:\\Program Files\\My App", " /s", "C:\\Program Files\\My App", "", "", false, true},
    {"setup.exe /d=\"C:\\a b\"  ", "", "C:\\a b", "", "", false, false},
    {"setup.exe /D=C:\\x /s", "", "C:\\x /s", "", "", false, false},
    // /P= and /LOG= end at a space outside quotes; quotes are dropped.
    {"setup.exe /P=secret /s x", " /s x", "", "secret", "", false, true},
    {"setup.exe /p=\"two words\" /log=C:\\l.txt", "", "", "two words", "C:\\l.txt", false, false},
    {"setup.exe /LOG=\"C:\\my logs\\run.log\" /S", " /S", "", "", "C:\\my logs\\run.log", false, true},
    {"setup.exe/P=x /s", " /s", "", "x", "", false, true},
    // A password that looks like the silent switch is only a password.
    {"setup.exe /P=x/s", "", "", "x/s", "", false, false},
    // The whole switch in quotes, as PowerShell, Python and Wine pass a spaced argument.
    {"setup.exe /S \"/D=C:\\Program Files\\App\"", " /S", "C:\\Program Files\\App", "", "", false, true},
    {"setup.exe \"/P=two words\" \"/LOG=C:\\my logs\\l.txt\" x", " x", "", "two words", "C:\\my logs\\l.txt", false,
     false},
    {"setup.exe /?", "", "", "", "", true, false},
    {"setup.exe /s /? more", " /s more", "", "", "", true, true},
    // Not the installer's switches: passed on as they are.
    {"setup.exe /?x", " /?x", "", "", "", false, false},
    {"setup.exe -P=x -D=y", " -P=x -D=y", "", "", "", false, false},
    {"setup.exe arg/P=x", " arg/P=x", "", "", "", false, false},
    {"setup.exe /Dx=1 /PASS=2", " /Dx=1 /PASS=2", "", "", "", false, false},
};

class SwitchTest : public ::testing::TestWithParam<SwitchCase> {
protected:
    void SetUp() override { ResetTestState(); }
};

TEST_P(SwitchTest, TakesItsOwnAndPassesTheRestOn) {
    const SwitchCase& c = GetParam();
    ParseCommandLine(c.commandLine);
    EXPECT_STREQ(g_session.commandTail, c.tail);
    EXPECT_STREQ(g_session.destinationSwitch, c.destination);
    EXPECT_STREQ(g_session.password, c.password);
    EXPECT_STREQ(g_session.logName, c.log);
    EXPECT_EQ(g_session.helpSwitch, c.help);
    EXPECT_EQ(g_session.silentFromCommandLine, c.silent);

    // The wide line gives the same folder.
    std::vector<uint16_t> wide(c.commandLine, c.commandLine + strlen(c.commandLine) + 1);
    TakeDestinationSwitchW(wide.data());
    const WideChar* w = g_session.destinationSwitchW;
    EXPECT_EQ(std::string(w, w + WideLength(w)), c.destination);
}

INSTANTIATE_TEST_SUITE_P(Cases, SwitchTest, ::testing::ValuesIn(kSwitchCases));

// A folder named in any script arrives whole through the wide line.
TEST(CommandLine, WideDestinationKeepsEveryCharacter) {
    ResetTestState();
    const char16_t line[] = u"\"C:\\Программы 程序\\setup.exe\" /S /D=\"D:\\Установка 安装\" ";
    TakeDestinationSwitchW((const uint16_t*)line);
    const char16_t want[] = u"D:\\Установка 安装";
    EXPECT_EQ(std::u16string((const char16_t*)g_session.destinationSwitchW), std::u16string(want));
}

TEST(CommandLine, UninstallSwitches) {
    const struct {
        const char* commandLine;
        int mode;
        uint32_t wait;
        const char* destination;
        bool silent;
    } cases[] = {
        {"\"C:\\P\\uninstall.exe\" /uninstall", 1, 0, "", false},
        {"uninstall.exe /UNINSTALL /S", 1, 0, "", true},
        {"KezUn1.exe /uninstall=1234 /D=C:\\Program Files\\Acme", 2, 1234, "C:\\Program Files\\Acme", false},
        {"KezUn1.exe /uninstall=2,1234 /D=C:\\Acme\\Tools", 2, 1234, "C:\\Acme\\Tools", false},
        {"setup.exe /uninstallx", 0, 0, "", false},
        {"setup.exe -uninstall", 0, 0, "", false},
    };
    for (auto& c : cases) {
        ResetTestState();
        ParseCommandLine(c.commandLine);
        EXPECT_EQ(g_session.uninstallMode, c.mode) << c.commandLine;
        EXPECT_EQ(g_session.uninstallWait, c.wait) << c.commandLine;
        EXPECT_STREQ(g_session.destinationSwitch, c.destination) << c.commandLine;
        EXPECT_EQ(g_session.silentFromCommandLine, c.silent) << c.commandLine;
    }
}

TEST(CommandLine, PasswordLeavesNoTraceInTheTailOrTheLine) {
    ResetTestState();
    const char line[] = "setup.exe first /P=\"hush hush\" /s \"/P=hush\"";
    ParseCommandLine(line);
    EXPECT_STREQ(g_session.commandTail, " first /s");
    const char* tail = g_session.commandTail;
    for (size_t i = 0; i + 4 <= sizeof(g_session.commandTail); i++) EXPECT_NE(memcmp(tail + i, "hush", 4), 0) << i;

    char narrow[sizeof(line)];
    memcpy(narrow, line, sizeof(line));
    HidePasswordSwitch(narrow);
    EXPECT_STREQ(narrow, "setup.exe first /P=\"*********\" /s \"/P=****\"");
    uint16_t wide[sizeof(line)];
    for (size_t i = 0; i < sizeof(line); i++) wide[i] = (uint8_t)line[i];
    HidePasswordSwitch(wide);
    for (size_t i = 0; i < sizeof(line); i++) EXPECT_EQ(wide[i], (uint8_t)narrow[i]) << i;
}

}  // namespace
