// The archiver as one bounded child per run: ISO images that make the
// library loop end at the child's bounds while the search goes on (the
// child started again for what follows), a container that cannot be read
// says so and counts as damage, a member past the size limit is skipped, a
// listing needs no work directory, and Esc is answered while the archiver
// works.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "image_fixtures.h"
#include "listing.h"
#include "lzh_builder.h"
#include "platform/process/archiver_child.h"
#include "search_testing.h"
#include "test_support.h"
#include "tmux.h"

namespace fs = std::filesystem;

namespace {

uint32_t le32(const std::string& d, size_t at)
{
    return static_cast<unsigned char>(d[at]) | static_cast<unsigned char>(d[at + 1]) << 8 |
           static_cast<unsigned char>(d[at + 2]) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(d[at + 3])) << 24;
}

// A 32-bit value in both byte orders, as ISO 9660 stores it.
std::string both32(uint32_t v)
{
    std::string s(8, '\0');
    for (int i = 0; i < 4; ++i) {
        s[i] = static_cast<char>(v >> (8 * i));
        s[7 - i] = static_cast<char>(v >> (8 * i));
    }
    return s;
}

std::string continuation(uint32_t block, uint32_t offset, uint32_t length)
{
    return std::string("CE\x1c\x01", 4) + both32(block) + both32(offset) + both32(length);
}

// The start of a directory record's system use area.
size_t systemUseOf(const std::string& iso, size_t record)
{
    size_t nameLength = static_cast<unsigned char>(iso[record + 32]);
    return record + 33 + nameLength + (nameLength % 2 == 0 ? 1 : 0);
}

// The Rock Ridge image of makeIso with the file in its subdirectory moved
// to extent 0: the library then reads that file's directory again and
// again, each time as one more member.
bool extentZeroIso(const std::string& dir, std::string* iso)
{
    MemberMap members;
    if (!makeIso(dir, dir + "/base.iso", "-R", &members)) return false;
    *iso = readHostFile(dir + "/base.iso");
    size_t name = iso->find("DATA.BIN;1");
    if (name == std::string::npos || name < 33) return false;
    iso->replace(name - 33 + 2, 8, both32(0));
    return true;
}

// The same image with a Rock Ridge continuation area that continues into
// itself, adding to the name of the subdirectory on every pass. It lies in
// the block after the root directory, where the root's own continuation
// (its ER entry) is, so the library reads it right after the root.
bool continuationLoopIso(const std::string& dir, std::string* iso)
{
    MemberMap members;
    if (!makeIso(dir, dir + "/base.iso", "-R", &members)) return false;
    std::string& d = *iso;
    d = readHostFile(dir + "/base.iso");
    const size_t block = 2048, rootRecord = 0x8000 + 156;
    if (d.size() < 0x8800) return false;
    uint32_t rootExtent = le32(d, rootRecord + 2);
    size_t root = rootExtent * block;
    if (d.size() < root + 2 * block) return false;
    // The root's "." record carries the CE of its ER entry.
    size_t dotUse = systemUseOf(d, root);
    size_t ce = d.find("CE", dotUse);
    if (ce == std::string::npos || ce > root + static_cast<unsigned char>(d[root])) return false;
    uint32_t area = le32(d, ce + 4);
    const uint32_t offset = 1024;
    size_t sub = d.find(std::string("\x03SUB", 4), root);
    if (sub == std::string::npos || sub >= root + block || d.compare(area * block + offset, 64, std::string(64, '\0')) != 0)
        return false;
    size_t record = sub - 32;
    std::string loop = std::string("NM\x0d\x01\x01", 5) + "AAAAAAAA";
    loop += continuation(area, offset, static_cast<uint32_t>(loop.size() + 28));
    d.replace(area * block + offset, loop.size(), loop);
    size_t use = systemUseOf(d, record);
    d.replace(use, 32, continuation(area, offset, static_cast<uint32_t>(loop.size())) + std::string("ST\x04\x01", 4));
    return true;
}

