/*
 * Exercises DiskFile, a file wrapper with 64-bit positions, reporting variants of open and create,
 * a count of Close calls, and deletion of created files that were never closed, either by the
 * destructor or by the CloseAllFiles sweep on a fatal exit. PositionGuard is also tested. Each
 * test calls ResetTestState first, so g_testUi's recorded errors and message boxes and the session
 * exit code start fresh. Paths that end the process run inside EXPECT_EXIT, which checks the exit
 * status and, afterwards, which files are left on disk.
 */
#include <gtest/gtest.h>

#include <string.h>

#include <string>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "base/error_report.h"
#include "base/sfx_session.h"
#include "platform/disk_file.h"
#include "platform/file_system.h"
#include "platform/process.h"
#include "support/temp_folder.h"
#include "support/test_ui.h"

namespace {

// Offsets built from this pass 32 bits: 5 * kGiB + 3 is 5368709123, above 4294967296, so any
// position cut to 32 bits would show in Tell or FileSize.
const int64_t kGiB = 1024LL * 1024 * 1024;

// The cast to uint32_t limits content to below 4 GiB; callers pass at most 100 bytes. An ASSERT
// failure here returns only from this helper, not from the calling test.
void WriteFileWith(const std::string& name, const std::string& content) {
    DiskFile f;
    ASSERT_TRUE(f.Create(name.c_str(), nullptr));
    f.Write(content.data(), (uint32_t)content.size());
    ASSERT_TRUE(f.Close());
}

TEST(DiskFile, PositionsPastFourGigabytesInASparseFile) {
    ResetTestState();
    TempFolder dir;
    std::string name = dir / "big.bin";
    {
        DiskFile f;
        ASSERT_TRUE(f.Create(name.c_str(), nullptr));
        f.SeekOrFail(5 * kGiB + 3, kSeekBegin);
        f.Write("xyz", 3);
        // The write starts at 5 GiB + 3 and is 3 bytes long, so it ends at 5 GiB + 6.
        EXPECT_EQ(f.Tell(), 5 * kGiB + 6);
        EXPECT_EQ(f.FileSize(), 5 * kGiB + 6);
        ASSERT_TRUE(f.Seek(-3, kSeekEnd));
        EXPECT_EQ(f.Tell(), 5 * kGiB + 3);
        char back[4] = {0};
        EXPECT_EQ(f.Read(back, 3), 3);
        EXPECT_STREQ(back, "xyz");
        EXPECT_EQ(f.Read(back, 3), 0);  // end of file is 0, not -1
        // After the 3-byte read the position is 5 GiB + 6; minus 6 gives 5 GiB, three hole bytes
        // before 'x'.
        ASSERT_TRUE(f.Seek(-6, kSeekCurrent));
        EXPECT_EQ(f.Tell(), 5 * kGiB);
        EXPECT_EQ(f.ReadByte(), 0);
        EXPECT_EQ(f.ReadByte(), 0);
        EXPECT_EQ(f.ReadByte(), 0);
        EXPECT_EQ(f.ReadByte(), 'x');
        ASSERT_TRUE(f.Close());
    }
    {
        DiskFile f;
        ASSERT_TRUE(f.Open(name.c_str(), nullptr, true, false));
        EXPECT_EQ(f.FileSize(), 5 * kGiB + 6);
        // The file was just opened, so the position is 0, and the next check expects growing the
        // file not to move it.
        f.SetSize((uint64_t)(6 * kGiB + 1));
        EXPECT_EQ(f.Tell(), 0);
        EXPECT_EQ(f.FileSize(), 6 * kGiB + 1);
        f.SeekOrFail(4 * kGiB + 10, kSeekBegin);
        // Truncates at the current position, 4 GiB + 10, which drops the bytes written at 5 GiB +
        // 3.
        EXPECT_TRUE(f.CutAtPosition());
        EXPECT_EQ(f.FileSize(), 4 * kGiB + 10);
        ASSERT_TRUE(f.Close());
    }
    EXPECT_TRUE(g_testUi.errorLines.empty());
}

TEST(DiskFile, SeeksFromTheEndAndCurrentAsAbsolutePositions) {
    ResetTestState();
    TempFolder dir;
    std::string name = dir / "hundred.bin";
    WriteFileWith(name, std::string(100, 'a'));
    DiskFile f;
    ASSERT_TRUE(f.Open(name.c_str(), nullptr, false, false));
    ASSERT_TRUE(f.Seek(-10, kSeekEnd));
    EXPECT_EQ(f.Tell(), 90);
    ASSERT_TRUE(f.Seek(50, kSeekBegin));
    ASSERT_TRUE(f.Seek(-10, kSeekCurrent));
    EXPECT_EQ(f.Tell(), 40);
    EXPECT_EQ(f.FileSize(), 100);
    EXPECT_EQ(f.Tell(), 40);  // FileSize leaves the position alone
    // End 100 minus 200 would be -100; Seek must refuse it and leave the position at 40.
    EXPECT_FALSE(f.Seek(-200, kSeekEnd));
    EXPECT_EQ(f.Tell(), 40);
}

// With no file open, Seek still returns true and Close returns true each time. CloseCount counts
// every Close call, here 2.
TEST(DiskFile, ClosedObjectSeeksWritesNothingAndCountsCloses) {
    ResetTestState();
    DiskFile f;
    EXPECT_TRUE(f.Seek(123, kSeekBegin));
    f.Write("x", 0);  // no call, cannot fail
    EXPECT_TRUE(f.Close());
    EXPECT_TRUE(f.Close());
    EXPECT_EQ(f.CloseCount(), 2u);
    EXPECT_FALSE(f.IsOpen());
}

// A failed second Open must not drop the first handle: the name stays and Read still returns the 4
// bytes of "data".
TEST(DiskFile, FailedOpenLeavesHandleAndNamesAlone) {
    ResetTestState();
    TempFolder dir;
    std::string name = dir / "present.txt";
    WriteFileWith(name, "data");
    DiskFile f;
    ASSERT_TRUE(f.Open(name.c_str(), nullptr, false, false));
    std::string missing = dir / "missing.txt";
    EXPECT_FALSE(f.Open(missing.c_str(), nullptr, false, false));
    EXPECT_TRUE(f.IsOpen());
    EXPECT_EQ(std::string(f.Name()), name);
    char buffer[8] = {0};
    EXPECT_EQ(f.Read(buffer, 8), 4);
}

// OpenOrReport only logs "Cannot open <name>"; CreateOrReport also sets the session exit code to
// kExitCreateError.
TEST(DiskFile, ReportingOpenAndCreate) {
    ResetTestState();
    TempFolder dir;
    std::string missing = dir / "missing.txt";
    DiskFile f;
    EXPECT_FALSE(f.OpenOrReport(missing.c_str(), nullptr));
    ASSERT_EQ(g_testUi.errorLines.size(), 1u);
    EXPECT_EQ(g_testUi.errorLines[0], "Cannot open " + missing);
    EXPECT_EQ(g_session.exitCode, kExitSuccess);

    // The folder "no_folder" is never made, so creating a file inside it must fail.
    std::string impossible = dir / "no_folder" + kSep + "x.txt";
    EXPECT_FALSE(f.CreateOrReport(impossible.c_str(), nullptr));
    EXPECT_EQ(g_session.exitCode, kExitCreateError);
    ASSERT_EQ(g_testUi.errorLines.size(), 2u);
    EXPECT_EQ(g_testUi.errorLines[1], "Cannot create " + impossible);
}

// The destructor deletes a created file that was never closed, but keeps a file that was opened,
// even one opened for writing.
TEST(DiskFile, UnclosedCreatedFileIsDeletedOpenedFileIsKept) {
    ResetTestState();
    TempFolder dir;
    std::string created = dir / "created.bin";
    {
        DiskFile f;
        ASSERT_TRUE(f.Create(created.c_str(), nullptr));
        f.Write("abc", 3);
        EXPECT_TRUE(f.CreatedForWriting());
    }
    EXPECT_FALSE(FileExists(created));

    std::string kept = dir / "kept.bin";
    WriteFileWith(kept, "abc");
    {
        DiskFile f;
        ASSERT_TRUE(f.Open(kept.c_str(), nullptr, true, false));
        f.Write("z", 1);
    }
    EXPECT_TRUE(FileExists(kept));
}

TEST(DiskFile, WideNameAloneNamesTheFile) {
    ResetTestState();
    TempFolder dir;
    std::string folder = dir.path + kSep;
    WideChar wide[1024];
    ASSERT_TRUE(AnsiToWide(folder.c_str(), wide, 1024));
    const WideChar tail[] = {'w', 0xE9, '.', 't', 'x', 't', 0};  // "wé.txt"
    WideAppend(wide, tail);
    {
        DiskFile f;
        // Only the wide name is given; Name() then holds its narrow form, and the round trip
        // through AnsiToWide must keep its length.
        ASSERT_TRUE(f.Create(nullptr, wide));
        f.Write("1", 1);
        ASSERT_TRUE(f.Close());
        // The narrow name is the wide one in the ANSI code page.
        WideChar back[1024];
        ASSERT_TRUE(AnsiToWide(f.Name(), back, 1024));
        EXPECT_EQ(WideLength(back), WideLength(wide));
    }
    DiskFile again;
    ASSERT_TRUE(again.Open(nullptr, wide, false, false));
    EXPECT_EQ(again.FileSize(), 1);
}

// The installer's first try for every entry: a name already taken (a file, or a
// link that would be written through) must fail and leave what is there alone.
TEST(DiskFile, CreateNewTakesOnlyAFreeName) {
    ResetTestState();
    TempFolder dir;
    WriteFileWith(dir / "taken.txt", "old");
#ifndef _WIN32
    // The link points at a target that does not exist; CreateNew must refuse the name rather than
    // create the target through it.
    ASSERT_EQ(symlink((dir / "target.txt").c_str(), (dir / "link.txt").c_str()), 0);
#endif
    struct Case {
        const char* name;
        bool created;
    };
    const Case cases[] = {{"free.txt", true}, {"taken.txt", false},
#ifndef _WIN32
                          {"link.txt", false},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DiskFile f;
        EXPECT_EQ(f.CreateNew((dir / c.name).c_str(), nullptr), c.created);
        EXPECT_EQ(f.IsOpen(), c.created);
        if (c.created) {
            f.Write("new", 3);
            ASSERT_TRUE(f.Close());
        }
    }
    // The refused CreateNew on taken.txt must not have truncated it: the 3 bytes "old" remain.
    DiskFile check;
    ASSERT_TRUE(check.Open((dir / "taken.txt").c_str(), nullptr, false, false));
    char buffer[8] = {0};
    EXPECT_EQ(check.Read(buffer, 8), 3);
    EXPECT_STREQ(buffer, "old");
    EXPECT_FALSE(FileExists(dir / "target.txt"));  // nothing written through the link
}

// A second Open on the same object closes the first handle. After delete, CloseAllFiles must not
// reach the freed object, and deleting "first" by name must succeed.
TEST(CloseAllFiles, AnObjectOpenedTwiceLeavesNoStaleEntry) {
    ResetTestState();
    TempFolder dir;
    std::string first = dir / "first.bin", second = dir / "second.bin";
    WriteFileWith(first, "1");
    WriteFileWith(second, "2");
    DiskFile* f = new DiskFile;
    ASSERT_TRUE(f->Open(first.c_str(), nullptr, false, false));
    ASSERT_TRUE(f->Open(second.c_str(), nullptr, false, false));
    EXPECT_EQ(f->CloseCount(), 1u);  // the first handle was let go
    delete f;
    // The sweep must find nothing of the deleted object (ASan shows a stale one).
    EXPECT_TRUE(CloseAllFiles());
    EXPECT_TRUE(DeleteByName(first.c_str(), nullptr));  // no handle keeps it open
}

// The guard restores the saved position at scope end, but not if the file was closed and reopened
// meanwhile; then the new position 5 stays.
TEST(PositionGuard, RestoresUnlessTheFileWasClosedInBetween) {
    ResetTestState();
    TempFolder dir;
    std::string name = dir / "guard.bin";
    WriteFileWith(name, std::string(64, 'g'));
    DiskFile f;
    ASSERT_TRUE(f.Open(name.c_str(), nullptr, false, false));
    f.SeekOrFail(10, kSeekBegin);
    {
        PositionGuard guard(f);
        f.SeekOrFail(30, kSeekBegin);
    }
    EXPECT_EQ(f.Tell(), 10);
    {
        PositionGuard guard(f);
        ASSERT_TRUE(f.Close());
        ASSERT_TRUE(f.Open(name.c_str(), nullptr, false, false));
        f.SeekOrFail(5, kSeekBegin);
    }
    EXPECT_EQ(f.Tell(), 5);
}

// The fatal path closes every file and deletes created ones that were never
// closed; files opened for reading stay.
void CreateThenAbort(const std::string& created, const std::string& opened) {
    ResetTestState();
    // static keeps the input open until the process ends; the output is leaked on purpose, so only
    // the sweep run by AbortRun can remove it.
    static DiskFile input;
    // Setup failures exit with 40 or 41, which cannot be mistaken for the status 2 the death test
    // expects.
    if (!input.Open(opened.c_str(), nullptr, false, false)) ExitProcessNow(40);
    DiskFile* output = new DiskFile;  // never destroyed: only the sweep can clean up
    if (!output->Create(created.c_str(), nullptr)) ExitProcessNow(41);
    output->Write("partial", 7);
    AbortRun(kExitFatal);
}

TEST(CloseAllFiles, FatalExitDeletesTheUnfinishedOutput) {
    TempFolder dir("fatal_exit");
    std::string created = dir / "unfinished.bin";
    std::string opened = dir / "archive.bin";
    WriteFileWith(opened, "archive");
    EXPECT_EXIT(CreateThenAbort(created, opened), testing::ExitedWithCode(2), "");
    // The child process ran the sweep: the unfinished output is gone, while the file opened for
    // reading remains.
    EXPECT_FALSE(FileExists(created));
    EXPECT_TRUE(FileExists(opened));
}

// Reading from a DiskFile that was never opened ends the process with status 2. Writing through a
// read-only handle shows a message box; answering Cancel ends it with status 5.
TEST(DiskFile, FailedReadIsFatalAndFailedWriteAsksThenEnds) {
    TempFolder dir("failed_read_write");
    std::string name = dir / "readonly_use.bin";
    WriteFileWith(name, "abc");
    auto readClosed = [] {
        ResetTestState();
        DiskFile f;
        char buffer[4];
        f.Read(buffer, 4);
    };
    EXPECT_EXIT(readClosed(), testing::ExitedWithCode(2), "");
    auto writeToReadOnlyHandle = [&name] {
        ResetTestState();
        g_testUi.messageBoxAnswer = 2;  // Cancel
        DiskFile f;
        if (!f.Open(name.c_str(), nullptr, false, false)) ExitProcessNow(40);
        f.Write("x", 1);
    };
    EXPECT_EXIT(writeToReadOnlyHandle(), testing::ExitedWithCode(5), "");
    EXPECT_TRUE(FileExists(name));  // opened, not created: the sweep keeps it
}

}  // namespace

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>

