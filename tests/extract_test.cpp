// Extraction for commands: the work directories per archive level, the
// archive argument the archiver gets, the command at the chosen level, and
// the clean-up from the inside out, also when a level fails.
#include <sys/inotify.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "command_fixture.h"
#include "platform/host/host.h"
#include "stored_screen.h"

namespace {

namespace fs = std::filesystem;

// Helpers for comparing two views of one place: the program works with DOS paths such as
// C:\TMP\$ZEK, while the logs, the screen output of pwd and the checks here use the host path
// under cDir.
class ExtractTest : public CommandTest {
protected:
    // The work directory of level 2. Each deeper level nests one more $ZEK in it, so level 3 works
    // in work() + "/$ZEK".
    std::string work() { return cDir + "/TMP/$ZEK"; }

    // Splits a log line "cwd|LHA=..|e|-a0|archive|member".
    static std::vector<std::string> fields(const std::string& line)
    {
        std::vector<std::string> out;
        size_t start = 0;
        for (;;) {
            size_t bar = line.find('|', start);
            // Without a further bar the count is npos, which takes the rest of the line. Empty
            // fields are kept, so "a||b" gives three fields and the positions stay fixed.
            out.push_back(line.substr(start, bar == std::string::npos ? bar : bar - start));
            if (bar == std::string::npos) return out;
            start = bar + 1;
        }
    }

    // The file an archive argument names, seen from the call's directory.
    static std::string resolved(const std::string& cwd, const std::string& argument)
    {
        fs::path p = argument;
        // The archiver resolved a relative argument against its own directory, not the test's, so
        // the logged cwd has to be put in front.
        if (p.is_relative()) p = fs::path(cwd) / p;
        std::error_code ec;
        // The weak form accepts a path whose tail no longer exists. That is needed because an
        // extracted INNER.LZH and its directory are already deleted when the log is examined.
        fs::path canonical = fs::weakly_canonical(p, ec);
        return ec ? p.string() : canonical.string();
    }

    // True only if TMP holds no entry at all, so an empty $ZEK left behind counts as a failure
    // too. This overload of is_empty throws if TMP itself is missing.
    bool workAreaEmpty()
    {
        return fs::is_empty(cDir + "/TMP");
    }
};

// Records deletions under watched directories, in the order they happen.
class DeletionLog {
public:
    // Non-blocking, so that read() can drain the queue and return once it is empty instead of
    // waiting for another deletion.
    DeletionLog() : fd(inotify_init1(IN_NONBLOCK)) {}
    ~DeletionLog()
    {
        if (fd >= 0) close(fd);
    }
    // The directory must exist already, and a watch does not cover subdirectories, so each level
    // needs a call of its own. All watches share one descriptor, which is what gives a single
    // order across the directories.
    void watch(const std::string& dir, const std::string& label)
    {
        int wd = inotify_add_watch(fd, dir.c_str(), IN_DELETE);
        // A fatal assertion leaves just this function, not the calling test. It also keeps a
        // negative descriptor from being used as an index below.
        ASSERT_GE(wd, 0) << dir;
        // Watch descriptors are small positive numbers, so they index the labels directly. The
        // vector grows to reach wd and never shrinks, which keeps earlier labels in place.
        labels.resize(std::max<size_t>(labels.size(), wd + 1));
        labels[wd] = label;
    }
    // Returns the deletions since the previous call as "label/name", oldest first. Events are
    // consumed by reading, so a second call does not repeat them.
    std::vector<std::string> read()
    {
        std::vector<std::string> out;
        // The kernel fills this buffer with inotify_event structures, which are read in place and
        // therefore need their alignment.
        alignas(inotify_event) char buf[65536];
        for (;;) {
            // The global qualifier is required: the member function of the same name would hide
            // the system call. An empty queue gives -1 and ends the loop.
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) return out;
            for (char* p = buf; p < buf + n;) {
                auto* e = reinterpret_cast<inotify_event*>(p);
                // Removing a watched directory also queues an IN_IGNORED event for its watch. That
                // event carries no name and must not become an entry.
                if (e->mask & IN_DELETE) out.push_back(labels[e->wd] + "/" + e->name);
                // Events vary in size: len counts the name with its padding, so header plus len
                // leads to the next event.
                p += sizeof(inotify_event) + e->len;
            }
        }
    }

private:
    int fd;
    std::vector<std::string> labels;
};

