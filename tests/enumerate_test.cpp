// Directory enumeration: masks, attributes, order, what is never delivered,
// and names in other charsets.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "harness_user.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

// Each test builds a small tree under cDir, starts the host and compares whole listings, so an
// entry too many, one missing or a wrong order all fail.
class EnumerateTest : public ZekTest {
protected:
    // A failed ASSERT leaves only this function, not the test that called it.
    void start()
    {
        ASSERT_EQ(chdir(cDir.c_str()), 0);
        std::string error;
        ASSERT_EQ(hostInit(&error), 0) << error;
    }
    // "NAME:ATTR" of every entry, in delivery order.
    std::vector<std::string> list(const char* spec, int attrMask)
    {
        std::vector<std::string> out;
        DosFind f;
        // The first entry is already in f when dosFindFirst() returns 0. A missing directory and a
        // mask without matches both give an empty list.
        for (int rc = dosFindFirst(spec, attrMask, &f); rc == 0; rc = dosFindNext(&f)) {
            char attr[8];
            snprintf(attr, sizeof attr, "%02X", f.attrib);
            out.push_back(std::string(f.name) + ":" + attr);
        }
        dosFindClose(&f);
        return out;
    }
    std::vector<std::string> names(const char* spec, int attrMask)
    {
        std::vector<std::string> out;
        // The attribute stands behind the last ':', so the cut is made there.
        for (const auto& e : list(spec, attrMask)) out.push_back(e.substr(0, e.rfind(':')));
        return out;
    }
};

using V = std::vector<std::string>;

}  // namespace

TEST_F(EnumerateTest, MasksMatchDosStyleWithoutRegardToCase)
{
    // The name and the extension are matched separately, split at the last '.': archive.tar.lzh is
    // "archive.tar" and "lzh". A mask without an extension matches only names that have none.
    for (const char* f : {"abc.lzh", "ABD.LZH", "bcd.Lzh", "abc.txt", "abc", "archive.tar.lzh", "a.b.c"})
        writeFile(std::string("m/") + f, "x");
    start();
    struct Case {
        const char* mask;
        V expected;
    } cases[] = {
        {"m\\*.*", {"ABD.LZH", "a.b.c", "abc", "abc.lzh", "abc.txt", "archive.tar.lzh", "bcd.Lzh"}},
        {"m\\*.LZH", {"ABD.LZH", "abc.lzh", "archive.tar.lzh", "bcd.Lzh"}},
        {"m\\A*.LZH", {"ABD.LZH", "abc.lzh", "archive.tar.lzh"}},
        {"m\\AB?.lzh", {"ABD.LZH", "abc.lzh"}},
        {"m\\ABC.*", {"abc", "abc.lzh", "abc.txt"}},
        {"m\\*", {"abc"}},                        // no extension
        {"m\\ABC", {"abc"}},
        {"m\\ABC?.*", {}},                       // '?' needs a byte
        {"m\\AB?.*", {"ABD.LZH", "abc", "abc.lzh", "abc.txt"}},
        {"m\\*.LZ?", {"ABD.LZH", "abc.lzh", "archive.tar.lzh", "bcd.Lzh"}},
        {"m\\*.LZH?", {}},
        {"m\\*.C", {"a.b.c"}},                     // the extension is behind the last '.'
        {"m\\ARCHIVE.TAR.*", {"archive.tar.lzh"}},
        {"m\\*X.LZH", {"ABD.LZH", "abc.lzh", "archive.tar.lzh", "bcd.Lzh"}},   // "*" takes the rest
        {"m\\Z*.*", {}},
        {"C:\\m\\abc.LZH", {"abc.lzh"}},
    };
    // 0x06 asks for hidden and system entries but not for directories.
    for (const Case& c : cases) EXPECT_EQ(names(c.mask, 0x06), c.expected) << c.mask;
    // The directory bit 0x10 brings in "." and "..", which count as names without an extension.
    EXPECT_EQ(names("m\\*", 0x16), (V{".", "..", "abc"}));
}

