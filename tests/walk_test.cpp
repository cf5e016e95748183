// The directory walk: what is found and entered, the order, and that every
// drive and directory is back where it was when the run ends.
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "core/search_argument.h"
#include "platform/platform.h"
#include "search_testing.h"

namespace fs = std::filesystem;

namespace {

class WalkTest : public SearchTest {};

// Hidden files are found and hidden directories entered; "." and ".." and a
// link to a directory never are. Files of a directory come before its
// subdirectories, each in byte order.
TEST_F(WalkTest, HiddenEntriesFoundLinksAndDotDirectoriesNeverEntered)
{
    writeFiles("H", {"a.txt", ".b.txt"});
    writeFiles("H/.hid", {"c.txt"});
    writeFiles("H/sub", {"d.txt"});
    writeFiles("H/sub/deeper", {"e.txt"});
    fs::create_directory_symlink(cDir + "/H/sub", cDir + "/H/lnk");
    fs::create_directory_symlink(cDir + "/H", cDir + "/H/sub/loop");
    fs::create_symlink(cDir + "/H/a.txt", cDir + "/H/flink.txt");
    headlessKeys("\r" + LEAVE_SELECTION);
    int code = run({"/SW", "C:\\H", "*.TXT"});
    EXPECT_EQ(resultFileText(), "C:\\H\r\n"
                                ".b.txt       \r\n"
                                "a.txt        \r\n"
                                "flink.txt    \r\n"
                                "C:\\H\\.hid\r\n"
                                "c.txt        \r\n"
                                "C:\\H\\sub\r\n"
                                "d.txt        \r\n"
                                "C:\\H\\sub\\deeper\r\n"
                                "e.txt        \r\n");
    EXPECT_EQ(code, leftSelectionCode());
}

// Without S only the root's own files are tested.
TEST_F(WalkTest, WithoutSubdirOnlyTheRoot)
{
    writeFiles("H", {"a.txt"});
    writeFiles("H/sub", {"d.txt"});
    headlessKeys("\r" + LEAVE_SELECTION);
    run({"/W", "C:\\H", "*.TXT"});
    EXPECT_EQ(resultFileText(), "C:\\H\r\na.txt        \r\n");
}

// The archive mask selects what the file pass enumerates, without regard to case.
TEST_F(WalkTest, ArchiveMaskLimitsTheFilePass)
{
    writeFiles("R", {"abc.lzh", "ABD.LZH", "bcd.lzh", "a.txt"});
    headlessKeys("\r" + LEAVE_SELECTION);
    run({"/W", "C:\\R", "A*/*.*"});
    // The archives themselves pass the name test too; bcd.lzh and a.txt are never enumerated.
    EXPECT_EQ(resultFileText(), "C:\\R\r\nABD.LZH      \r\nabc.lzh      \r\n");
    EXPECT_STREQ(searchArgument.archiveMask, "A*.LZH");
    headlessStart(25, 3);
    std::remove((cDir + "/TMP/ZEK.DAT").c_str());
    headlessKeys("\r" + LEAVE_SELECTION);
    run({"/W", "C:\\R", "A*.*"});
    EXPECT_EQ(resultFileText(), "C:\\R\r\nABD.LZH      \r\na.txt        \r\nabc.lzh      \r\n");
}

// TMP on C:, the search on D:, an archive in the tree (so the walk switches to
// the work area and back): afterwards every drive and directory is as at start.
TEST_F(WalkTest, DrivesAndDirectoriesRestoredAfterTheRun)
{
    makeDir("X");
    fs::create_directories(dDir + "/DATA/SUB");
    fs::copy_file(fs::path(ZEK_FIXTURES) / "TOOLS.LZH", dDir + "/DATA/SUB/TOOLS.LZH");
    fs::copy_file(fs::path(ZEK_FIXTURES) / "TOOLS.LZH", dDir + "/TOOLS.LZH");
    std::ofstream(dDir + "/DATA/SUB/readme.txt") << "x";
    struct Case {
        std::string path;
        std::string found;   // the result file
    } cases[] = {
        {"D:\\DATA", "D:\\DATA\\SUB\r\nTOOLS.LZH    >READ.TXT\r\n"},
        {"D:\\", "D:\\\r\nTOOLS.LZH    >READ.TXT\r\nD:\\DATA\\SUB\r\nTOOLS.LZH    >READ.TXT\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        headlessStart(25, 3);
        std::remove((cDir + "/TMP/ZEK.DAT").c_str());
        headlessKeys("\r" + LEAVE_SELECTION);
        int code = run({"/SLW", c.path, "READ.TXT"}, cDir + "/X");
        EXPECT_EQ(code, leftSelectionCode());
        EXPECT_EQ(resultFileText(), c.found);
        char path[DOS_PATH_SIZE];
        EXPECT_EQ(dosGetDrive(), 3);
        ASSERT_EQ(dosGetCurDir(3, path, sizeof path), 0);
        EXPECT_STREQ(path, "C:\\X");
        ASSERT_EQ(dosGetCurDir(4, path, sizeof path), 0);
        EXPECT_STREQ(path, "D:\\");
        char cwd[4096];
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        EXPECT_EQ(std::string(cwd), fs::canonical(cDir + "/X").string());
        EXPECT_FALSE(exists("TMP/$ZEK"));
    }
}

int openDescriptors()
{
    int n = 0;
    for (auto& e : fs::directory_iterator("/proc/self/fd")) n += e.path().filename() != "." ? 1 : 0;
    return n;
}

// The walk holds the directories it is in open; none is left open when it
// ends, whether it walked the whole tree or was stopped in its depths.
TEST_F(WalkTest, NoDirectoryIsLeftOpen)
{
    for (const char* d : {"T/a/b/c", "T/a/b2", "T/d"}) writeFiles(d, {"x.txt"});
    headlessKeys("\r" + LEAVE_SELECTION);
    int before = openDescriptors();
    run({"/SW", "C:\\T", "*.TXT"});
    EXPECT_EQ(resultFileText(), "C:\\T\\a\\b\\c\r\nx.txt        \r\nC:\\T\\a\\b2\r\nx.txt        \r\n"
                                "C:\\T\\d\r\nx.txt        \r\n");
    EXPECT_EQ(openDescriptors(), before);
    std::remove((cDir + "/TMP/ZEK.DAT").c_str());
    headlessStart(25, 3);
    startThenEscOnceShown("x.txt");
    headlessKeys(LEAVE_SELECTION);
    runUntilWait({"/SW", "C:\\T", "*.TXT"});
    EXPECT_EQ(openDescriptors(), before);
}

// A path given as a bare drive searches that drive's current directory, and
// the directory groups name it in the host's spelling.
TEST_F(WalkTest, BareDriveSearchesItsCurrentDirectory)
{
    writeFiles("Work", {"a.txt"});
    headlessKeys("\r" + LEAVE_SELECTION);
    run({"/W", "C:", "*.TXT"}, cDir + "/Work");
    EXPECT_EQ(resultFileText(), "C:\\Work\r\na.txt        \r\n");
}

}  // namespace