// A source fixture without its final line ends, since the text is looked for on the screen, where
// line ends are not characters.
std::string fixtureText(const std::string& name)
{
    std::string text = readHostFile(std::string(ZEK_FIXTURES) + "/src/" + name);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}

// ---------------------------------------------------------------- committed archives

TEST_F(ExtractTest, EveryLevelOfTheNestedArchiveReachesTheCommand)
{
    struct Case {
        int level;
        std::vector<std::string> chain;
        const char* content;       // src/ file the command shows
        // One call per archive opened, which is the level minus one: level 4 opens OUTER, INNER
        // and DEEP.
        size_t archiverCalls;
    };
    const Case cases[] = {
        {2, {"OUTER.LZH", "README.TXT"}, "OUTER_README.TXT", 1},
        {3, {"OUTER.LZH", "INNER.LZH", "FILE.DOC"}, "FILE.DOC", 2},
        {4, {"OUTER.LZH", "INNER.LZH", "DEEP.LZH", "README.TXT"}, "DEEP_README.TXT", 3},
    };
    ASSERT_TRUE(archiverListsFixture("OUTER.LZH"));
    startCore();
    copyFixture("OUTER.LZH", "ARCHIVES/OUTER.LZH");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // The logs grow from run to run. Without removing them the level 3 case would count 1 + 2
        // calls instead of 2.
        std::remove(lhaLog.c_str());
        std::remove(shellLog.c_str());
        ASSERT_TRUE(runOn(entryOf(c.chain), "C:\\ARCHIVES", c.level, "A:cat ZEK-FILENAME; pwd"));
        EXPECT_EQ(lhaCalls().size(), c.archiverCalls);
        EXPECT_TRUE(screenHas(fixtureText(c.content))) << screen();
        std::string inner = work();
        // Level 2 leaves the path at TMP/$ZEK, level 3 adds one $ZEK and level 4 adds two. The pwd
        // in the template prints the directory to compare.
        for (int k = 3; k <= c.level; k++) inner += "/$ZEK";
        EXPECT_TRUE(screenHas(inner)) << screen();
        EXPECT_TRUE(workAreaEmpty());
        // Drive 3 is C:. The run moves into the work directories, so both the drive and its
        // current directory must be back where they were.
        EXPECT_EQ(dosGetDrive(), 3);
        EXPECT_EQ(curDirOf(3), "C:\\");
    }
}

TEST_F(ExtractTest, LevelThreeIsRemovedFromTheInsideOut)
{
    ASSERT_TRUE(archiverListsFixture("OUTER.LZH"));
    startCore();
    copyFixture("OUTER.LZH", "ARCHIVES/OUTER.LZH");
    // The work directories are there already (a later extraction uses them
    // again), so that their removal can be watched.
    makeDir("TMP/$ZEK/$ZEK");
    DeletionLog deletions;
    // Each directory's removal is reported by its parent's watch: TMP reports $ZEK, TMP/$ZEK
    // reports INNER.LZH and the inner $ZEK, and the innermost one reports FILE.DOC.
    deletions.watch(cDir + "/TMP", "TMP");
    deletions.watch(work(), "TMP/$ZEK");
    deletions.watch(work() + "/$ZEK", "TMP/$ZEK/$ZEK");
    ASSERT_TRUE(runOn(entryOf({"OUTER.LZH", "INNER.LZH", "FILE.DOC"}), "C:\\ARCHIVES", 3,
                      "A:cat ZEK-FILENAME"));
    EXPECT_TRUE(screenHas(fixtureText("FILE.DOC"))) << screen();
    std::vector<std::string> removed;
    for (const std::string& d : deletions.read())
        if (d.find(".tmp") == std::string::npos) removed.push_back(d);   // the archiver's own temporaries
    // A directory can be removed only when empty, so each level's file goes before its directory,
    // and the inner level finishes before the outer one starts.
    EXPECT_EQ(removed, (std::vector<std::string>{"TMP/$ZEK/$ZEK/FILE.DOC", "TMP/$ZEK/$ZEK",
                                                 "TMP/$ZEK/INNER.LZH", "TMP/$ZEK"}));
    EXPECT_TRUE(workAreaEmpty());
}

