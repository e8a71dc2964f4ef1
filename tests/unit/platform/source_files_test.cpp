// What a packer is told about the files it is given: links and special files on
// posix must be told apart without following a link into a loop or a missing target.
#include <gtest/gtest.h>

#include "platform/source_files.h"
#include "support/file_contents.h"
#include "support/temp_folder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>

TEST(SourceFiles, KindsAndFolderLinksOnPosix) {
    TempFolder temp;
    WriteWholeFile(temp / "file", "x", 1);
    ASSERT_EQ(mkdir((temp / "folder").c_str(), 0755), 0);
    ASSERT_EQ(symlink("file", (temp / "to-file").c_str()), 0);
    ASSERT_EQ(symlink("folder", (temp / "to-folder").c_str()), 0);
    ASSERT_EQ(symlink("gone", (temp / "dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((temp / "pipe").c_str(), 0644), 0);
    struct Case {
        const char* name;
        SourceKind kind;
        bool linkedFolder;
    } cases[] = {
        {"file", kSourceStorable, false},       {"folder", kSourceStorable, false},
        {"to-file", kSourceStorable, false},    {"to-folder", kSourceStorable, true},
        {"dangling", kSourceBrokenLink, false}, {"pipe", kSourceSpecial, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SourceKindOf((temp / c.name).c_str()), c.kind) << c.name;
        EXPECT_EQ(IsLinkedFolder((temp / c.name).c_str()), c.linkedFolder) << c.name;
    }
    uint32_t why = 0;
    EXPECT_TRUE(CanListFolder((temp / "folder").c_str(), &why));
    EXPECT_FALSE(CanListFolder((temp / "missing").c_str(), &why));
    EXPECT_NE(why, 0u);
}
#endif