TEST_F(EnumerateTest, AttributesAndTheAttributeMask)
{
    writeFile("d/file.txt", "x");
    writeFile("d/.hidden", "x");
    makeDir("d/sub");
    makeDir("d/.git");
    start();
    ASSERT_EQ(dosChDir("d"), 0);
    // The attributes are DOS bits: 0x02 hidden, 0x10 directory, 0x20 archive. A leading dot makes
    // an entry hidden, so .git is 12 and .hidden 22, while "." and ".." stay plain directories.
    EXPECT_EQ(list("*.*", 0x16), (V{".:10", "..:10", ".git:12", ".hidden:22", "file.txt:20", "sub:10"}));
    EXPECT_EQ(list("*.*", 0x06), (V{".hidden:22", "file.txt:20"}));          // no directories
    EXPECT_EQ(list("*.*", 0x10), (V{".:10", "..:10", "file.txt:20", "sub:10"}));  // nothing hidden
    EXPECT_EQ(list("*.*", 0x00), (V{"file.txt:20"}));                          // ordinary files always
    // "." and ".." are not delivered at a drive's root.
    EXPECT_EQ(names("C:\\*.*", 0x16), (V{"TMP", "d"}));
}

TEST_F(EnumerateTest, ReadOnlyReportedOnlyWhenAskedFor)
{
    writeFile("ro/ro.txt", "x");
    writeFile("ro/rw.txt", "x");
    chmod(root.c_str(), 0755);
    chmod(cDir.c_str(), 0755);
    chmod((cDir + "/ro").c_str(), 0777);
    chmod((cDir + "/ro/ro.txt").c_str(), 0444);
    chmod((cDir + "/ro/rw.txt").c_str(), 0666);
    // Mode 0444 keeps an ordinary user from writing but not root, so the listing has to be made as
    // a user.
    int result = runAsUser([this] {
        std::string error;
        if (chdir(cDir.c_str()) != 0 || hostInit(&error) != 0) return 10;
        if (list("ro\\*.TXT", 0x06) != V{"ro.txt:20", "rw.txt:20"}) return 11;   // not asked for
        // Bit 0x01 in the mask only changes what is reported, 21 in place of 20. The file itself
        // is delivered in both calls.
        if (list("ro\\*.TXT", 0x07) != V{"ro.txt:21", "rw.txt:20"}) return 12;
        return 0;
    });
    EXPECT_EQ(result, 0);
}

TEST_F(EnumerateTest, EntriesComeInByteOrder)
{
    // Created out of order on purpose. In bytes '0' is 30, 'A' 41, 'B' 42, '_' 5F and 'a' 61, so
    // capitals come before '_' and small letters after it.
    for (const char* f : {"b", "B", "a", "_x", "A1", "0"}) writeFile(std::string("o/") + f, "");
    start();
    EXPECT_EQ(names("o\\*.*", 0x06), (V{"0", "A1", "B", "_x", "a", "b"}));
}

TEST_F(EnumerateTest, OnlyRegularFilesAndRealDirectoriesAreDelivered)
{
    writeFile("t/target.lzh", "x");
    makeDir("t/realdir");
    makeDir("elsewhere");
    // A link to a regular file is delivered as a file. Links to a directory or to nothing are left
    // out, and so is the fifo, although its name would match.
    ASSERT_EQ(symlink("target.lzh", (cDir + "/t/linkfile.lzh").c_str()), 0);
    ASSERT_EQ(symlink("../elsewhere", (cDir + "/t/linkdir").c_str()), 0);
    ASSERT_EQ(symlink("missing", (cDir + "/t/dangling").c_str()), 0);
    ASSERT_EQ(mkfifo((cDir + "/t/fifo.lzh").c_str(), 0600), 0);
    writeFile("t/a>b.txt", "x");
    writeFile("t/back\\slash.txt", "x");
    writeFile("t/bell\x07.txt", "x");
    start();
    // The names with '>', a backslash or a control character are missing too: '>' separates the
    // parts of an entry text and '\' the parts of a path.
    EXPECT_EQ(list("t\\*.*", 0x16), (V{".:10", "..:10", "linkfile.lzh:20", "realdir:10", "target.lzh:20"}));
}