TEST_F(ExtractTest, ShiftJisAndLongMemberNamesAreExtractedRunAndDeleted)
{
    ASSERT_TRUE(archiverListsFixture("OUTER.LZH"));
    struct Case {
        const char* archive;
        std::string member;       // as the archive stores it
        const char* content;
        const char* word;         // the name in the line, as the interpreter gets it
    };
    const Case cases[] = {
        // 0x5C, a backslash, is the trail byte of the first character.
        {"JAPAN.LZH", utf8ToCp932("ソフト.TXT"), "SOFT.TXT", "'ソフト.TXT'"},
        {"JAPAN.LZH", utf8ToCp932("日本語.TXT"), "JAPAN.TXT", "'日本語.TXT'"},
        {"LONGNAME.LZH", "LONGMEMBERNAME.TXT", "LONGMEMBERNAME.TXT", "LONGMEMBERNAME.TXT"},
        {"SUBDIR.LZH", "IN_SUB.TXT", "IN_SUB.TXT", "IN_SUB.TXT"},
    };
    startCore();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.content);
        copyFixture(c.archive, std::string("ARCHIVES/") + c.archive);
        std::remove(shellLog.c_str());
        ASSERT_TRUE(runOn(entryOf({c.archive, c.member}), "C:\\ARCHIVES", 2, "A:cat ZEK-FILENAME"));
        ASSERT_EQ(shellLines().size(), 1u);
        // The name is padded with blanks in the command line, so the tail is trimmed before
        // comparing.
        EXPECT_EQ(rtrim(shellLines()[0]), std::string("  cat ") + c.word);
        EXPECT_TRUE(screenHas(fixtureText(c.content))) << screen();
        EXPECT_TRUE(workAreaEmpty());
    }
}

// The whole program: the search finds the member, the selection screen picks
// the level, the template runs on the extracted file.
TEST_F(ExtractTest, WholeRunRunsTemplatesOnTheChosenLevels)
{
    ASSERT_TRUE(archiverListsFixture("OUTER.LZH"));
    copyFixture("OUTER.LZH", "ARCHIVES/OUTER.LZH");
    // The copies go to the root of C:, three levels up from TMP/$ZEK/$ZEK and two up from
    // TMP/$ZEK. A copy left in a work directory would keep that directory from being removed.
    std::string cfg = "A:cp ZEK-FILENAME ../../../SEEN3\r\nB:cp ZEK-FILENAME ../../SEEN2\r\n";
    for (char c = 'C'; c <= 'Z'; c++) cfg += std::string(1, c) + ":\r\n";
    writeFile("ZEK.CFG", cfg);
    // The "\0K" key is built with an explicit length because it starts with a zero byte, at which
    // a plain literal would end.
    const std::string keys = std::string(" ")        // start the search
                             + "a\r "               // template A on FILE.DOC, the pause
                             + std::string("\0K", 2) // one component left: INNER.LZH
                             + "b\r "               // template B on it
                             + "\x1b\r\x1b";       // quit, confirm, keep the directory
    headlessKeys(keys);
    EXPECT_EQ(run({"/N", "C:\\ARCHIVES", "FILE.DOC"}), 1);
    // No key may be left over: a pause or prompt that failed to appear would shift the rest of the
    // sequence.
    EXPECT_EQ(headlessKeysLeft(), 0);
    // fixtureText() strips the final line end, so it is added back to compare the whole file.
    EXPECT_EQ(readFile("SEEN3"), fixtureText("FILE.DOC") + "\r\n");
    EXPECT_EQ(readFile("SEEN2"), readHostFile(std::string(ZEK_FIXTURES) + "/src/INNER.LZH"));
    std::vector<std::string> lines = shellLines();
    ASSERT_EQ(lines.size(), 2u);
    // The name fills the 12 columns of ZEK-FILENAME: FILE.DOC has 8 characters, so 4 blanks of
    // padding and the template's own blank make 5.
    EXPECT_EQ(lines[0], "  cp FILE.DOC     ../../../SEEN3 ");
    EXPECT_EQ(lines[1], "  cp INNER.LZH    ../../SEEN2 ");
    EXPECT_TRUE(workAreaEmpty());
}