namespace {

// SIGALRM handler: lifts the soft file-size limit set below, so the retried write can finish. The
// int is the signal number, which is unused.
void LiftFileSizeLimit(int) {
    struct rlimit unlimited = {RLIM_INFINITY, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &unlimited);
}

// A write that stops after 4096 of 10000 bytes is answered with Retry until the
// disk has room again (here: a size limit lifted by a timer); the file must then
// hold every byte once.
void PartialWriteThenRetry(const std::string& name) {
    ResetTestState();
    g_testUi.messageBoxAnswer = 4;  // Retry
    // With SIGXFSZ ignored, a write past RLIMIT_FSIZE fails with an error instead of killing the
    // process.
    signal(SIGXFSZ, SIG_IGN);
    signal(SIGALRM, LiftFileSizeLimit);
    DiskFile f;
    if (!f.Create(name.c_str(), nullptr)) ExitProcessNow(40);
    // Only the soft limit is 4096; the hard limit stays infinite, so the handler may raise the
    // soft limit again. The limit is set after Create, so creating the file is not affected.
    struct rlimit limit = {4096, RLIM_INFINITY};
    setrlimit(RLIMIT_FSIZE, &limit);
    // A one-shot timer of 20000 microseconds (20 ms), with a zero interval.
    struct itimerval timer = {{0, 0}, {0, 20000}};
    setitimer(ITIMER_REAL, &timer, nullptr);
    std::string data(10000, 0);
    // The i * 7 pattern makes nearby bytes differ, so a byte that is missing or written twice near
    // 4096 changes the comparison.
    for (size_t i = 0; i < data.size(); i++) data[i] = (char)(i * 7);
    f.Write(data.data(), (uint32_t)data.size());
    bool asked = !g_testUi.messageBoxes.empty();
    bool exact = f.FileSize() == 10000 && f.Tell() == 10000;
    // These 12 bytes span the 4096 boundary where the first write stopped.
    f.SeekOrFail(4090, kSeekBegin);
    char back[12];
    exact = exact && f.Read(back, 12) == 12 && memcmp(back, data.data() + 4090, 12) == 0;
    f.Close();
    // Exit status 0 only if a message box was shown and the file holds exactly the 10000 bytes.
    ExitProcessNow(asked && exact ? 0 : 1);
}

TEST(DiskFile, RetryAfterPartialWriteWritesEveryByteOnce) {
    TempFolder dir("partial_write");
    std::string name = dir / "partial.bin";
    EXPECT_EXIT(PartialWriteThenRetry(name), testing::ExitedWithCode(0), "");
}

}  // namespace
#endif
