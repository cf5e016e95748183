// Runs one after another in one process: the program's reset frees what the
// run before it allocated, also when that run ended in the middle (a file
// still open, the store and the command table filled), so memory in use
// does not grow from run to run.
#include <malloc.h>

#include <filesystem>
#include <string>

#include "search_testing.h"

#if ZEK_SANITIZED
// The sanitizer runtime's count (GCC ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace {

// Bytes the program holds. The sanitizer's count is exact; glibc's also
// counts the freed chunks its thread cache keeps, a few hundred bytes more
// with each round.
size_t heapInUse()
{
#if ZEK_SANITIZED
    return __sanitizer_get_current_allocated_bytes();
#else
    struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
#endif
}
const size_t SLACK = ZEK_SANITIZED ? 256 : 512;
const size_t SLACK_PER_ROUND = ZEK_SANITIZED ? 0 : 1024;

class ResetTest : public SearchTest {
protected:
    // One round of the runs a session may hold, each of them to its end or
    // cut off at a key wait.
    void round()
    {
        // Each round writes the same catalogue anew.
        std::filesystem::remove(cDir + "/TMP/ZEK.DAT");
        std::filesystem::remove(cDir + "/TMP/ZEK.IDX");
        // A whole run: 300 matches stored, the template screen opened (the
        // command table loaded), the selection left.
        headlessStart(25, 3);
        headlessKeys("\r,\x1b" + LEAVE_SELECTION);
        EXPECT_EQ(runUntilWait({"/SLW", "C:\\T", "*.*"}), 1);
        // Stopped in the second directory and left at the stop prompt, the
        // catalogue open for writing.
        headlessStart(25, 3);
        startThenEscOnceShown("C:\\T\\B");
        EXPECT_EQ(runUntilWait({"/SW", "C:\\T", "*.*"}), -2);
        // The same while the catalogue is read, the catalogue open for
        // reading: all of it, then only the lines its index names.
        headlessStart(25, 3);
        startThenEscOnceShown("C:\\T\\B");
        EXPECT_EQ(runUntilWait({"/R", "*.*"}), -2);
        headlessStart(25, 3);
        startThenEscOnceShown("C:\\T\\B");
        EXPECT_EQ(runUntilWait({"/R", "F00*.TXT"}), -2);
    }
};

TEST_F(ResetTest, RunsOneAfterAnotherDoNotAccumulateMemory)
{
    writeFiles("T/A", numberedNames(150));
    writeFiles("T/B", numberedNames(150));
    copyFixture("TOOLS.LZH", "T/TOOLS.LZH");
    std::string templates;
    for (char letter = 'A'; letter <= 'Z'; letter++)
        templates += std::string(1, letter) + ":hexdump -C ZEK-FILENAME | head -n 40\r\n";
    writeFile("ZEK.CFG", templates);
    // The first rounds fill the pools and caches that are kept on purpose.
    round();
    round();
    const int rounds = 8;
    size_t before = heapInUse();
    for (int i = 0; i < rounds; i++) round();
    size_t after = heapInUse();
    // A round that kept what it allocated would add from 1 KB (the command
    // table) to 70 KB (the catalogue writer).
    EXPECT_LE(after, before + SLACK + rounds * SLACK_PER_ROUND) << "before " << before << ", after " << after;
}

}  // namespace