// ---------------------------------------------------------------- fake archiver

class FakeExtractTest : public ExtractTest {
protected:
    void SetUp() override
    {
        ExtractTest::SetUp();
        setenv("ZEK_TEST_FAKE_LHA", "1", 1);
    }
};

TEST_F(FakeExtractTest, LevelThreeRunsInTheInnerDirectoryAndRemovesFromTheInsideOut)
{
    startCore();
    writeFile("BIN/OUTER.LZH", "outer\n");
    // A user setting that must not reach the archiver: its log is expected to show an empty LHA
    // below.
    strcpy(savedLha, "LHA=-x1");
    // The work directories are there already (a later extraction reuses them),
    // so that their removal can be watched.
    makeDir("TMP/$ZEK/$ZEK");
    DeletionLog deletions;
    deletions.watch(cDir + "/TMP", "TMP");
    deletions.watch(work(), "TMP/$ZEK");
    deletions.watch(work() + "/$ZEK", "TMP/$ZEK/$ZEK");

    ASSERT_TRUE(runOn(entryOf({"OUTER.LZH", "INNER.LZH", "FILE.DOC"}), "C:\\BIN", 3,
                      "A:cat ZEK-FILENAME; pwd"));

    std::vector<std::string> calls = lhaCalls();
    ASSERT_EQ(calls.size(), 2u);
    std::vector<std::string> first = fields(calls[0]), second = fields(calls[1]);
    ASSERT_EQ(first.size(), 6u);
    ASSERT_EQ(second.size(), 6u);
    EXPECT_EQ(first[0], work());
    EXPECT_EQ(first[1], "LHA=") << "the archiver runs without the user's settings";
    EXPECT_EQ(first[2], "e");
    EXPECT_EQ(first[3], "-a0");
    EXPECT_EQ(resolved(first[0], first[4]), cDir + "/BIN/OUTER.LZH");
    EXPECT_EQ(first[5], "INNER.LZH");
    EXPECT_EQ(second[0], work() + "/$ZEK");
    // The inner call's archive is the file the outer call extracted, one directory above the inner
    // work directory.
    EXPECT_EQ(resolved(second[0], second[4]), work() + "/INNER.LZH");
    EXPECT_EQ(second[5], "FILE.DOC");

    EXPECT_TRUE(screenHas("FILE.DOC from INNER.LZH")) << screen();
    EXPECT_TRUE(screenHas(work() + "/$ZEK")) << screen();
    EXPECT_EQ(std::string(selection.selectedDir), "C:\\TMP\\$ZEK\\$ZEK");
    EXPECT_EQ(deletions.read(), (std::vector<std::string>{"TMP/$ZEK/$ZEK/FILE.DOC", "TMP/$ZEK/$ZEK",
                                                         "TMP/$ZEK/INNER.LZH", "TMP/$ZEK"}));
    EXPECT_TRUE(workAreaEmpty());
    EXPECT_EQ(dosGetDrive(), 3);
    EXPECT_EQ(curDirOf(3), "C:\\");
}

