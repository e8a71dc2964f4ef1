// Stepping from one volume name to the next, in both schemes, and the names kez
// gives a new set of volumes.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "archive/volume_names.h"
#include "pack/volume_splitter.h"

namespace {

struct StepCase {
    const char* name;
    bool older;
    const char* next;  // null: no candidate
};

TEST(VolumeNames, StepTable) {
    const StepCase cases[] = {
        {"setup.part1.kez", false, "setup.part2.kez"},
        {"setup.part09.kez", false, "setup.part10.kez"},
        {"setup.part99.kez", false, "setup.part100.kez"},
        {"setup.part1.exe", false, "setup.part2.kez"},
        {"setup.part1.SFX", false, "setup.part2.kez"},
        {"setup.part1", false, "setup.part2"},
        // The first group lies before the name's first dot: not the volume number.
        {"vol9.part9.kez", false, "vol9.part10.kez"},
        // A second number in the same part after the first dot counts.
        {"x.part3of9.kez", false, "x.part4of9.kez"},
        {"99.kez", false, "100.kez"},
        {"dir/setup.part7.kez", false, "dir/setup.part8.kez"},
        // Without a digit in the file name there is no candidate: neither the drive
        // nor a folder is ever stepped.
        {"C:\\setup.kez", false, nullptr},
        {"C:\\disk2\\setup.exe", false, nullptr},
        {"setup.exe", true, "setup.k00"},
        {"setup", true, "setup.k00"},
        {"setup.kez", true, "setup.k00"},
        {"setup.k00", true, "setup.k01"},
        {"setup.k09", true, "setup.k10"},
        {"setup.k99", true, "setup.l00"},
        {"setup.999", true, "setup.A00"},
        {"setup.a", true, "setup.a00"},
        {"dir.v1/setup.exe", true, "dir.v1/setup.k00"},
    };
    for (const StepCase& c : cases) {
        char name[1024];
        strcpy(name, c.name);
        bool stepped = StepVolumeName(name, c.older);
        SCOPED_TRACE(c.name);
        if (c.next == nullptr) {
            EXPECT_FALSE(stepped);
            EXPECT_STREQ(name, c.name);
        } else {
            EXPECT_TRUE(stepped);
            EXPECT_STREQ(name, c.next);
        }
    }
}

TEST(VolumeNames, LongNamesStayInTheBuffer) {
    char name[1024];
    std::string longName(1019, 'a');
    longName += "9.99";  // 1023 characters: the carry would need one more
    strcpy(name, longName.c_str());
    EXPECT_FALSE(StepVolumeName(name, false));
    EXPECT_EQ(std::string(name), longName);
    strcpy(name, std::string(1022, 'b').c_str());  // ".kez" would not fit
    EXPECT_FALSE(StepVolumeName(name, true));
}

TEST(VolumeNames, NamesOfANewSet) {
    struct NamesCase {
        const char* target;
        int count;
        bool older;
        std::vector<std::string> names;
    };
    const NamesCase cases[] = {
        {"setup.exe", 3, false, {"setup.part1.exe", "setup.part2.kez", "setup.part3.kez"}},
        {"out.kez", 10, false, {"out.part01.kez", "out.part02.kez", "out.part03.kez", "out.part04.kez",
                                "out.part05.kez", "out.part06.kez", "out.part07.kez", "out.part08.kez",
                                "out.part09.kez", "out.part10.kez"}},
        {"noext", 2, false, {"noext.part1", "noext.part2"}},
        {"setup.exe", 3, true, {"setup.exe", "setup.k00", "setup.k01"}},
        {"data.kez", 2, true, {"data.kez", "data.k00"}},
        // A name that numbers itself keeps its number.
        {"setup.part1.exe", 2, false, {"setup.part1.exe", "setup.part2.kez"}},
        {"setup.PART01.kez", 2, false, {"setup.PART01.kez", "setup.PART02.kez"}},
    };
    for (const NamesCase& c : cases) {
        SCOPED_TRACE(c.target);
        EXPECT_EQ(VolumeNames(c.target, c.count, c.older), c.names);
    }
}

}  // namespace