std::vector<std::string> storedTexts()
{
    std::vector<std::string> out;
    for (auto& e : storedEntries()) out.push_back(e.second);
    return out;
}

class ArchiverChildTest : public SearchTest {
protected:
    // A headless run that starts the search and leaves the selection screen
    // (exit 1 when it opened).
    int search(const std::vector<std::string>& args)
    {
        headlessStart(25, 3);
        headlessKeys("\r" + LEAVE_SELECTION);
        return run(args);
    }
    // zek in pipe mode, from C:\, so that a run on code without the bounds
    // fails rather than taking the machine's memory.
    Piped piped(const std::string& args, const std::string& env = "")
    {
        std::string guard = ZEK_SANITIZED ? "timeout 120" : "ulimit -v 4000000; timeout 120";
        return runPiped(cDir, args, env + " ZEK_LHA=" + shellQuote(ZEK_LHA_BINARY) + " sh -c " +
                                        shellQuote(guard + " \"$0\" \"$@\""),
                        root + "/err");
    }
    std::string cPath(const std::string& rel) { return cDir + "/" + rel; }
};

// Both images list as damaged with their message, within the child's
// bounds; the archive in the next directory still has its compressed inner
// archive extracted and searched, by a child started after the fault.
TEST_F(ArchiverChildTest, LoopingIsoImagesEndAtTheBoundsAndTheSearchGoesOn)
{
    std::string zero, loop;
    ASSERT_TRUE(extentZeroIso(root, &zero)) << "xorriso (scripts/prepare.sh test installs it)";
    ASSERT_TRUE(continuationLoopIso(root, &loop));
    writeFile("A/ZERO.ISO", zero);
    writeFile("A/LOOP.ISO", loop);
    copyFixture("OUTER.LZH", "B/OUTER.LZH");
    Piped r = piped("/N 'C:\\A,C:\\B' '*.*'");
    EXPECT_EQ(r.code, 2) << r.err;
    for (const char* iso : {"ZERO.ISO", "LOOP.ISO"})
        EXPECT_NE(r.err.find(std::string("読めませんでした : C:\\A\\") + iso + " ("), std::string::npos) << r.err;
    EXPECT_NE(r.out.find(cDir + "/B/OUTER.LZH>INNER.LZH>"), std::string::npos) << r.out.substr(r.out.size() > 2000 ? r.out.size() - 2000 : 0);
    EXPECT_NE(r.out.find(cDir + "/B/OUTER.LZH>README.TXT\n"), std::string::npos);
    // The file the library meets again and again is listed once.
    std::vector<std::string> again;
    for (const std::string& line : lines(r.out))
        if (line.find("ZERO.ISO>") != std::string::npos) again.push_back(line);
    EXPECT_EQ(again, std::vector<std::string>{cDir + "/A/ZERO.ISO>SUB\\DATA.BIN"});
}

// The program on its own stops at the bounds too.
TEST_F(ArchiverChildTest, TheArchiverAloneEndsALoopingImageWithItsMessage)
{
    std::string loop;
    ASSERT_TRUE(continuationLoopIso(root, &loop));
    writeFile("LOOP.ISO", loop);
    std::string out;
    std::string guard = ZEK_SANITIZED ? "ASAN_OPTIONS=hard_rss_limit_mb=1024 timeout 120 " : "timeout 120 ";
    int status = runShell("cd " + shellQuote(cDir) + " && " + guard + shellQuote(ZEK_LHA_BINARY) + " l LOOP.ISO 2>&1 >/dev/null", &out);
    EXPECT_NE(status, 0) << out;
    EXPECT_NE(status, 124) << "not ended by its bounds";
    EXPECT_FALSE(out.empty()) << "without a message";
}

