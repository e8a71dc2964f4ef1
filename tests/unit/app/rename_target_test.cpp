// Names typed for Rename: where they lead, and which are refused because they
// would leave the destination or name a stream or device.
#include <stdio.h>
#include <string.h>

#include <string>

#include <gtest/gtest.h>

#include "app/rename_target.h"

namespace {

struct RenameCase {
    const char* existing;  // full name; "dest/" is the destination folder
    const char* typed;
    const char* result;    // null: refused, the name stays as it was
};

void PrintTo(const RenameCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class RenameTarget : public testing::TestWithParam<RenameCase> {};

TEST_P(RenameTarget, LeadsInsideTheDestinationOrIsRefused) {
    const RenameCase& c = GetParam();
    char name[1024];
    snprintf(name, sizeof(name), "%s", c.existing);
    bool accepted = ApplyRenameTarget(name, strlen("dest/"), c.typed);
    EXPECT_EQ(accepted, c.result != nullptr);
    EXPECT_STREQ(name, c.result != nullptr ? c.result : c.existing);
}

INSTANTIATE_TEST_SUITE_P(
    TypedNames, RenameTarget,
    testing::Values(
        // A plain name stays in the entry's folder; one with a folder part is taken
        // from the destination.
        RenameCase{"dest/sub/a.txt", "new.txt", "dest/sub/new.txt"},
        RenameCase{"dest/a.txt", "new.txt", "dest/new.txt"},
        RenameCase{"dest/sub/a.txt", "other/new.txt", "dest/other\\new.txt"},
        RenameCase{"dest/sub/a.txt", "other\\new.txt", "dest/other\\new.txt"},
        RenameCase{"dest/sub/a.txt", "nullify.txt", "dest/sub/nullify.txt"},
        RenameCase{"dest/sub/a.txt", ".hidden", "dest/sub/.hidden"},
        // Drive forms, streams, absolute paths and parent folders.
        RenameCase{"dest/sub/a.txt", "C:new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "C:\\new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "a.txt:hidden", nullptr},
        RenameCase{"dest/sub/a.txt", "a.txt::$DATA", nullptr},
        RenameCase{"dest/sub/a.txt", "/etc/new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "\\new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "\\\\server\\share\\new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "..", nullptr},
        RenameCase{"dest/sub/a.txt", "../new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "sub\\..\\..\\new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "... ", nullptr},
        RenameCase{"dest/sub/a.txt", ".", nullptr},
        // Devices, in any case and with an extension.
        RenameCase{"dest/sub/a.txt", "nul", nullptr},
        RenameCase{"dest/sub/a.txt", "CON.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "logs/com1", nullptr},
        RenameCase{"dest/sub/a.txt", "Lpt9 .log", nullptr},
        // Names no file can have.
        RenameCase{"dest/sub/a.txt", "", nullptr},
        RenameCase{"dest/sub/a.txt", "other/", nullptr},
        RenameCase{"dest/sub/a.txt", "other//new.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "new?.txt", nullptr},
        RenameCase{"dest/sub/a.txt", "tab\there", nullptr}));

TEST(RenameTarget, ResultLongerThanTheBufferIsRefusedNotCut) {
    std::string folder = "dest/" + std::string(1000, 'f') + "/";
    char name[1024];
    snprintf(name, sizeof(name), "%sa.txt", folder.c_str());
    std::string fits(1023 - folder.size(), 'n');
    EXPECT_FALSE(ApplyRenameTarget(name, 5, (fits + "x").c_str()));
    EXPECT_EQ(std::string(name), folder + "a.txt");
    EXPECT_TRUE(ApplyRenameTarget(name, 5, fits.c_str()));
    EXPECT_EQ(std::string(name), folder + fits);
}

TEST(RenameTarget, NamesWithoutADestinationPrefixAreRelativeToTheCurrentFolder) {
    char name[1024] = "sub\\a.txt";
    EXPECT_TRUE(ApplyRenameTarget(name, 0, "b.txt"));
    EXPECT_STREQ(name, "sub\\b.txt");
    EXPECT_TRUE(ApplyRenameTarget(name, 0, "x\\c.txt"));
    EXPECT_STREQ(name, "x\\c.txt");
}

}  // namespace
