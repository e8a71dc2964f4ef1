// The run's log file: what each line holds, that a second run adds to the first,
// and that nothing happens without a log.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/file_contents.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"
#include "ui/run_log.h"

namespace {

#ifdef _WIN32
const char kAccented[] = "caf\xE9";  // the ANSI code page of the tests (1252)
#else
const char kAccented[] = "caf\xC3\xA9";  // UTF-8 is the posix "ANSI"
#endif

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    EXPECT_EQ(start, text.size()) << "the last line has no CR LF";
    return lines;
}

TEST(RunLog, TimedUtf8LinesAndTheExitCode) {
    ResetTestState();
    TempFolder folder;
    std::string log = folder / "run.log";
    LogPaneLine(false, "before the log: not written");
    ASSERT_TRUE(OpenRunLog(log.c_str(), "C:\\setup.exe"));
    LogPaneLine(false, (std::string("Extracting ") + kAccented + ".txt").c_str());
    LogPaneLine(true, "CRC failed in a.txt\r\nsecond line");
    CloseRunLog(3);
    LogPaneLine(false, "after the log: not written");
    // A second run adds to the file.
    ASSERT_TRUE(OpenRunLog(log.c_str(), "C:\\setup.exe"));
    CloseRunLog(0);

    std::vector<std::string> lines = Lines(ReadWholeFile(log));
    const std::vector<std::string> rest = {
        "start C:\\setup.exe",
        "Extracting caf\xC3\xA9.txt",
        "error: CRC failed in a.txt  second line",
        "exit code 3",
        "start C:\\setup.exe",
        "exit code 0",
    };
    ASSERT_EQ(lines.size(), rest.size());
    const std::regex time("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ");
    for (size_t i = 0; i < lines.size(); i++) {
        EXPECT_TRUE(std::regex_search(lines[i], time)) << lines[i];
        EXPECT_EQ(lines[i].substr(20), rest[i]);
    }
}

TEST(RunLog, UnwritableLogIsRefused) {
    ResetTestState();
    TempFolder folder;
    std::string log = folder / "missing";
    log += kSep;
    log += "run.log";
    EXPECT_FALSE(OpenRunLog(log.c_str(), "setup.exe"));
    LogPaneLine(false, "nothing");
    CloseRunLog(0);
    EXPECT_FALSE(FileExists(log));
}

}  // namespace