// Names are looked at several bytes at a time: a byte no DOS name may hold
// is found wherever it stands, and the bytes that may stand next to it pass,
// for names around every length a word of eight bytes ends at.
TEST_F(EnumerateTest, EveryByteANameCannotHoldIsFoundWhereverItStands)
{
    const char bad[] = {'\\', '>', '\x01', '\x1F', '\x7F'};
    const char good[] = {' ', '~', '=', '?', ']', '[', '=', '}'};   // next to each of those in the byte order
    std::vector<std::string> kept;
    for (size_t length : {1, 2, 7, 8, 9, 15, 16, 17, 24, 25}) {
        for (size_t at = 0; at < length; at++) {
            for (char c : bad) writeFile("w/" + std::string(at, 'a') + c + std::string(length - at - 1, 'b'), "");
            for (char c : good) {
                std::string name = std::string(at, 'a') + c + std::string(length - at - 1, 'b');
                if (name == "." || name == "..") continue;
                writeFile("w/" + name, "");
                kept.push_back(name);
            }
        }
    }
    std::sort(kept.begin(), kept.end());
    kept.erase(std::unique(kept.begin(), kept.end()), kept.end());
    start();
    EXPECT_EQ(names("w\\*.*", 0x06), kept);
}

// The walk's enumeration: the files its test takes, every directory, in byte order.
TEST_F(EnumerateTest, TheWalksTestLeavesOutFilesOnly)
{
    for (const char* f : {"b.txt", "A.TXT", "c.doc", "a.doc", "_.txt"}) writeFile(std::string("s/") + f, "");
    for (const char* d : {"z.txt", "B.DOC"}) makeDir(std::string("s/") + d);
    start();
    struct Case {
        int (*test)(const char*);
        V delivered;
    } cases[] = {
        {nullptr, {".:10", "..:10", "A.TXT:20", "B.DOC:10", "_.txt:20", "a.doc:20", "b.txt:20", "c.doc:20", "z.txt:10"}},
        {[](const char* n) { return int(strstr(n, ".doc") != nullptr); },
         {".:10", "..:10", "B.DOC:10", "a.doc:20", "c.doc:20", "z.txt:10"}},
        {[](const char*) { return 0; }, {".:10", "..:10", "B.DOC:10", "z.txt:10"}},
    };
    for (const Case& c : cases) {
        V got;
        DosFind f;
        for (int rc = dosFindFirstSplit("s\\*.*", 0x06, 0x16, c.test, &f); rc == 0; rc = dosFindNext(&f)) {
            char attr[8];
            snprintf(attr, sizeof attr, "%02X", f.attrib);
            got.push_back(std::string(f.name) + ":" + attr);
        }
        dosFindClose(&f);
        EXPECT_EQ(got, c.delivered);
    }
}

