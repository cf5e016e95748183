// DOS paths as the core reads them: the drive number of a path, and a
// directory and a name joined; and coming back to the directories a command
// or an extraction left.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "command/command.h"
#include "core/dos_paths.h"
#include "harness.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "test_support.h"

namespace {

TEST(DriveOf, LettersOfEitherCaseAndNothingElse)
{
    struct Case {
        const char* path;
        int drive;
    } cases[] = {
        {"A:\\", 1}, {"c:\\DOC", 3}, {"Z:", 26}, {"z", 26},
        {"@:\\", 0}, {"[:\\", 0},    {"1:\\", 0}, {"\x81:\\", 0}, {"", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(driveOf(c.path), c.drive) << c.path;
}

TEST(DriveOf, ANamedDriveNeedsItsColon)
{
    struct Case {
        const char* path;
        int drive;
    } cases[] = {{"C:\\DOC", 3}, {"d:", 4}, {"C\\DOC", 0}, {"C", 0}, {"", 0}, {"1:\\", 0}, {"\\DOC", 0}};
    for (const Case& c : cases) EXPECT_EQ(namedDrive(c.path), c.drive) << c.path;
}

// "X:\\" starts a full path and alone is the root; a drive's letter is upper case.
TEST(DosRoot, AFullPathStartsWithLetterColonBackslash)
{
    struct Case {
        const char* path;
        bool full, root;
    } cases[] = {
        {"C:\\", true, true}, {"c:\\DOC", true, false}, {"C:", false, false}, {"C:DOC", false, false},
        {"\\DOC", false, false}, {"", false, false}, {"C", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(isFullDosPath(c.path), c.full) << c.path;
        EXPECT_EQ(isDosRoot(c.path), c.root) << c.path;
    }
    EXPECT_EQ(driveLetter(1), 'A');
    EXPECT_EQ(driveLetter(driveOf("z:")), 'Z');
}

// One '\\' between a directory and a name; the root has its own.
TEST(JoinDosPath, OneSeparatorAndTheRootNotDoubled)
{
    struct Case {
        const char* dir;
        const char* name;
        size_t size;
        const char* joined;   // nullptr: does not fit
    } cases[] = {
        {"C:\\", "A.LZH", 64, "C:\\A.LZH"},
        {"C:\\DOC", "A.LZH", 64, "C:\\DOC\\A.LZH"},
        {"C:\\DOC", "", 64, "C:\\DOC"},
        {"C:\\", "", 64, "C:\\"},
        {"C:\\\x83\x5C", "A", 64, "C:\\\x83\x5C\\A"},   // ends in a trail byte 0x5C, not in a separator
        {"C:\\DOC", "A.LZH", 13, "C:\\DOC\\A.LZH"},
        {"C:\\DOC", "A.LZH", 12, nullptr},
        {"C:\\", "A.LZH", 9, "C:\\A.LZH"},
        {"C:\\", "A.LZH", 8, nullptr},
    };
    for (const Case& c : cases) {
        char out[64] = "junk";
        bool fits = joinDosPath(out, c.size, c.dir, c.name);
        EXPECT_EQ(fits, c.joined != nullptr) << c.dir << " " << c.name << " " << c.size;
        EXPECT_EQ(std::string(out), c.joined ? c.joined : "") << c.dir << " " << c.name << " " << c.size;
    }
}

class SavedDirectoriesTest : public ZekTest {};

TEST_F(SavedDirectoriesTest, EveryDriveComesBackAsItWas)
{
    std::filesystem::create_directories(cDir + "/SUB/DEEP");
    std::filesystem::create_directories(dDir + "/X/Y");
    startHost(cDir + "/SUB");
    ASSERT_EQ(dosChDir("D:\\X"), 0);

    SavedDirectories saved;
    startSaving(&saved, true);
    EXPECT_TRUE(saveDirectory(&saved, 0));
    EXPECT_TRUE(saveDirectory(&saved, 4));
    EXPECT_FALSE(saveDirectory(&saved, 5)) << "E: is not mapped";
    ASSERT_EQ(dosChDir("C:\\SUB\\DEEP"), 0);
    ASSERT_EQ(dosChDir("D:\\X\\Y"), 0);
    ASSERT_EQ(dosSetDrive(4), 0);
    restoreDirectories(&saved);
    char dir[DOS_PATH_SIZE];
    EXPECT_EQ(dosGetDrive(), 3);
    ASSERT_EQ(dosGetCurDir(3, dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "C:\\SUB");
    ASSERT_EQ(dosGetCurDir(4, dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "D:\\X");

    // Without the drive: only the directories come back.
    startSaving(&saved, false);
    EXPECT_TRUE(saveDirectory(&saved, 4));
    ASSERT_EQ(dosChDir("D:\\X\\Y"), 0);
    ASSERT_EQ(dosSetDrive(4), 0);
    restoreDirectories(&saved);
    EXPECT_EQ(dosGetDrive(), 4);
    ASSERT_EQ(dosGetCurDir(4, dir, sizeof dir), 0);
    EXPECT_STREQ(dir, "D:\\X");
}

}  // namespace