TEST_F(FakeExtractTest, LevelTwoOfANestedEntryExtractsOnlyTheInnerArchive)
{
    startCore();
    writeFile("BIN/OUTER.LZH", "outer\n");
    // The level chosen is less than the entry's depth, so the chain is cut at its second
    // component: INNER.LZH is the file handed to the command and is not opened itself.
    ASSERT_TRUE(runOn(entryOf({"OUTER.LZH", "INNER.LZH", "FILE.DOC"}), "C:\\BIN", 2, "A:cat ZEK-FILENAME"));
    ASSERT_EQ(lhaCalls().size(), 1u);
    EXPECT_EQ(fields(lhaCalls()[0])[5], "INNER.LZH");
    ASSERT_EQ(shellLines().size(), 1u);
    EXPECT_EQ(rtrim(shellLines()[0]), "  cat INNER.LZH");
    EXPECT_TRUE(screenHas("INNER.LZH from OUTER.LZH")) << screen();
    EXPECT_TRUE(workAreaEmpty());
}

TEST_F(FakeExtractTest, ArchiveOnAnotherDriveIsFoundThroughThatDrivesDirectory)
{
    startCore();
    fs::create_directories(dDir + "/ARCS");
    fs::create_directories(dDir + "/OTHER");
    std::ofstream(dDir + "/ARCS/ARC.LZH") << "the one\n";
    std::ofstream(dDir + "/OTHER/ARC.LZH") << "another\n";
    // D: stands in a directory with an archive of the same name. If the program did not change
    // that drive's directory, a name relative to the drive would reach the wrong ARC.LZH.
    ASSERT_EQ(dosChDir("D:\\OTHER"), 0);
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "D:\\ARCS", 2, "A:cat ZEK-FILENAME"));
    ASSERT_EQ(lhaCalls().size(), 1u);
    std::vector<std::string> call = fields(lhaCalls()[0]);
    EXPECT_EQ(call[0], work());
    EXPECT_EQ(resolved(call[0], call[4]), dDir + "/ARCS/ARC.LZH");
    EXPECT_EQ(curDirOf(4), "D:\\OTHER") << "the drive's directory is put back";
    EXPECT_TRUE(workAreaEmpty());
}

TEST_F(FakeExtractTest, LongArchivePathGoesThroughALocalCopy)
{
    // The path counts the name filled to 13 bytes: "C:\" and 23 bytes, "\" and
    // 13 bytes make 40; one more byte of directory makes 41.
    startCore();
    // With the drive prefix and the filled name these come to 3 + 23 + 1 + 13 = 40 and 3 + 24 + 1
    // + 13 = 41, one on each side of the limit.
    const std::string dir40 = std::string(23, 'A'), dir41 = std::string(24, 'B');
    writeFile(dir40 + "/ARC.LZH", "forty\n");
    writeFile(dir41 + "/ARC.LZH", "forty-one\n");

    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "C:\\" + dir40, 2, "A:cat ZEK-FILENAME"));
    ASSERT_EQ(lhaCalls().size(), 1u);
    std::vector<std::string> call = fields(lhaCalls()[0]);
    EXPECT_EQ(resolved(call[0], call[4]), cDir + "/" + dir40 + "/ARC.LZH");

    std::remove(lhaLog.c_str());
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "C:\\" + dir41, 2, "A:cat ZEK-FILENAME"));
    ASSERT_EQ(lhaCalls().size(), 1u);
    call = fields(lhaCalls()[0]);
    // At 41 the archiver is given the copy in the work directory, under a fixed short name,
    // instead of the original path.
    EXPECT_EQ(resolved(call[0], call[4]), work() + "/$zek.lzh");
    EXPECT_TRUE(screenHas("README.TXT from $zek.lzh")) << screen();
    EXPECT_TRUE(workAreaEmpty()) << "the copy is deleted";
}