TEST_F(EnumerateTest, PseudoFileSystemsAreNotDelivered)
{
    // A mountinfo line has the mount point between blanks and the file system type behind " - ",
    // so both must be found in the same line.
    std::ifstream mounts("/proc/self/mountinfo");
    std::string line;
    bool procMounted = false;
    while (std::getline(mounts, line))
        if (line.find(" /proc ") != std::string::npos && line.find(" - proc ") != std::string::npos)
            procMounted = true;
    if (!procMounted) GTEST_SKIP() << "no proc file system at /proc";
    setenv("ZEK_DRIVES", "C=/", 1);
    ASSERT_EQ(chdir("/"), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;
    V all = names("C:\\*.*", 0x16);
    EXPECT_EQ(std::count(all.begin(), all.end(), "proc"), 0);
    // /tmp has to be there exactly once; without this an empty listing would pass the check above.
    EXPECT_EQ(std::count(all.begin(), all.end(), "tmp"), 1);
}

TEST_F(EnumerateTest, HostNamesRoundTripThroughCp932)
{
    // UTF-8 "表計算.lzh": CP932 95 5C 8C 76 8E 5A, a trail byte 0x5C included.
    writeFile("j/\xE8\xA1\xA8\xE8\xA8\x88\xE7\xAE\x97.lzh", "utf8");
    // Raw Shift-JIS "日本.LZH" (not valid UTF-8) is delivered unchanged.
    writeFile("j/\x93\xFA\x96\x7B.LZH", "sjis");
    makeDir("j/\xE8\xA1\xA8");   // "表": a directory whose CP932 name ends in 0x5C
    writeFile("j/\xE8\xA1\xA8/inner.txt", "inner");
    start();
    EXPECT_EQ(names("j\\*.LZH", 0x06), (V{"\x93\xFA\x96\x7B.LZH", "\x95\x5C\x8C\x76\x8E\x5A.lzh"}));
    // The extensions are in the other case than on disk, so both names must be found by a search
    // without regard to case, the converted one as well as the raw one.
    for (const char* path : {"C:\\j\\\x95\x5C\x8C\x76\x8E\x5A.LZH", "j\\\x93\xFA\x96\x7B.lzh"}) {
        DosFile* f = dosOpen(path, DOS_READ_BINARY);
        ASSERT_NE(f, nullptr) << path;
        char buf[16] = {};
        EXPECT_GT(dosRead(buf, sizeof buf - 1, f), 0);
        dosClose(f);
    }
    // The path ends in byte 0x5C. Taken as a separator it would be a trailing '\', which
    // dosChDir() refuses.
    ASSERT_EQ(dosChDir("j\\\x95\x5C"), 0);
    char cur[DOS_PATH_SIZE];
    ASSERT_EQ(dosGetCurDir(0, cur, sizeof cur), 0);
    EXPECT_STREQ(cur, "C:\\j\\\x95\x5C");
    EXPECT_EQ(names("*.TXT", 0x06), (V{"inner.txt"}));
    // Here a real separator follows the trail byte, so two 0x5C stand side by side and only the
    // second divides the path.
    EXPECT_EQ(names("C:\\j\\\x95\x5C\\*.*", 0x06), (V{"inner.txt"}));
}

TEST_F(EnumerateTest, FailsCleanlyForMissingDirectoriesAndEmptyResults)
{
    start();
    DosFind f;
    EXPECT_EQ(dosFindFirst("nothere\\*.*", 0x16, &f), -1);
    // A dosFindFirst() that fails must still leave f in a state that dosFindClose() accepts.
    dosFindClose(&f);
    EXPECT_EQ(dosFindFirst("*.NONE", 0x16, &f), -1);
    dosFindClose(&f);
    EXPECT_EQ(dosFindFirst("E:\\*.*", 0x16, &f), -1);
    dosFindClose(&f);
}

TEST_F(EnumerateTest, RawShiftJisNameWithBackslashTrailByteIsDelivered)
{
    // Raw Shift-JIS "表.LZH" (95 5C): the 0x5C is a trail byte, not a separator.
    writeFile("r/\x95\x5C.LZH", "x");
    writeFile("r/\x95\x5C>x.LZH", "x");   // a real '>' still keeps a name out
    start();
    EXPECT_EQ(names("r\\*.LZH", 0x06), (V{"\x95\x5C.LZH"}));
    // Opening has to keep 95 5C together as well; split after 95, the path would ask for ".lzh" in
    // a directory that does not exist.
    DosFile* f = dosOpen("r\\\x95\x5C.lzh", DOS_READ_BINARY);
    EXPECT_NE(f, nullptr);
    if (f) dosClose(f);
}

TEST_F(EnumerateTest, ChangesBetweenEnumerationsAreSeen)
{
    writeFile("w/one.txt", "");
    start();
    EXPECT_EQ(names("w\\*.*", 0x06), (V{"one.txt"}));
    writeFile("w/two.txt", "");   // within the same clock tick as the reading
    EXPECT_EQ(names("w\\*.*", 0x06), (V{"one.txt", "two.txt"}));
    usleep(30000);                // a quiet directory: its listing is kept
    EXPECT_EQ(names("w\\*.*", 0x06), (V{"one.txt", "two.txt"}));
    // The same directory with another mask: a kept listing must not be tied to the mask of the
    // call that read it.
    EXPECT_EQ(names("w\\*.*", 0x16), (V{".", "..", "one.txt", "two.txt"}));
    // One entry goes and another comes after the listing was kept; both changes must show in the
    // next call.
    unlink((cDir + "/w/one.txt").c_str());
    makeDir("w/sub");
    EXPECT_EQ(names("w\\*.*", 0x16), (V{".", "..", "sub", "two.txt"}));
    // An enumeration still running keeps its own entries while others start.
    DosFind outer;
    // From here outer holds ".", "..", sub and two.txt, and has delivered the first.
    ASSERT_EQ(dosFindFirst("w\\*.*", 0x16, &outer), 0);
    EXPECT_STREQ(outer.name, ".");
    EXPECT_EQ(names("C:\\*.*", 0x16), (V{"TMP", "w"}));
    writeFile("w/three.txt", "");
    EXPECT_EQ(names("w\\*.*", 0x06), (V{"three.txt", "two.txt"}));
    std::string rest;
    while (dosFindNext(&outer) == 0) rest += std::string(outer.name) + " ";
    // three.txt was added while outer was running and the calls in between saw it, but outer goes
    // on with the entries it began with.
    EXPECT_EQ(rest, ".. sub two.txt ");
    dosFindClose(&outer);
}

TEST_F(EnumerateTest, NamesWhoseConversionDoesNotGoBackAreFoundAgain)
{
    // WAVE DASH U+301C becomes CP932 81 60, which converts back to U+FF5E.
    writeFile("x/a\xE3\x80\x9C" "b.txt", "wave");
    // Katakana A (83 41) and DI (83 61) differ only in a trail byte
    // that looks like a letter's case.
    writeFile("x/\xE3\x83\x82.txt", "di");
    start();
    // The literal is in two pieces because the 'b' would otherwise be read as another hex digit of
    // the escape before it.
    EXPECT_EQ(names("x\\A*.TXT", 0x06), (V{"a\x81\x60" "b.txt"}));
    // Converting the DOS name back would give U+FF5E, and no such file exists. The name has to be
    // found by comparing it with the converted names in the directory.
    DosFile* f = dosOpen("x\\A\x81\x60" "B.TXT", DOS_READ_TEXT);
    ASSERT_NE(f, nullptr);
    char buf[16];
    EXPECT_STREQ(dosGets(buf, sizeof buf, f), "wave");
    dosClose(f);
    // 0x41 and 0x61 are 'A' and 'a' as single bytes. Folding case inside a double-byte character
    // would open the wrong file here.
    EXPECT_EQ(dosOpen("x\\\x83\x41.txt", DOS_READ_TEXT), nullptr);
    f = dosOpen("x\\\x83\x61.TXT", DOS_READ_TEXT);
    EXPECT_NE(f, nullptr);
    if (f) dosClose(f);
}

TEST_F(EnumerateTest, AnEnumerationDroppedUnfinishedDoesNotDisturbTheNext)
{
    writeFile("u/a.txt", "");
    writeFile("u/b.txt", "");
    makeDir("v");
    writeFile("v/c.txt", "");
    start();
    DosFind f;
    // The loop hands f back to dosFindFirst() with its last enumeration unfinished, so the state
    // must hold a known value before the first call.
    f.state = nullptr;
    for (int i = 0; i < 1000; i++) {   // as DOS code does: no close after an early stop
        ASSERT_EQ(dosFindFirst(i % 2 ? "u\\*.TXT" : "v\\*.TXT", 0x06, &f), 0);
        EXPECT_STREQ(f.name, i % 2 ? "a.txt" : "c.txt");
    }
    // The last round has i = 999, which is odd, so f stands on a.txt in u. b.txt follows, then the
    // end.
    ASSERT_EQ(dosFindNext(&f), 0);
    EXPECT_STREQ(f.name, "b.txt");
    EXPECT_EQ(dosFindNext(&f), -1);
    dosFindClose(&f);
    dosFindClose(&f);   // closing twice is harmless
    DosFind never;
    // The pointer is neither null nor one that dosFindFirst() gave out. dosFindClose() has to
    // recognise that before it releases anything.
    never.state = &never;   // a state the platform never handed out is left alone
    dosFindClose(&never);
}
