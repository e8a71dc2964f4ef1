/*
 * Runs whole scripts through RunScript with the recording actions and the test UI. It checks which
 * actions happen in which phase and how settings in g_session change. The same text is run once
 * per phase, so each command has to act only in its own phase while settings persist across the
 * runs. Text and License blocks build heap text in g_session, which the fixture frees after every
 * test. The last test checks ReadTextBlock on its own.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/sfx_session.h"
#include "script/run_script.h"
#include "script/text_block.h"
#include "support/test_ui.h"
#include "unit/script/recorded_actions.h"

namespace {

class RunScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        ResetTestState();
        g_actions.clear();
    }
    // The texts are released with free and set to null, so TextAndBlocks can call TearDown between
    // rows without freeing twice.
    void TearDown() override {
        free(g_session.pendingText);
        free(g_session.licenseText);
        g_session.pendingText = g_session.licenseText = nullptr;
    }
    // A null text is shown as "<null>" so that a missing text can be told apart from an empty one.
    std::string Pending() const { return g_session.pendingText ? g_session.pendingText : "<null>"; }
    std::string License() const { return g_session.licenseText ? g_session.licenseText : "<null>"; }
};

// The recording actions ignore the window, so any non-null value serves.
void* const kWindow = (void*)0x1234;

// Every command in one script: each acts in its own phase only, in script order.
TEST_F(RunScriptTest, EachCommandActsInItsPhase) {
    const char* script =
        "; installer\r\n"
        "Path=C:\\Apps\r\n"
        "SavePath\r\n"
        "Title=My App\r\n"
        "Text=Hello\r\n"
        "License=Terms\r\n"
        "{\r\n"
        "Be nice.\r\n"
        "}\r\n"
        "TempMode=Continue?@Setup\r\n"
        "Presetup=prep.exe /q\r\n"
        "Delete=*.tmp\r\n"
        "Shortcut=P, app.exe, My Tools, Tool description, Tool, app.ico\r\n"
        "Setup=setup.exe\r\n"
        "Delete=old\r\n"
        "ExtSign=whatever\r\n"
        "Uninstall=My App, \"Me, Inc\", 1.0\r\n"
        "Uninstall=\r\n";
    struct PhaseCase {
        ScriptPhase phase;
        std::vector<std::string> actions;
    };
    // "Continue?@Setup" has no comma, so TempMode's first field is the whole value and its second
    // is empty. Shortcut fields lose the spaces after commas, and the quoted "Me, Inc" stays one
    // field. The empty Uninstall line, ExtSign, SavePath, Title, Text and License record no
    // action.
    const PhaseCase cases[] = {
        {PhaseOptions, {}},
        {PhaseStartDialog, {"Path:C:\\Apps"}},
        {PhaseLicense, {}},
        {PhaseTempFolder, {"TempMode:Continue?@Setup|Continue?@Setup|"}},
        {PhasePresetup, {"Presetup:prep.exe /q"}},
        {PhaseDelete, {"Delete:*.tmp", "Delete:old"}},
        {PhaseShortcuts, {"Shortcut:P|app.exe|My Tools|Tool description|Tool|app.ico"}},
        {PhaseSetup, {"Setup:setup.exe"}},
        {PhaseUninstall, {"Uninstall:My App|Me, Inc|1.0"}},
    };
    for (const PhaseCase& c : cases) {
        g_actions.clear();
        RunScript(kWindow, script, c.phase);
        EXPECT_EQ(g_actions, c.actions) << "phase " << c.phase;
    }
    // Title and the License value each set a caption through the test UI, while Text and the
    // License block fill the pending and license texts.
    EXPECT_TRUE(g_session.tempMode);
    EXPECT_TRUE(g_session.savePath);
    EXPECT_TRUE(g_session.uninstall);
    EXPECT_EQ(g_session.silentLevel, 2);  // TempMode starts Install by itself
    EXPECT_EQ(g_testUi.captions, (std::vector<std::string>{"My App", "Terms"}));
    EXPECT_EQ(Pending(), "Hello");
    EXPECT_EQ(License(), "Be nice.\r\n");
}

TEST_F(RunScriptTest, NamesMatchWholeAndWithoutCase) {
    // Only a name equal to "Path", ignoring case, acts. "Path " and " Path" keep their spaces and
    // do not match, and a bare Path with no value does nothing.
    RunScript(kWindow, "path=C:\\A\nPATH=C:\\B\nPath = C:\\C\nPathX=C:\\D\n Path=C:\\E\nPath\n", PhaseStartDialog);
    EXPECT_EQ(g_actions, (std::vector<std::string>{"Path:C:\\A", "Path:C:\\B"}));
}

TEST_F(RunScriptTest, NullScriptDoesNothing) {
    RunScript(kWindow, nullptr, PhaseStartDialog);
    EXPECT_TRUE(g_actions.empty());
    EXPECT_EQ(g_session.silentLevel, 0);
}

struct LevelCase {
    const char* script;
    int32_t startLevel;
    int32_t level;
};

TEST_F(RunScriptTest, SilentLevels) {
    // With no value or a non-numeric value the level is 2. A leading number is read, so "7x" gives
    // 7. Once the level is 1, whether from the script or the command line, later lines do not
    // change it.
    const LevelCase cases[] = {
        {"Silent", 0, 2},
        {"Silent=", 0, 2},
        {"Silent=yes", 0, 2},
        {"Silent=0", 2, 0},
        {"Silent=7x", 0, 7},
        {"Silent=1\nSilent=0", 0, 1},     // level 1 is final
        {"Silent=0", 1, 1},               // the command-line switch
        {"Silent=3\nSilent=2", 0, 2},     // the last one decides
        {"Text\n{\nSilent=1\n}", 0, 1},   // a command line inside a block still acts
        {"ExtSign=1", 0, 0},
    };
    for (const LevelCase& c : cases) {
        ResetTestState();
        g_session.silentLevel = c.startLevel;
        RunScript(kWindow, c.script, PhaseDelete);
        EXPECT_EQ(g_session.silentLevel, c.level) << c.script;
    }
}

TEST_F(RunScriptTest, TempModeWithSilentZeroEndsInteractive) {
    // Silent=0 beats the level 2 that TempMode sets, whichever line comes first.
    for (const char* script : {"TempMode\nSilent=0", "Silent=0\nTempMode"}) {
        ResetTestState();
        RunScript(kWindow, script, PhaseOptions);
        RunScript(kWindow, script, PhaseStartDialog);
        EXPECT_EQ(g_session.silentLevel, 0) << script;
        EXPECT_TRUE(g_session.tempMode) << script;
    }
}

struct OverwriteCase {
    const char* script;
    bool startAll, startSkip;
    bool all, skip;
};

TEST_F(RunScriptTest, OverwriteAnswers) {
    // A bare Overwrite or 1 sets overwrite-all, 2 sets skip-all, and 0 clears both; each answer
    // clears the other flag. Any other number leaves both flags as they were.
    const OverwriteCase cases[] = {
        {"Overwrite", false, true, true, false},
        {"Overwrite=1", false, false, true, false},
        {"Overwrite=0", true, false, false, false},
        {"Overwrite=2", true, false, false, true},
        {"Overwrite=3", true, false, true, false},   // unknown: no change
        {"Overwrite=3", false, true, false, true},
    };
    for (const OverwriteCase& c : cases) {
        ResetTestState();
        g_session.overwriteAll = c.startAll;
        g_session.skipAll = c.startSkip;
        RunScript(kWindow, c.script, PhaseSetup);
        EXPECT_EQ(g_session.overwriteAll, c.all) << c.script;
        EXPECT_EQ(g_session.skipAll, c.skip) << c.script;
    }
}

struct TextCase {
    const char* script;
    const char* pending;
};

TEST_F(RunScriptTest, TextAndBlocks) {
    // Each Text adds to the pending text, joined to the one before by "<br>", even when its value
    // is empty. Block lines end in CRLF and lose trailing spaces. A line starting with '}' ends
    // the block and the rest of that line is dropped; the end of the script ends it too.
    const TextCase cases[] = {
        {"Text=A\nText=B", "A<br>B"},
        {"Text=\nText=B", "<br>B"},                                  // an empty text still counts
        {"Text\n{\nline one  \n\nline two\n}\nText=C", "line one\r\n\r\nline two\r\n<br>C"},
        {"Text\n\n{\nx\n}", "\r\n{\r\nx\r\n"},                         // '{' after text is text
        {"Text\n{\n{\nx\n} rest ignored\ny", "x\r\n"},
        {"Text\r\n{\r\nno end", "no end\r\n"},                       // the end of the script ends it
        {"Text", ""},
        {"Title=x", "<null>"},
    };
    for (const TextCase& c : cases) {
        TearDown();
        ResetTestState();
        RunScript(kWindow, c.script, PhaseStartDialog);
        EXPECT_EQ(Pending(), c.pending) << c.script;
    }
}

TEST_F(RunScriptTest, BlocksAreNotExpanded) {
#ifdef _WIN32
    SetEnvironmentVariableA("KEZ_SCRIPT_TEST_WORD", "expanded");
#else
    setenv("KEZ_SCRIPT_TEST_WORD", "expanded", 1);
#endif
    RunScript(kWindow, "Text=%KEZ_SCRIPT_TEST_WORD%\nText\n{\n%KEZ_SCRIPT_TEST_WORD%\n}", PhaseStartDialog);
    // Single-line values are expanded from the environment, but block lines stay as written.
    EXPECT_EQ(Pending(), "expanded<br>%KEZ_SCRIPT_TEST_WORD%\r\n");
}

TEST_F(RunScriptTest, LicenseCaptionAndText) {
    RunScript(kWindow, "License\n{\nfirst\n}\nLicense=\n{\nsecond\n}", PhaseLicense);
    // Neither a bare License nor "License=" sets a caption, and each later block replaces the
    // license text.
    EXPECT_TRUE(g_testUi.captions.empty());  // without a value the dialog keeps its own
    EXPECT_EQ(License(), "second\r\n");        // the last one wins
    // A second '=' is part of the value, so the caption is "Agreement=v2".
    RunScript(kWindow, "License=Agreement=v2\n{\nthird\n}", PhaseLicense);
    EXPECT_EQ(g_testUi.captions, (std::vector<std::string>{"Agreement=v2"}));
    EXPECT_EQ(License(), "third\r\n");
}

// Many large blocks: the notes stop growing at 4 MiB, ending with a whole block.
TEST_F(RunScriptTest, NotesStopAtTheLimit) {
    // Each block holds 15 lines of 4002 bytes, 60,030 in all. Seventy blocks with 69 "<br>" would
    // need 4,202,376 bytes, more than 4,194,304. So 69 blocks and 68 separators remain: 4,142,342
    // bytes.
    std::string block = "Text\n{\n";
    for (int i = 0; i < 15; i++) block += std::string(4000, 'n') + "\n";
    block += "}\n";
    std::string script;
    for (int i = 0; i < 80; i++) script += block;  // 80 * 60,030 bytes of text
    RunScript(kWindow, script.c_str(), PhaseStartDialog);
    std::string notes = Pending();
    EXPECT_LT(notes.size(), 4194304u);
    EXPECT_EQ(notes.size(), 69u * 60030 + 68 * 4);
    EXPECT_EQ(notes.substr(notes.size() - 6), "nnnn\r\n");
}

// Each 99-character line plus CRLF takes 101 bytes. The block must stop at a line end, not
// mid-line, and the caller frees the heap string it gets back.
TEST(ReadTextBlock, LongBlocksEndWithTheLastWholeLine) {
    std::string line(99, 'b');
    std::string script;
    for (int i = 0; i < 800; i++) script += line + "\r\n";  // 80,800 bytes
    char* block = ReadTextBlock(script.c_str());
    size_t length = strlen(block);
    EXPECT_LT(length, (size_t)kTextBlockSize);
    EXPECT_EQ(length % 101, 0u);
    EXPECT_EQ(length / 101, 648u);  // 648 * 101 = 65448; one more would pass 65535
    EXPECT_EQ(std::string(block + length - 2), "\r\n");
    free(block);
}

}  // namespace