// A content search reads the containers of a directory ahead, in children
// of their own: what it prints and says is what a process per command (the
// archiver behind a wrapper) gives, in the same order, damage and plain
// files included. The looping images end at the bounds with their messages,
// each alone: the containers after them are still read, by new children.
// (Where the library gives up for want of memory, a process per command
// ends with the library's words, a serving child without a status.)
TEST_F(ArchiverChildTest, ContainersReadAheadAnswerAsOneByOneAndABoundEndsOnlyItsOwn)
{
    std::string zero, loop;
    ASSERT_TRUE(extentZeroIso(root, &zero)) << "xorriso (scripts/prepare.sh test installs it)";
    ASSERT_TRUE(continuationLoopIso(root, &loop));
    fs::create_directories(cPath("SRC"));
    std::string make = "cd " + shellQuote(cPath("SRC"));
    for (int i = 0; i < 12; ++i) {
        std::string n = std::to_string(10 + i);
        writeFile("SRC/G" + n + ".TXT", std::string(3000 + 97 * i, 'g') + (i % 3 ? "none" : "ZekNeedle"));
        writeFile("SRC/Z" + n + ".TXT", (i % 4 ? "none" : "zekneedle ") + std::string(2000, 'z'));
        make += " && zip -q ../A/Z" + n + ".ZIP Z" + n + ".TXT && gzip -n G" + n + ".TXT && mv G" + n + ".TXT.gz ../A/G" + n +
                ".GZ";
    }
    fs::create_directories(cPath("A"));
    ASSERT_EQ(runShell(make), 0);
    writeFile("A/G14.ISO", zero);      // among the others, in the order listed
    writeFile("A/G17.ISO", loop);
    copyFixture("TRUNC.LZH", "A/TRUNC.LZH");
    copyFixture("BADDATA.LZH", "A/BADDATA.LZH");
    writeFile("A/NOTES.ZIP", "zekneedle, not an archive\r\n");
    writeFile("A/GOOD.LZH", storedArchive({{"FOUND.TXT", "a zekneedle\r\n"}, {"OTHER.TXT", "none"}}));
    // The ARJ reader makes a directory of its own where it runs: the work area.
    writeFile("SRC/IN.TXT", "an arj member holding zekneedle " + std::string(1000, 'a'));
    ASSERT_EQ(runShell("cd " + shellQuote(cPath("SRC")) + " && arj a -y ../A/MID.ARJ IN.TXT >/dev/null"), 0)
        << "arj (scripts/prepare.sh test installs it)";
    std::vector<std::string> before;
    for (const auto& e : fs::directory_iterator(cPath("A"))) before.push_back(e.path().filename().string());
    std::sort(before.begin(), before.end());
    const std::string wrapper = root + "/wrapped-lha";
    std::ofstream(wrapper) << "#!/bin/sh\nexec '" << ZEK_LHA_BINARY << "' \"$@\"\n";
    chmod(wrapper.c_str(), 0755);
    std::string guard = ZEK_SANITIZED ? "timeout 120" : "ulimit -v 4000000; timeout 120";
    Piped r[2];
    for (int own = 0; own < 2; ++own)
        r[own] = runPiped(cDir, "/SL 'C:\\A' '*.*' --contains zekneedle",
                          "ZEK_LHA=" + shellQuote(own ? ZEK_LHA_BINARY : wrapper) + " sh -c " +
                              shellQuote(guard + " \"$0\" \"$@\""),
                          root + "/err");
    EXPECT_EQ(r[1].code, 2) << r[1].err;
    EXPECT_EQ(r[1].code, r[0].code);
    EXPECT_EQ(r[1].out, r[0].out);
    std::vector<std::string> said[2];
    for (int own = 0; own < 2; ++own)
        for (const std::string& line : lines(r[own].err))
            if (line.find("G17.ISO") == std::string::npos) said[own].push_back(line);
    EXPECT_EQ(said[1], said[0]);
    for (const char* iso : {"G14.ISO", "G17.ISO"})
        EXPECT_NE(r[1].err.find(std::string("読めませんでした : C:\\A\\") + iso + " ("), std::string::npos) << r[1].err;
    for (const char* found : {"G10.GZ>G10", "G13.GZ>G13", "G16.GZ>G16", "G19.GZ>G19", "Z10.ZIP>Z10.TXT", "Z14.ZIP>Z14.TXT",
                              "Z18.ZIP>Z18.TXT", "GOOD.LZH>FOUND.TXT", "NOTES.ZIP"})
        EXPECT_NE(r[1].out.find(cPath("A/") + found + "\n"), std::string::npos) << found << "\n" << r[1].out;
    EXPECT_NE(r[1].out.find(cPath("A/MID.ARJ>IN.TXT\n")), std::string::npos) << r[1].out;
    EXPECT_EQ(lines(r[1].out).size(), 11u) << r[1].out;
    std::vector<std::string> after;
    for (const auto& e : fs::directory_iterator(cPath("A"))) after.push_back(e.path().filename().string());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before) << "nothing is written where the search looks";
}