TEST_F(FakeExtractTest, DeeperWorkDirectoryThatCannotBeEnteredRunsNothing)
{
    startCore();
    writeFile("BIN/OUTER.LZH", "outer\n");
    writeFile("TMP/$ZEK/$ZEK", "a file where the directory should be\n");
    ASSERT_TRUE(runOn(entryOf({"OUTER.LZH", "INNER.LZH", "FILE.DOC"}), "C:\\BIN", 3, "A:touch RAN", "\r",
                      false));
    EXPECT_TRUE(shellLines().empty());
    // The outer level had already extracted INNER.LZH when entering the inner directory failed,
    // hence one call and not two.
    EXPECT_EQ(lhaCalls().size(), 1u);
    EXPECT_FALSE(exists("TMP/$ZEK/INNER.LZH")) << "the outer level deletes its member";
    // The obstructing file is not the program's to delete, so TMP/$ZEK stays as well and the work
    // area is not expected to be empty.
    EXPECT_TRUE(exists("TMP/$ZEK/$ZEK"));
    EXPECT_EQ(dosGetDrive(), 3);
    EXPECT_EQ(curDirOf(3), "C:\\");
    EXPECT_EQ(headlessKeysLeft(), 0);
}

TEST_F(FakeExtractTest, WorkAreaThatCannotBeEnteredRunsNothing)
{
    startCore();
    writeFile("BIN/ARC.LZH", "arc\n");
    writeFile("TMP/$ZEK", "a file where the directory should be\n");
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "C:\\BIN", 2, "A:touch RAN", "\r", false));
    // The second way to fail: the temporary directory itself does not exist. The logs are not
    // cleared in between, so the checks below cover both runs.
    strcpy(directories.tmpDir, "C:\\NOTMP");
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "C:\\BIN", 2, "A:touch RAN", "\r", false));
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(lhaCalls().empty());
    EXPECT_EQ(dosGetDrive(), 3);
    EXPECT_EQ(curDirOf(3), "C:\\");
}

TEST_F(FakeExtractTest, FileLeftBehindKeepsTheWorkDirectoryForTheNextCommand)
{
    startCore();
    writeFile("BIN/ARC.LZH", "arc\n");
    // The command writes into its current directory, the work directory, and KEPT.TXT then
    // prevents its removal. The extracted member is still deleted.
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "C:\\BIN", 2, "A:cp ZEK-FILENAME KEPT.TXT"));
    EXPECT_TRUE(exists("TMP/$ZEK/KEPT.TXT"));
    EXPECT_FALSE(exists("TMP/$ZEK/README.TXT"));

    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "README.TXT"}), "C:\\BIN", 2, "A:cat ZEK-FILENAME KEPT.TXT"));
    EXPECT_TRUE(screenHas("README.TXT from ARC.LZH")) << screen();
    EXPECT_EQ(lhaCalls().size(), 2u);
    EXPECT_EQ(fields(lhaCalls()[1])[0], work());
    EXPECT_TRUE(exists("TMP/$ZEK/KEPT.TXT"));
    EXPECT_FALSE(exists("TMP/$ZEK/README.TXT"));
}

// A failed extraction is shown (the archiver's message, then the failure)
// and waits for a key; the command does not run, and a file of the member's
// name left in the work directory by an earlier run is never taken instead.
TEST_F(FakeExtractTest, FailedExtractionRunsNothingAndShowsTheFailure)
{
    startCore();
    writeFile("BIN/ARC.LZH", "arc\n");
    writeFile("TMP/$ZEK/NOPE.TXT", "stale\n");
    unsetenv("ZEK_TEST_FAKE_LHA");   // the real archiver, on an archive it cannot read
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "NOPE.TXT"}), "C:\\BIN", 2, "A:cat ZEK-FILENAME"));
    EXPECT_EQ(lhaCalls().size(), 1u);
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(screenHas("zek-lha:")) << screen();
    EXPECT_TRUE(screenHas("\xE8\xA7\xA3\xE5\x87\x8D\xE3\x81\xA7\xE3\x81\x8D\xE3\x81\xBE\xE3\x81\x9B\xE3\x82\x93")) << screen();   // 解凍できません
    EXPECT_FALSE(screenHas("stale")) << screen();
    EXPECT_EQ(row(3), "      C:\\TMP\\$ZEK");
    // This covers the stale NOPE.TXT too: $ZEK could not have been removed with the file still in
    // it.
    EXPECT_TRUE(workAreaEmpty());
    EXPECT_EQ(headlessKeysLeft(), 0);
}

// A deeper level that fails: its work directory on row 3 and the archiver's
// message below it until a key; nothing runs; every level cleans up.
TEST_F(FakeExtractTest, AFailedInnerLevelRunsNothingAndEveryLevelCleansUp)
{
    startCore();
    writeFile("BIN/OUTER.LZH", "outer\n");
    // The failure is tied to the member's name, so extracting INNER.LZH succeeds and the second
    // call is the one that fails.
    setenv("ZEK_TEST_LHA_FAIL", "FILE.DOC", 1);
    ASSERT_TRUE(runOn(entryOf({"OUTER.LZH", "INNER.LZH", "FILE.DOC"}), "C:\\BIN", 3, "A:cat ZEK-FILENAME"));
    EXPECT_EQ(lhaCalls().size(), 2u);
    EXPECT_TRUE(shellLines().empty());
    EXPECT_TRUE(headlessScreenIs("extract/inner_level_failed"));
    EXPECT_TRUE(screenHas("解凍できませんでした : INNER.LZH -> FILE.DOC")) << screen();
    EXPECT_EQ(headlessKeysLeft(), 0);
    EXPECT_TRUE(workAreaEmpty());
}

TEST_F(FakeExtractTest, MemberNameNeverReachesOutsideTheWorkDirectory)
{
    startCore();
    writeFile("BIN/ARC.LZH", "arc\n");
    writeFile("VICTIM.TXT", "keep me\n");
    writeFile("TMP/VICTIM.TXT", "keep me too\n");
    // Seen from TMP/$ZEK, this name points at VICTIM.TXT in the root and the next one at
    // TMP/VICTIM.TXT, so both separators are tried. The template does nothing, which leaves
    // extraction and clean-up as the steps that could touch those files.
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "..\\..\\VICTIM.TXT"}), "C:\\BIN", 2, "A:true"));
    ASSERT_TRUE(runOn(entryOf({"ARC.LZH", "../VICTIM.TXT"}), "C:\\BIN", 2, "A:true"));
    EXPECT_EQ(readFile("VICTIM.TXT"), "keep me\n");
    EXPECT_EQ(readFile("TMP/VICTIM.TXT"), "keep me too\n");
    // Checked directly because TMP still holds its own VICTIM.TXT, so workAreaEmpty() would be
    // false here.
    EXPECT_FALSE(exists("TMP/$ZEK"));
}

TEST_F(ExtractTest, WorkDirectoryIsShownOnThePathLine)
{
    startCore();
    // showWorkDir() takes no argument and shows the current directory, so the test moves there
    // first.
    ASSERT_EQ(dosChDir("C:\\TMP"), 0);
    showWorkDir();
    EXPECT_TRUE(headlessScreenIs("extract/work_dir_on_path_line"));
    // Column 7 is where the path begins, after six blanks.
    EXPECT_EQ(headlessAttr(7, 3), ATTR_NOTICE);
    // The cursor is left at the start of the row below the path, where the archiver's messages
    // follow.
    EXPECT_EQ(headlessCursorRow(), 4);
    EXPECT_EQ(headlessCursorColumn(), 1);

    // A long directory keeps its end and stays on its row.
    std::string deep = "TMP/" + std::string(40, 'D') + "/" + std::string(40, 'E');
    makeDir(deep);
    // This path is 7 + 40 + 1 + 40 = 88 characters long, before the six blanks of indent.
    ASSERT_EQ(dosChDir(("C:\\TMP\\" + std::string(40, 'D') + "\\" + std::string(40, 'E')).c_str()), 0);
    showWorkDir();
    EXPECT_TRUE(headlessScreenIs("extract/long_work_dir_on_path_line"));
}

}  // namespace