// One child serves every command of a run (a listing for the library-backed
// image, an extraction per compressed inner archive) and, after a fault,
// another serves the rest.
TEST_F(ArchiverChildTest, OneChildServesTheRunAndAnotherFollowsAFault)
{
    std::string loop;
    ASSERT_TRUE(continuationLoopIso(root, &loop));
    writeFile("A/LOOP.ISO", loop);
    for (const char* d : {"B/ONE", "B/TWO", "B/THREE"}) copyFixture("OUTER.LZH", std::string(d) + "/OUTER.LZH");
    long started = archiverChildrenStarted(), served = archiverCommandsServed();
    EXPECT_EQ(search({"/SN", "C:\\A,C:\\B", "*.*"}), 1);
    EXPECT_EQ(archiverCommandsServed() - served, 4) << "one listing and three extractions";
    EXPECT_EQ(archiverChildrenStarted() - started, 2);
    Entries entries = storedEntries();
    long inner = std::count_if(entries.begin(), entries.end(),
                               [](const auto& e) { return e.second.find(">INNER.LZH    >") != std::string::npos; });
    EXPECT_GE(inner, 3);
}

// What cannot be read says so once, in the running list (standard error in
// pipe mode), and makes the run end with the exit code of damage; a file
// only named like a container gets one quiet line; the rest is searched.
TEST_F(ArchiverChildTest, UnreadableContainersSaySoAndCountAsDamage)
{
    MemberMap members;
    ASSERT_TRUE(makeIso(root, root + "/cd.iso", "-J", &members));
    std::string cd = readHostFile(root + "/cd.iso");
    writeFile("X/PAST.ISO", cd.substr(0, 17 * 2048));   // the directory lies past the end
    ASSERT_TRUE(makeIso(root, root + "/plain.iso", "--norock", &members));
    std::string refused = readHostFile(root + "/plain.iso");
    refused.replace(0x8000 + 128, 4, std::string("\x34\x12\x12\x34", 4));   // a block size no image has
    writeFile("X/REFUSED.ISO", refused);
    ASSERT_TRUE(makeZip(root, root + "/arc.zip", &members));
    // Leading junk and no central directory: nothing tells where a ZIP is.
    const std::string zip = readHostFile(root + "/arc.zip");
    writeFile("X/JUNK.ZIP", "leading junk\r\n" + zip.substr(0, zip.find("PK\1\2")));
    writeFile("X/NOFAT.FDI", fdiForm(std::string(1261568, '\0')));
    writeFile("X/NOFAT.D88", d88Form(std::string(1261568, '\0')));
    writeFile("X/NOTES.IMG", "notes, not an image\r\n");
    copyFixture("TRUNC.LZH", "X/TRUNC.LZH");
    writeFile("X/GOOD.LZH", storedArchive({{"FOUND.TXT", "found\r\n"}}));
    struct Case {
        std::string file, line;
    };
    const Case unreadable[] = {{"PAST.ISO", "読めませんでした : C:\\X\\PAST.ISO ("},
                               {"REFUSED.ISO", "読めませんでした : C:\\X\\REFUSED.ISO ("},
                               {"NOFAT.FDI", "読めませんでした : C:\\X\\NOFAT.FDI ("},
                               {"NOFAT.D88", "読めませんでした : C:\\X\\NOFAT.D88 ("},
                               {"TRUNC.LZH", "読めませんでした : C:\\X\\TRUNC.LZH ("}};
    Piped r = piped("/L 'C:\\X' '*.*'");
    EXPECT_EQ(r.code, 2) << r.err;
    for (const Case& c : unreadable) EXPECT_NE(r.err.find(c.line), std::string::npos) << c.file << "\n" << r.err;
    std::vector<std::string> about;
    for (const std::string& line : lines(r.err))
        if (line.find("NOTES.IMG") != std::string::npos) about.push_back(line);
    EXPECT_EQ(about, std::vector<std::string>{"書庫ではありません : C:\\X\\NOTES.IMG"}) << r.err;
    // What leading bytes hide without an end record to find it by is no ZIP.
    EXPECT_NE(r.err.find("書庫ではありません : C:\\X\\JUNK.ZIP\n"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("GOOD.LZH>FOUND.TXT\n"), std::string::npos) << r.out;
    // A plain file alone is no damage.
    fs::remove_all(cPath("X"));
    writeFile("X/NOTES.IMG", "notes, not an image\r\n");
    r = piped("/L 'C:\\X' '*.*'");
    EXPECT_EQ(r.code, 0) << r.err;
}

// A container inside another is named as the user knows it, by the disk
// archive and the members leading to it, never by its copy in the work area.
TEST_F(ArchiverChildTest, AnUnreadableInnerContainerIsNamedByItsChain)
{
    copyFixture("TRUNC.LZH", "trunc.lzh");
    std::string cut = readHostFile(cPath("trunc.lzh"));
    std::string mid = storedArchive({{"CUT.LZH", cut}, {"OK.TXT", "ok\r\n"}});
    writeFile("N/NEST.LZH", storedArchive({{"MID.LZH", mid}, {"CUT.LZH", cut}}));
    Piped r = piped("/N 'C:\\N' '*.*'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("読めませんでした : C:\\N\\NEST.LZH>CUT.LZH ("), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("読めませんでした : C:\\N\\NEST.LZH>MID.LZH>CUT.LZH ("), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("$ZEK"), std::string::npos) << r.err;
    // An inner member whose bytes fail their check.
    std::string bad = storedArchive({{"BAD.LZH", storedArchive({{"IN.TXT", "in\r\n"}})}});
    bad[bad.size() - 5] ^= 0x55;
    writeFile("N/NEST.LZH", storedArchive({{"MID.LZH", bad}}));
    r = piped("/N 'C:\\N' '*.*'");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("解凍できませんでした : C:\\N\\NEST.LZH>MID.LZH -> BAD.LZH"), std::string::npos) << r.err;
}

// A bomb (an inner archive past ZEK_LHA_LIMIT) is skipped with its message;
// the next inner archive is still searched.
TEST_F(ArchiverChildTest, AMemberPastTheSizeLimitIsSkippedAndTheSearchGoesOn)
{
    std::string big = storedArchive({{"BOMB.DAT", std::string(50000, 'b')}});
    std::string small = storedArchive({{"AFTER.TXT", "after\r\n"}});
    writeFile("ARC/OUTER.LZH", storedArchive({{"BIG.LZH", big}, {"SMALL.LZH", small}}));
    Piped r = piped("/N 'C:\\ARC' '*.*'", "ZEK_LHA_LIMIT=10000");
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("larger than the work area allows"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("解凍できませんでした : C:\\ARC\\OUTER.LZH -> BIG.LZH"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("テンポラリ"), std::string::npos) << r.err;
    EXPECT_NE(r.out.find("OUTER.LZH>SMALL.LZH>AFTER.TXT\n"), std::string::npos) << r.out;
}

// Listing makes no work directory: with a file where it would go, archives
// and images are still listed; only an inner archive needs it.
TEST_F(ArchiverChildTest, AListingNeedsNoWorkDirectory)
{
    copyFixture("TOOLS.LZH", "ARC/TOOLS.LZH");
    MemberMap members;
    ASSERT_TRUE(makeIso(root, cPath("ARC/CD.ISO"), "-J", &members));
    writeFile("TMP/$ZEK", "a file where the work directory would go");
    EXPECT_EQ(search({"/L", "C:\\ARC", "*.TXT"}), 1);
    EXPECT_EQ(storedTexts(), (std::vector<std::string>{"CD.ISO       >README.TXT", "CD.ISO       >日本語.TXT", "TOOLS.LZH    >READ.TXT",
                                                       "TOOLS.LZH    >DOC.TXT", "TOOLS.LZH    >MANUAL.TXT",
                                                       "TOOLS.LZH    >NOTES.TXT"}));
}

// An Esc typed while the archiver lists brings the stop prompt at once,
// while the archiver still works; going on finishes that listing.
TEST_F(ArchiverChildTest, EscWhileTheArchiverListsAsksToStopAtOnce)
{
    copyFixture("TOOLS.LZH", "ARC/TOOLS.LZH");
    std::string go = root + "/go";
    writeFile("held-lha", "#!/bin/sh\nwhile [ ! -f " + shellQuote(go) + " ]; do sleep 0.05; done\nexec " +
                              shellQuote(ZEK_LHA_BINARY) + " \"$@\"\n");
    chmod(cPath("held-lha").c_str(), 0755);
    std::vector<std::string> env = {"ZEK_DRIVES=C=" + cDir, "TMP=C:\\TMP", "LC_ALL=C.UTF-8", "HOME=" + root + "/home",
                                    "ZEK_LHA=" + cPath("held-lha"), "ZEKS", "ZEKP", "ZEKD"};
    TmuxSession s(shellQuote(ZEK_BINARY) + " /L 'C:\\ARC' '*.TXT'", env, cDir);
    ASSERT_TRUE(s.ok()) << s.error();
    ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
    s.sendKey("Enter");
    ASSERT_TRUE(s.waitFor(" 検索中..."));
    s.sendKey("Escape");
    EXPECT_TRUE(s.waitFor(" 検索中...[ESC]:中止  [OTHER]:続行")) << "the prompt waits for the archiver";
    std::ofstream(go) << "";
    s.sendKey("Space");
    EXPECT_TRUE(s.waitFor("TOOLS.LZH    >READ.TXT", 20000));
}

// Answers asked ahead and never taken (no member name matches, so no
// member is read) hold nothing up: the walk goes on to the one container
// whose member matches, after more than the answers held ahead.
TEST_F(ArchiverChildTest, AnswersAskedAheadAndNeverTakenHoldNothingUp)
{
    fs::create_directories(cPath("A"));
    std::string make = "cd " + shellQuote(cPath("A"));
    for (int i = 0; i < 60; ++i) {
        std::string n = "F" + std::to_string(100 + i);
        writeFile("A/" + n, "zekneedle in " + n);
        make += " && gzip -n " + n + " && mv " + n + ".gz " + n + ".GZ";
    }
    writeFile("A/LAST.DOC", "the zekneedle that counts");
    make += " && gzip -n LAST.DOC && mv LAST.DOC.gz LAST.DOC.GZ";
    ASSERT_EQ(runShell(make), 0);
    Piped r = piped("/L 'C:\\A' '*.DOC' --contains zekneedle");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, cPath("A/LAST.DOC.GZ>LAST.DOC") + "\n") << r.err;
}

// Containers read ahead: Esc while the walk waits for their children shows
// the stop prompt at once; a key to go on gets every result once the
// children answer, a second Esc ends the run and its work area. The children
// are held (a script that bears our own archiver's mark, so that zek serves
// it as its own, waits before it runs the program).
TEST_F(ArchiverChildTest, EscWhileContainersAreReadAheadAsksToStopAtOnce)
{
    for (const std::string answer : {"Space", "Escape"}) {
        SCOPED_TRACE(answer);
        fs::remove_all(cPath("ARC"));
        fs::create_directories(cPath("ARC"));
        std::string make = "cd " + shellQuote(cPath("ARC"));
        for (const std::string n : {"ALPHA", "BETA", "GAMMA"}) {
            writeFile("ARC/" + n, "a zekneedle in " + n);
            make += " && gzip -n " + n + " && mv " + n + ".gz " + n + ".GZ";
        }
        ASSERT_EQ(runShell(make), 0);
        std::string go = root + "/go";
        fs::remove(go);
        writeFile("held-lha", "#!/bin/sh\n# " ZEK_LHA_MARK_PREFIX ZEK_LHA_LISTING_ID "\nwhile [ ! -f " + shellQuote(go) +
                                  " ]; do sleep 0.05; done\nexec " + shellQuote(ZEK_LHA_BINARY) + " \"$@\"\n");
        chmod(cPath("held-lha").c_str(), 0755);
        std::vector<std::string> env = {"ZEK_DRIVES=C=" + cDir, "TMP=C:\\TMP", "LC_ALL=C.UTF-8", "HOME=" + root + "/home",
                                        "ZEK_LHA=" + cPath("held-lha"), "ZEKS", "ZEKP", "ZEKD"};
        TmuxSession s(shellQuote(ZEK_BINARY) + " /L 'C:\\ARC' '*.*' --contains zekneedle", env, cDir);
        ASSERT_TRUE(s.ok()) << s.error();
        ASSERT_TRUE(s.waitFor("[ESC]:中止  [OTHER]:続行"));
        s.sendKey("Enter");
        ASSERT_TRUE(s.waitFor(" 検索中..."));
        s.sendKey("Escape");
        EXPECT_TRUE(s.waitFor(" 検索中...[ESC]:中止  [OTHER]:続行")) << "the prompt waits for no child";
        std::ofstream(go) << "";
        s.sendKey(answer);
        if (answer == "Space") {
            EXPECT_TRUE(s.waitFor("GAMMA.GZ", 20000)) << s.capture();
            EXPECT_NE(s.capture().find("ALPHA.GZ"), std::string::npos) << s.capture();
        } else {
            EXPECT_EQ(s.exitCode(30000), 1);
            EXPECT_FALSE(exists("TMP/$ZEK"));
        }
    }
}

// A listing made in zek's own process asks as it goes whether to stop (an
// Esc and its prompt) and ends at once when told to; untold, it is whole.
int stopQuestions;
bool stopAtOnce() { return ++stopQuestions > 0; }
bool goOn()
{
    ++stopQuestions;
    return false;
}

TEST_F(ArchiverChildTest, AListingInThisProcessAsksAsItGoesWhetherToStop)
{
    std::vector<std::pair<std::string, std::string>> members;
    for (int i = 0; i < 1000; ++i) members.push_back({"F" + std::to_string(10000 + i) + ".TXT", "x"});
    writeFile("MANY.LZH", storedArchive(members));
    const std::string path = cPath("MANY.LZH");
    auto listed = [](const std::string& listing) {
        return std::count_if(listing.begin(), listing.end(), [](char c) { return c == '\n'; });
    };
    std::string listing, messages;
    stopQuestions = 0;
    EXPECT_EQ(listArchiveText(path.c_str(), true, &listing, &messages, goOn), 0) << messages;
    EXPECT_EQ(stopQuestions, 1000 / LISTING_ASK_EVERY);
    const long whole = listed(listing);
    EXPECT_GE(whole, 1000);
    listing.clear();
    stopQuestions = 0;
    EXPECT_EQ(listArchiveText(path.c_str(), true, &listing, &messages, stopAtOnce), LISTING_STOPPED);
    EXPECT_EQ(stopQuestions, 1);
    EXPECT_LT(listed(listing), whole - 1000 + LISTING_ASK_EVERY);
}

}  // namespace
