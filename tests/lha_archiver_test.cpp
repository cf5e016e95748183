// zek-lha, run as the program runs it: listings read back the way the
// search reads them, members extracted from the jlha-made fixtures compared
// with their sources, hand-made archives for the unsafe names, and damaged
// archives under the sanitizers.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "harness.h"
#include "image_fixtures.h"
#include "lzh_builder.h"
#include "core/utf8.h"
#include "search/search.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

const std::string FIXTURES = ZEK_FIXTURES;

void spit(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Runs zek-lha with `args` (each quoted) in `dir`, UTC clock, UTF-8 host.
Result runLha(const std::string& dir, const std::vector<std::string>& args,
              const std::string& locale = "C.UTF-8")
{
    char errName[] = "/tmp/zeklha-err.XXXXXX";
    int fd = mkstemp(errName);
    if (fd >= 0) close(fd);
    std::string cmd = "cd " + shellQuote(dir) + " && TZ=UTC LC_ALL=" + locale + " " + shellQuote(ZEK_LHA_BINARY);
    for (const std::string& a : args) cmd += " " + shellQuote(a);
    cmd += " 2>" + shellQuote(errName);
    Result r;
    r.status = runShell(cmd, &r.out);
    r.err = readHostFile(errName);
    unlink(errName);
    return r;
}

// The member names as the search reads a listing (image_fixtures.h).
std::vector<std::string> readerNames(const std::string& listing) { return listedNames(listing); }

const std::string NIHONGO = "\x93\xFA\x96\x7B\x8C\xEA.TXT";   // 日本語.TXT in CP932
const std::string SOFUTO = "\x83\x5C\x83\x74\x83\x67.TXT";     // ソフト.TXT, 0x5C trail byte
const std::string VERY_LONG =
    "VERY_LONG_MEMBER_NAME_THAT_DOES_NOT_FIT_INTO_ONE_LISTING_LINE_OF_SEVENTY_NINE_BYTES.TXT";

class ZekLhaTest : public TempDirTest {
protected:
    ZekLhaTest() : TempDirTest("zeklha") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        fs::create_directories(root + "/work");
    }
    std::string work() const { return root + "/work"; }
    std::set<std::string> workFiles() const
    {
        std::set<std::string> out;
        for (const auto& e : fs::directory_iterator(work())) out.insert(e.path().filename().string());
        return out;
    }
};

// ---- Listing

// Every committed archive's listing is stored whole (lha_list_NAME.txt, a
// nested one's as lha_list_src_NAME.txt); ZEK_UPDATE_SCREENS=1 writes them
// afresh, to be checked by eye.
TEST_F(ZekLhaTest, ListingMatchesGoldenFilesByteForByte)
{
    struct Case {
        std::string archive, stored;
        bool damaged;
    };
    const std::vector<Case> cases = {
        {"TOOLS.LZH", "TOOLS", false},       {"JAPAN.LZH", "JAPAN", false},       {"LONGNAME.LZH", "LONGNAME", false},
        {"EMPTY.LZH", "EMPTY", false},       {"OUTER.LZH", "OUTER", false},       {"SUBDIR.LZH", "SUBDIR", false},
        {"LOWER.LZH", "LOWER", false},       {"BADDATA.LZH", "BADDATA", false},   {"TRUNC.LZH", "TRUNC", true},
        {"BADHDR.LZH", "BADHDR", true},      {"src/INNER.LZH", "src_INNER", false}, {"src/DEEP.LZH", "src_DEEP", false},
        {"src/inner.lzh", "src_inner", false},
    };
    const char* update = std::getenv("ZEK_UPDATE_SCREENS");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        Result r = runLha(FIXTURES, {"l", c.archive});
        EXPECT_EQ(r.status != 0, c.damaged);
        EXPECT_EQ(r.err.empty(), !c.damaged) << r.err;
        std::string stored = FIXTURES + "/lha_list_" + c.stored + ".txt";
        if (update && std::string(update) == "1") spit(stored, r.out);
        EXPECT_EQ(r.out, readHostFile(stored));
    }
}

// A listing line is at most 79 bytes with its line feed, unless the name it
// begins with is longer than its 12-byte field: the name is never cut, and
// that line holds it whole with all its figures.
bool fitsListingLine(const std::string& line)
{
    if (line.size() + 1 <= 79) return true;
    size_t end = line.find(' ', 2);
    return line.rfind("  ", 0) == 0 && end != std::string::npos && end - 2 > 12;
}

TEST_F(ZekLhaTest, ListingGivesTheReaderEveryMemberNameAsStored)
{
    struct Case {
        std::string archive;
        std::vector<std::string> names;
    };
    const std::vector<Case> cases = {
        {"TOOLS.LZH", {"READ.TXT", "DOC.TXT", "PROG.DAT", "MANUAL.TXT", "NOTES.TXT"}},
        {"OUTER.LZH", {"INNER.LZH", "README.TXT"}},
        {"src/INNER.LZH", {"DEEP.LZH", "FILE.DOC"}},
        {"src/DEEP.LZH", {"README.TXT"}},
        {"JAPAN.LZH", {NIHONGO, SOFUTO, "ASCII.TXT"}},
        {"SUBDIR.LZH", {"TOP.TXT", "SUB\\IN_SUB.TXT"}},   // the SUB/ entry is not a member; its folder is kept
        {"LONGNAME.LZH", {"LONGMEMBERNAME.TXT", VERY_LONG, "SHORT.TXT"}},   // never cut
        {"LOWER.LZH", {"inner.lzh", "Readme.Txt"}},
        {"src/inner.lzh", {"low.txt"}},
        {"EMPTY.LZH", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        Result r = runLha(FIXTURES, {"l", c.archive});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readerNames(r.out), c.names);
        std::vector<std::string> ls = lines(r.out);
        ASSERT_GE(ls.size(), 7u);
        EXPECT_NE(ls[0].find(c.archive), std::string::npos) << "archive name in the headings";
        EXPECT_EQ(ls[5 + c.names.size()][0], '-') << "closing line";
        for (const std::string& l : ls) EXPECT_TRUE(fitsListingLine(l)) << "with its line feed: " << l;
    }
}

TEST_F(ZekLhaTest, NoListingLineIsLongerThan79BytesEvenForALongArchivePath)
{
    std::string deep = work() + "/" + std::string(60, 'd') + "/" + std::string(60, 'e');
    fs::create_directories(deep);
    fs::copy_file(FIXTURES + "/LONGNAME.LZH", deep + "/LONGNAME.LZH");
    Result r = runLha(work(), {"l", deep + "/LONGNAME.LZH"});
    EXPECT_EQ(r.status, 0);
    std::vector<std::string> ls = lines(r.out);
    for (const std::string& l : ls) EXPECT_TRUE(fitsListingLine(l)) << "with its line feed: " << l;
    EXPECT_NE(ls[0].find("LONGNAME.LZH"), std::string::npos);
    EXPECT_EQ(readerNames(r.out).size(), 3u);
}

TEST_F(ZekLhaTest, AnArchivePathWithALineFeedKeepsTheHeadingsInPlace)
{
    fs::copy_file(FIXTURES + "/OUTER.LZH", work() + "/A\nB.LZH");
    Result r = runLha(work(), {"l", "A\nB.LZH"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readerNames(r.out), (std::vector<std::string>{"INNER.LZH", "README.TXT"}));
}

TEST_F(ZekLhaTest, BrokenArchivesListWhatCouldBeReadAndFail)
{
    struct Case {
        std::string archive;
        std::vector<std::string> names;
        std::string message;
    };
    spit(work() + "/TEXT.LZH", "This is not an archive at all, just some text.\n");
    spit(work() + "/ZERO.LZH", "");
    const std::vector<Case> cases = {
        {FIXTURES + "/TRUNC.LZH", {"READ.TXT", "DOC.TXT"}, "truncated"},
        {FIXTURES + "/BADHDR.LZH", {"READ.TXT"}, "header"},
        {work() + "/TEXT.LZH", {}, "not an LZH archive"},
        {work() + "/MISSING.LZH", {}, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        Result r = runLha(work(), {"l", c.archive});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_EQ(readerNames(r.out), c.names);
    }
    // An empty file holds no members; that is not an error.
    Result r = runLha(work(), {"l", "ZERO.LZH"});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(readerNames(r.out).empty());
}

// ---- Extraction

TEST_F(ZekLhaTest, ExtractedMembersAreByteIdenticalToTheirSources)
{
    struct Case {
        std::string archive;
        std::string member;   // as asked for
        std::string file;     // the name written (UTF-8 host)
        std::string source;   // under fixtures/src
    };
    const std::vector<Case> cases = {
        {"TOOLS.LZH", "READ.TXT", "READ.TXT", "READ.TXT"},          // lh0
        {"TOOLS.LZH", "DOC.TXT", "DOC.TXT", "DOC.TXT"},             // lh5
        {"TOOLS.LZH", "PROG.DAT", "PROG.DAT", "PROG.DAT"},
        {"TOOLS.LZH", "MANUAL.TXT", "MANUAL.TXT", "MANUAL.TXT"},    // lh6
        {"TOOLS.LZH", "notes.txt", "NOTES.TXT", "NOTES.TXT"},       // lh7, case ignored
        {"OUTER.LZH", "INNER.LZH", "INNER.LZH", "INNER.LZH"},       // level 2
        {"OUTER.LZH", "README.TXT", "README.TXT", "OUTER_README.TXT"},
        {"src/INNER.LZH", "DEEP.LZH", "DEEP.LZH", "DEEP.LZH"},      // level 1
        {"src/DEEP.LZH", "README.TXT", "README.TXT", "DEEP_README.TXT"},   // level 0
        {"JAPAN.LZH", NIHONGO, "日本語.TXT", "JAPAN.TXT"},
        {"JAPAN.LZH", "\x83\x5C\x83\x74\x83\x67.txt", "ソフト.TXT", "SOFT.TXT"},
        {"JAPAN.LZH", "日本語.TXT", "日本語.TXT", "JAPAN.TXT"},     // host form also answers
        {"SUBDIR.LZH", "SUB\\IN_SUB.TXT", "IN_SUB.TXT", "IN_SUB.TXT"},   // asked by its path, written by its name
        {"SUBDIR.LZH", "sub/in_sub.txt", "IN_SUB.TXT", "IN_SUB.TXT"},
        {"SUBDIR.LZH", "IN_SUB.TXT", "IN_SUB.TXT", "IN_SUB.TXT"},   // a catalogue of old: by its name alone
        {"LONGNAME.LZH", "LONGMEMBERNAME.TXT", "LONGMEMBERNAME.TXT", "LONGMEMBERNAME.TXT"},
        {"LONGNAME.LZH", VERY_LONG, VERY_LONG, "VERYLONG.TXT"},
        {"LONGNAME.LZH", VERY_LONG.substr(0, 76), VERY_LONG, "VERYLONG.TXT"},   // the cut form of old
        {"LOWER.LZH", "INNER.LZH", "inner.lzh", "inner.lzh"},
        {"LOWER.LZH", "README.TXT", "Readme.Txt", "Readme.Txt"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + " " + c.member);
        fs::remove_all(work());
        fs::create_directories(work());
        Result r = runLha(work(), {"e", "-a0n2", FIXTURES + "/" + c.archive, c.member});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(workFiles(), std::set<std::string>{c.file});
        EXPECT_EQ(readHostFile(work() + "/" + c.file), readHostFile(FIXTURES + "/src/" + c.source));
    }
}

TEST_F(ZekLhaTest, ASelfExtractingArchiveIsReadPastItsProgram)
{
    std::string program = "MZ" + std::string(300, '\x90') + "program text";
    spit(work() + "/SFX.LZH", program + readHostFile(FIXTURES + "/TOOLS.LZH"));
    Result l = runLha(work(), {"l", "SFX.LZH"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(readerNames(l.out), (std::vector<std::string>{"READ.TXT", "DOC.TXT", "PROG.DAT", "MANUAL.TXT", "NOTES.TXT"}));
    EXPECT_EQ(runLha(work(), {"e", "SFX.LZH", "DOC.TXT", "NOTES.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/DOC.TXT"), readHostFile(FIXTURES + "/src/DOC.TXT"));
    EXPECT_EQ(readHostFile(work() + "/NOTES.TXT"), readHostFile(FIXTURES + "/src/NOTES.TXT"));
}

TEST_F(ZekLhaTest, NestedArchivesExtractLevelByLevelAsTheSearchDoes)
{
    fs::create_directories(work() + "/one/two");
    EXPECT_EQ(runLha(work() + "/one", {"e", "-a0n2", FIXTURES + "/OUTER.LZH", "INNER.LZH"}).status, 0);
    EXPECT_EQ(runLha(work() + "/one/two", {"e", "-a0n2", "../INNER.LZH", "DEEP.LZH"}).status, 0);
    Result deep = runLha(work() + "/one/two", {"l", "DEEP.LZH"});
    EXPECT_EQ(readerNames(deep.out), std::vector<std::string>{"README.TXT"});
    EXPECT_EQ(runLha(work() + "/one/two", {"e", "-a0", "DEEP.LZH", "README.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/one/two/README.TXT"), readHostFile(FIXTURES + "/src/DEEP_README.TXT"));
}

TEST_F(ZekLhaTest, SeveralMembersInOneCallAndAPosixLocaleCountingAsUtf8)
{
    Result r = runLha(work(), {"e", FIXTURES + "/JAPAN.LZH", "ascii.txt", NIHONGO}, "C");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(workFiles(), (std::set<std::string>{"ASCII.TXT", "日本語.TXT"}));
    EXPECT_EQ(r.out, "");
}

TEST_F(ZekLhaTest, FailuresLeaveNoFileUnderTheMemberName)
{
    struct Case {
        std::string archive;
        std::string member;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"BADDATA.LZH", "READ.TXT", "CRC"},
        {"TRUNC.LZH", "DOC.TXT", "truncated"},
        {"BADHDR.LZH", "DOC.TXT", "header"},
        {"TOOLS.LZH", "NOPE.TXT", "no such member"},
        {"EMPTY.LZH", "READ.TXT", "no such member"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive + " " + c.member);
        Result r = runLha(work(), {"e", "-a0", FIXTURES + "/" + c.archive, c.member});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
        EXPECT_TRUE(workFiles().empty()) << "no partial or temporary file";
    }
}

TEST_F(ZekLhaTest, AWriteErrorLeavesNoPartialFile)
{
    // A file size limit of 2 KiB (the user's, not the member cap): DOC.TXT
    // (4065 bytes) cannot be written whole, which is a write error, a lack of
    // room (status 75) for zek.
    std::string cmd = "cd " + shellQuote(work()) + " && ulimit -f 2 && " + shellQuote(ZEK_LHA_BINARY) + " e " +
                      shellQuote(FIXTURES + "/TOOLS.LZH") + " DOC.TXT READ.TXT 2>&1";
    std::string out;
    EXPECT_EQ(runShell(cmd, &out), 75);
    EXPECT_NE(out.find("write error"), std::string::npos) << out;
    EXPECT_EQ(workFiles(), std::set<std::string>{"READ.TXT"});
}

TEST_F(ZekLhaTest, AGoodMemberIsWrittenWhileAnotherFailsAndAnOldFileSurvivesAFailure)
{
    spit(work() + "/READ.TXT", "old\n");
    Result r = runLha(work(), {"e", FIXTURES + "/BADDATA.LZH", "READ.TXT", "DOC.TXT"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(readHostFile(work() + "/READ.TXT"), "old\n");
    EXPECT_EQ(readHostFile(work() + "/DOC.TXT"), readHostFile(FIXTURES + "/src/DOC.TXT"));
    EXPECT_EQ(workFiles(), (std::set<std::string>{"READ.TXT", "DOC.TXT"}));
    // A good copy replaces the old file.
    EXPECT_EQ(runLha(work(), {"e", FIXTURES + "/TOOLS.LZH", "READ.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/READ.TXT"), readHostFile(FIXTURES + "/src/READ.TXT"));
}

// ---- Hand-made archives for the unsafe cases

// A level 3 header (32-bit sizes) with stored data and a file name header.
std::string level3Member(const std::string& name, const std::string& data)
{
    std::string ext = std::string(1, '\x01') + name + le(0, 4);
    std::string h = le(4, 2) + "-lh0-" + le(data.size(), 4) + le(data.size(), 4) + le(800000000u, 4);
    h += '\x20';
    h += '\x03';
    h += le(crc16(data), 2);
    h += 'M';   // MS-DOS: liblhasa itself would fold these names to lower case
    size_t total = h.size() + 4 + 4 + ext.size();
    h += le(static_cast<uint32_t>(total), 4) + le(static_cast<uint32_t>(ext.size()), 4) + ext;
    return h + data;
}

// A level 1 header with stored data, the given OS byte and extended headers
// (type, data), which count as part of the packed size.
std::string level1Member(const std::string& name, const std::string& data, char os,
                         const std::vector<std::pair<int, std::string>>& ext = {})
{
    std::string exts;
    for (size_t i = 0; i < ext.size(); ++i) {
        exts += static_cast<char>(ext[i].first) + ext[i].second;
        size_t next = i + 1 < ext.size() ? 1 + ext[i + 1].second.size() + 2 : 0;
        exts += le(static_cast<uint32_t>(next), 2);
    }
    size_t first = ext.empty() ? 0 : 1 + ext[0].second.size() + 2;
    uint32_t dosTime = ((1996u - 1980u) << 25) | (7u << 21) | (4u << 16) | (12u << 11);
    std::string h = "-lh0-" + le(static_cast<uint32_t>(exts.size() + data.size()), 4) + le(data.size(), 4) +
                    le(dosTime, 4);
    h += '\x20';
    h += '\x01';
    h += static_cast<char>(name.size());
    h += name + le(crc16(data), 2);
    h += os;
    h += le(static_cast<uint32_t>(first), 2);
    unsigned sum = 0;
    for (unsigned char c : h) sum += c;
    return std::string(1, static_cast<char>(h.size())) + static_cast<char>(sum & 0xFF) + h + exts + data;
}

std::string be(uint32_t v)
{
    std::string out;
    for (int i = 3; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// A file as MacLHA stores it: a MacBinary header naming it (and its Unix
// time, in the 1904-based Mac form), the data fork, padding to 128 bytes.
std::string macBinary(const std::string& name, const std::string& fork, uint32_t unixTime)
{
    std::string h(128, '\0');
    h[1] = static_cast<char>(name.size());
    h.replace(2, name.size(), name);
    h.replace(65, 8, "TEXTttxt");
    h.replace(83, 4, be(static_cast<uint32_t>(fork.size())));
    h.replace(95, 4, be(unixTime + 2082844800u));
    std::string out = h + fork;
    out.append((128 - out.size() % 128) % 128, '\0');
    return out;
}

// An Amiga name field: the name, a NUL, the file's comment.
std::string withComment(const std::string& name, const std::string& comment)
{
    return name + std::string(1, '\0') + comment;
}

// A listing line's fields: the name, then the sizes.
std::vector<std::string> words(const std::string& line)
{
    std::vector<std::string> out;
    std::stringstream ss(line);
    std::string w;
    while (ss >> w) out.push_back(w);
    return out;
}

std::string upper(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

bool isAsciiText(const std::string& s)
{
    for (unsigned char c : s)
        if (c >= 0x80 || c < 0x20) return false;
    return true;
}

// Amiga archivers put a file comment after a NUL in the name; MacLHA wraps
// the data in MacBinary. Both list and extract as the library's own reader
// gives them, and so does every other header kind: levels 0 to 3, the OS
// bytes the library treats apart, a directory entry, and the fixtures'
// compressed members. Member N of the listing is member N of the reader,
// with the same size and, extracted, the same bytes.
TEST_F(ZekLhaTest, ListingAndExtractionMatchTheLibrarysOwnReader)
{
    const std::string fork(6829, 'g');
    const std::string wrapped = macBinary("gpl-2.gz", fork, 800000000u);
    ASSERT_EQ(wrapped.size(), 7040u);
    struct Case {
        std::string archive;   // a fixture, or a name for `data`
        std::string data;
        std::vector<std::string> names;   // the listing's, when checked
    };
    std::vector<Case> cases = {
        {"AMIGA0.LZH", level0Member(withComment("metadata.txt", "This is a comment on the file."), "meta\n") +
                           std::string(1, '\0'), {"metadata.txt"}},
        {"AMIGA2.LZH", level2Member({{1, withComment("metadata.txt", "This is a comment")}}, "meta2\n", 'A') +
                           std::string(1, '\0'), {"metadata.txt"}},
        {"AMIGAPATH.LZH", level0Member(withComment("DIR\\NOTE.TXT", "see \\other/thing"), "note\n") +
                              std::string(1, '\0'), {"DIR\\NOTE.TXT"}},
        {"AMIGA1.LZH", level1Member(withComment("readme", "comment"), "r1\n", 'A') + std::string(1, '\0'),
         {"readme"}},
        {"MAC.LZH", level2Member({{1, "gpl-2.gz"}}, wrapped, 'm') + level1Member("plain.txt", "not wrapped\n", 'm') +
                        std::string(1, '\0'), {"gpl-2.gz", "plain.txt"}},
        {"MACODD.LZH", level2Member({{1, "other.bin"}}, wrapped, 'm') + std::string(1, '\0'), {"other.bin"}},
        {"KINDS.LZH", level0Member("L0.TXT", "zero\n") + level1Member("L1.TXT", "one\n", 'U') +
                          level1Member("DOS1.TXT", "dos\n", 'M', {{1, "EXT1.TXT"}}) +
                          level2Member({{2, std::string("SUB\xFF")}}, "", 'U', "-lhd-") +
                          level2Member({{2, std::string("SUB\xFF")}, {1, "L2.TXT"}}, "two\n", 'U') +
                          level2Member({{1, "J.TXT"}}, "java\n", 'J') + level3Member("L3.TXT", "three\n") +
                          std::string(1, '\0'), {}},
        {"TOOLS.LZH", "", {}},   {"OUTER.LZH", "", {}},   {"JAPAN.LZH", "", {}},
        {"SUBDIR.LZH", "", {}},  {"LONGNAME.LZH", "", {}}, {"LOWER.LZH", "", {}},
    };
    // LArc's and PMarc's archives, and self-extracting ones of LHA, LHarc,
    // LArc and PMarc, as liblhasa's source package keeps them (long.lzs has
    // a -lz5- copy command across the end of the head read at first).
    const std::string corpus = ZEK_LHASA_ARCHIVES;
    for (const char* sample : {"larc333/initial.lzs", "larc333/long.lzs", "larc333/lz4.lzs", "larc333/lz5.lzs",
                               "larc333/subdir.lzs", "larc333/sfx.com", "pmarc124/mtcd.pma", "pmarc124/pm0.pma",
                               "pmarc124/pm1.pma", "pmarc124/pm1_long.pma", "pmarc2/comment.pma", "pmarc2/long.pma",
                               "pmarc2/pm0.pma", "pmarc2/pm2.pma", "pmarc2/sfx.com", "lha213/sfx.exe",
                               "lha255e/sfx.exe", "lharc113/sfx.com", "lhmelt_16536/sfx_winsfx32_213.exe"})
        if (fs::exists(corpus + "/" + sample)) cases.push_back({corpus + "/" + sample, "", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const std::string archive = c.data.empty() ? (c.archive[0] == '/' ? c.archive : FIXTURES + "/" + c.archive)
                                                   : work() + "/" + c.archive;
        if (!c.data.empty()) spit(archive, c.data);
        const std::string ref = root + "/ref";
        fs::remove_all(ref);
        fs::create_directories(ref);
        std::string refList;
        ASSERT_EQ(runShell(shellQuote(std::string(LHASA_READER_BINARY)) + " " + shellQuote(archive) + " " + shellQuote(ref), &refList), 0);
        std::vector<std::string> refLines = lines(refList);
        Result l = runLha(work(), {"l", archive});
        EXPECT_EQ(l.status, 0) << l.err;
        std::vector<std::string> names = readerNames(l.out);
        if (!c.names.empty()) {
            EXPECT_EQ(names, c.names);
        }
        ASSERT_EQ(names.size(), refLines.size()) << l.out << refList;
        std::vector<std::string> listing = lines(l.out);
        for (size_t i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i]);
            std::vector<std::string> mine = words(listing[5 + i]), theirs = words(refLines[i]);
            ASSERT_EQ(theirs.size(), 2u);
            // (A name too long for the line pushes the figures out.)
            if (mine.size() >= 2) {
                EXPECT_EQ(mine[1], theirs[1]) << "size";
            }
            // The library folds DOS names to lower case and splits Shift-JIS
            // names at 0x5C trail bytes; zek-lha keeps the stored bytes, and
            // lists a member by its path in the archive's folders.
            if (isAsciiText(names[i])) {
                EXPECT_EQ(upper(memberBaseName(names[i].c_str())), upper(theirs[0]));
            }
            fs::path out = root + "/out";
            fs::remove_all(out);
            fs::create_directories(out);
            Result e = runLha(out, {"e", archive, names[i]});
            EXPECT_EQ(e.status, 0) << e.err;
            std::set<std::string> written;
            for (const auto& f : fs::directory_iterator(out)) written.insert(f.path().filename().string());
            ASSERT_EQ(written.size(), 1u);
            EXPECT_EQ(readHostFile((out / *written.begin()).string()), readHostFile(ref + "/" + std::to_string(i + 1)));
        }
    }
    // The data fork alone, as the library's reader gives it; a member whose
    // MacBinary header names another file is not MacLHA's and stays whole.
    fs::create_directories(work() + "/mac");
    EXPECT_EQ(runLha(work() + "/mac", {"e", work() + "/MAC.LZH", "gpl-2.gz", "plain.txt"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/mac/gpl-2.gz"), fork);
    EXPECT_EQ(readHostFile(work() + "/mac/plain.txt"), "not wrapped\n");
    EXPECT_EQ(runLha(work() + "/mac", {"e", work() + "/MACODD.LZH", "other.bin"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/mac/other.bin"), wrapped);
}

TEST_F(ZekLhaTest, HandMadeArchiveIsReadLikeARealOne)
{
    spit(work() + "/HAND.LZH", level0Member("HAND.TXT", "hand made\r\n") + std::string(1, '\0'));
    EXPECT_EQ(readerNames(runLha(work(), {"l", "HAND.LZH"}).out), std::vector<std::string>{"HAND.TXT"});
    EXPECT_EQ(runLha(work(), {"e", "HAND.LZH", "HAND.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/HAND.TXT"), "hand made\r\n");
    // Every header level in one archive: 0, 2 and 3 (1 is in the fixtures).
    spit(work() + "/LEVELS.LZH", level0Member("L0.TXT", "zero\n") + level2Member({{1, "L2.TXT"}}, "two\n") +
                                     level3Member("L3.TXT", "three\n") + std::string(1, '\0'));
    Result l = runLha(work(), {"l", "LEVELS.LZH"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(readerNames(l.out), (std::vector<std::string>{"L0.TXT", "L2.TXT", "L3.TXT"}));
    EXPECT_EQ(runLha(work(), {"e", "LEVELS.LZH", "L3.TXT", "L0.TXT", "L2.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/L0.TXT") + readHostFile(work() + "/L2.TXT") + readHostFile(work() + "/L3.TXT"),
              "zero\ntwo\nthree\n");
}

TEST_F(ZekLhaTest, ANameWithoutAHostFormKeepsItsBytes)
{
    const std::string raw = "BAD\xFD.TXT";   // 0xFD is no CP932 character
    spit(work() + "/RAW.LZH", level0Member(raw, "raw\n") + std::string(1, '\0'));
    Result r = runLha(work(), {"e", "RAW.LZH", raw});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(readHostFile(work() + "/" + raw), "raw\n");
}

// A 0x5C after a lead byte is its trail byte, 0xFD and 0xFE included, as zek
// reads names: the archiver lists and writes the name zek takes for one base
// name, never the part behind the byte.
TEST_F(ZekLhaTest, ABackslashAfterALeadByteIsATrailByteAsInZek)
{
    struct Case {
        std::string stored, listed;
    } cases[] = {
        {"AB\xFD\\C.TXT", "AB\xFD\\C.TXT"},
        {"\xFE\\D.TXT", "\xFE\\D.TXT"},
        {"\xFC\\E.TXT", "\xFC\\E.TXT"},
        {"DIR\xFF\\F.TXT", "DIR\\F.TXT"},   // 0xFF is no lead byte: a separator of its own
        {"DIR\\G.TXT", "DIR\\G.TXT"},
    };
    std::string data;
    for (const Case& c : cases) data += level0Member(c.stored, c.stored + "\n");
    spit(work() + "/LEAD.LZH", data + std::string(1, '\0'));
    std::vector<std::string> listed;
    for (const Case& c : cases) listed.push_back(c.listed);
    Result l = runLha(work(), {"l", "LEAD.LZH"});
    EXPECT_EQ(readerNames(l.out), listed);
    for (const Case& c : cases) {
        EXPECT_TRUE(isMemberPath(c.listed.c_str())) << c.listed;
        EXPECT_EQ(runLha(work(), {"e", "LEAD.LZH", c.listed}).status, 0) << c.listed;
        EXPECT_EQ(readHostFile(work() + "/" + memberBaseName(c.listed.c_str())), c.stored + "\n") << c.listed;
    }
}

TEST_F(ZekLhaTest, PathsInMemberNamesNeverLeaveTheCurrentDirectory)
{
    fs::create_directories(work() + "/cwd");
    std::string archive = work() + "/PATHS.LZH";
    spit(archive, level0Member("..\\..\\UP.TXT", "up\n") + level0Member("../SLASH.TXT", "slash\n") +
                      level0Member("/tmp/zeklha-abs/ABS.TXT", "abs\n") +
                      level0Member("SUB\\..\\DOT.TXT", "dot\n") + std::string(1, '\0'));
    Result l = runLha(work() + "/cwd", {"l", archive});
    // The folders are kept as names, never as a way out: ".." is "__", the
    // leading separator is gone.
    EXPECT_EQ(readerNames(l.out), (std::vector<std::string>{"__\\__\\UP.TXT", "__\\SLASH.TXT",
                                                            "tmp\\zeklha-abs\\ABS.TXT", "SUB\\__\\DOT.TXT"}));
    for (const std::string& name : readerNames(l.out)) EXPECT_TRUE(isMemberPath(name.c_str())) << name;
    Result r = runLha(work() + "/cwd", {"e", archive, "__\\__\\UP.TXT", "SLASH.TXT", "tmp\\zeklha-abs\\ABS.TXT", "DOT.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> inCwd;
    for (const auto& e : fs::directory_iterator(work() + "/cwd")) inCwd.insert(e.path().filename().string());
    EXPECT_EQ(inCwd, (std::set<std::string>{"UP.TXT", "SLASH.TXT", "ABS.TXT", "DOT.TXT"}));
    EXPECT_EQ(workFiles(), (std::set<std::string>{"cwd", "PATHS.LZH"}));
    EXPECT_FALSE(fs::exists(root + "/UP.TXT"));
    EXPECT_FALSE(fs::exists("/tmp/zeklha-abs"));
    // Asking with the path itself finds the same member and writes its base name.
    fs::remove_all(work() + "/cwd");
    fs::create_directories(work() + "/cwd");
    EXPECT_EQ(runLha(work() + "/cwd", {"e", archive, "..\\..\\UP.TXT"}).status, 0);
    EXPECT_TRUE(fs::exists(work() + "/cwd/UP.TXT"));
}

TEST_F(ZekLhaTest, Level2DirectoryAndNameHeadersNeverLeaveTheCurrentDirectory)
{
    fs::create_directories(work() + "/cwd");
    std::string archive = work() + "/L2.LZH";
    spit(archive, level2Member({{2, "..\xFF..\xFF"}, {1, "EVIL.TXT"}}, "evil\n") +
                      level2Member({{1, "../../L2UP.TXT"}}, "up\n") +
                      level2Member({{2, "/etc\xFF"}, {1, "sub\\PASSWD.TXT"}}, "pw\n") + std::string(1, '\0'));
    Result l = runLha(work() + "/cwd", {"l", archive});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(readerNames(l.out), (std::vector<std::string>{"__\\__\\EVIL.TXT", "__\\__\\L2UP.TXT", "etc\\sub\\PASSWD.TXT"}));
    Result r = runLha(work() + "/cwd", {"e", archive, "__\\__\\EVIL.TXT", "L2UP.TXT", "etc\\sub\\PASSWD.TXT"});
    EXPECT_EQ(r.status, 0) << r.err;
    std::set<std::string> inCwd;
    for (const auto& e : fs::directory_iterator(work() + "/cwd")) inCwd.insert(e.path().filename().string());
    EXPECT_EQ(inCwd, (std::set<std::string>{"EVIL.TXT", "L2UP.TXT", "PASSWD.TXT"}));
    EXPECT_EQ(workFiles(), (std::set<std::string>{"cwd", "L2.LZH"}));
    EXPECT_EQ(readHostFile(work() + "/cwd/PASSWD.TXT"), "pw\n");
}

TEST_F(ZekLhaTest, NamesThatCannotBeFilesAreRefused)
{
    std::string archive = work() + "/DOTS.LZH";
    spit(archive, level0Member("..", "dotdot\n") + level0Member("SUB\\.", "dot\n") + std::string(1, '\0'));
    for (const char* member : {"..", "."}) {
        SCOPED_TRACE(member);
        Result r = runLha(work(), {"e", archive, member});
        EXPECT_NE(r.status, 0);
        EXPECT_EQ(workFiles(), std::set<std::string>{"DOTS.LZH"});
    }
}

TEST_F(ZekLhaTest, NothingIsWrittenThroughALinkOrOverADirectory)
{
    std::string archive = work() + "/LINKS.LZH";
    spit(archive, level0Member("LINK.TXT", "evil\n") + level0Member("DANGLE.TXT", "evil\n") +
                      level0Member("ADIR.TXT", "evil\n") + std::string(1, '\0'));
    fs::create_directories(work() + "/cwd/ADIR.TXT");
    spit(root + "/target.txt", "precious\n");
    fs::create_symlink(root + "/target.txt", work() + "/cwd/LINK.TXT");
    fs::create_symlink(root + "/dangling.txt", work() + "/cwd/DANGLE.TXT");
    for (const char* member : {"LINK.TXT", "DANGLE.TXT", "ADIR.TXT"}) {
        SCOPED_TRACE(member);
        Result r = runLha(work() + "/cwd", {"e", archive, member});
        EXPECT_NE(r.status, 0);
        EXPECT_FALSE(r.err.empty());
    }
    EXPECT_EQ(readHostFile(root + "/target.txt"), "precious\n");
    EXPECT_FALSE(fs::exists(root + "/dangling.txt"));
    EXPECT_TRUE(fs::is_symlink(work() + "/cwd/LINK.TXT"));
    EXPECT_TRUE(fs::is_symlink(work() + "/cwd/DANGLE.TXT"));
    EXPECT_TRUE(fs::is_directory(work() + "/cwd/ADIR.TXT"));
    EXPECT_TRUE(fs::is_empty(work() + "/cwd/ADIR.TXT"));
    std::set<std::string> inCwd;
    for (const auto& e : fs::directory_iterator(work() + "/cwd")) inCwd.insert(e.path().filename().string());
    EXPECT_EQ(inCwd, (std::set<std::string>{"LINK.TXT", "DANGLE.TXT", "ADIR.TXT"})) << "no temporary file left";
}

TEST_F(ZekLhaTest, AnInterruptedExtractionLeavesNoPartialFile)
{
    const std::string big(32 << 20, 'z');
    spit(work() + "/BIG.LZH", level0Member("BIG.DAT", big) + std::string(1, '\0'));
    fs::create_directories(work() + "/cwd");
    std::string cmd = "cd " + shellQuote(work() + "/cwd") + " && { " + shellQuote(ZEK_LHA_BINARY) +
                      " e ../BIG.LZH BIG.DAT & pid=$!; sleep 0.02; kill -TERM $pid; wait $pid; echo $?; } 2>/dev/null";
    std::string out;
    runShell(cmd, &out);
    std::set<std::string> inCwd;
    for (const auto& e : fs::directory_iterator(work() + "/cwd")) inCwd.insert(e.path().filename().string());
    if (std::stoi(out) == 0) {   // it finished before the signal came
        EXPECT_EQ(inCwd, std::set<std::string>{"BIG.DAT"});
        EXPECT_EQ(fs::file_size(work() + "/cwd/BIG.DAT"), big.size());
    } else {
        EXPECT_EQ(std::stoi(out), 128 + SIGTERM);
        EXPECT_TRUE(inCwd.empty()) << *inCwd.begin();
    }
}

TEST_F(ZekLhaTest, ControlBytesInANameCannotBreakTheListing)
{
    std::string archive = work() + "/CTRL.LZH";
    spit(archive, level0Member("A\nB\x1b[2J.TXT", "ctrl\n") + level0Member("NEXT.TXT", "next\n") +
                      std::string(1, '\0'));
    Result l = runLha(work(), {"l", archive});
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(readerNames(l.out), (std::vector<std::string>{"A_B_[2J.TXT", "NEXT.TXT"}));
    EXPECT_EQ(l.out.find('\x1b'), std::string::npos);
    EXPECT_EQ(runLha(work(), {"e", archive, "A_B_[2J.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/A_B_[2J.TXT"), "ctrl\n");
}

// A blank would end the name where the search reads it, and '>' would split
// an entry into members that do not exist.
TEST_F(ZekLhaTest, BlanksAndGreaterThanInANameCannotSplitIt)
{
    std::string archive = work() + "/SPLIT.LZH";
    spit(archive, level0Member("SP ACE.TXT", "space\n") + level0Member("GT>X.TXT", "gt\n") +
                      level0Member("NEXT.TXT", "next\n") + std::string(1, '\0'));
    Result l = runLha(work(), {"l", archive});
    EXPECT_EQ(l.status, 0);
    EXPECT_EQ(readerNames(l.out), (std::vector<std::string>{"SP_ACE.TXT", "GT_X.TXT", "NEXT.TXT"}));
    EXPECT_EQ(runLha(work(), {"e", archive, "SP_ACE.TXT", "GT_X.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/SP_ACE.TXT"), "space\n");
    EXPECT_EQ(readHostFile(work() + "/GT_X.TXT"), "gt\n");
}

// A drive letter, "." and ".." are no file names: each member is listed,
// asked for and written under one safe base name.
TEST_F(ZekLhaTest, DriveLettersAndDotNamesBecomeOneSafeBaseName)
{
    struct Case {
        std::string stored, listed, written;
    } cases[] = {
        {"D:VICTIM.LZH", "D_VICTIM.LZH", "D_VICTIM.LZH"}, {"C:\\X.TXT", "C_\\X.TXT", "X.TXT"},
        {"..\\X2.TXT", "__\\X2.TXT", "X2.TXT"}, {"SUB\\..\\..\\X3.TXT", "SUB\\__\\__\\X3.TXT", "X3.TXT"},
        {"/etc/x4", "etc\\x4", "x4"}, {"A:B:C.TXT", "A_B_C.TXT", "A_B_C.TXT"}, {"..", "__", "__"},
    };
    fs::create_directories(work() + "/cwd");
    std::string archive = work() + "/DRIVE.LZH";
    std::string data;
    for (const Case& c : cases) data += level0Member(c.stored, c.written + "\n");
    spit(archive, data + std::string(1, '\0'));
    Result l = runLha(work() + "/cwd", {"l", archive});
    EXPECT_EQ(l.status, 0) << l.err;
    std::vector<std::string> names = readerNames(l.out);
    ASSERT_EQ(names.size(), std::size(cases));
    for (size_t i = 0; i < names.size(); ++i) {
        SCOPED_TRACE(cases[i].stored);
        EXPECT_EQ(names[i], cases[i].listed);
        EXPECT_TRUE(isMemberPath(names[i].c_str())) << names[i];
        Result r = runLha(work() + "/cwd", {"e", archive, names[i]});
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(readHostFile(work() + "/cwd/" + cases[i].written), cases[i].written + "\n");
    }
    // The stored name itself no longer names a file.
    EXPECT_NE(runLha(work() + "/cwd", {"e", archive, "D:VICTIM.LZH"}).status, 0);
    EXPECT_EQ(workFiles(), (std::set<std::string>{"cwd", "DRIVE.LZH"}));
}

// C1 controls (CSI as the one byte 9B or as UTF-8 C2 9B) and ESC never reach
// a terminal from a listing or a message; a message with one byte that has
// no host form still comes out in the host charset.
TEST_F(ZekLhaTest, NoControlByteReachesTheTerminalFromANameOrAMessage)
{
    std::string archive = work() + "/C1.LZH";
    spit(archive, level0Member("A\x9B" "2J.TXT", "a\n") + level0Member("B\xC2\x9B\x41.TXT", "b\n") +
                      level2Member({{1, "C\x1b]0;T\x07.TXT"}}, "c\n") + std::string(1, '\0'));
    Result l = runLha(work(), {"l", archive});
    EXPECT_EQ(l.status, 0) << l.err;
    for (size_t i = 0; i < l.out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(l.out[i]);
        EXPECT_FALSE((c < 0x20 && c != '\n') || c == 0x7F) << "byte " << i;
        EXPECT_FALSE(c == 0xC2 && i + 1 < l.out.size() && (static_cast<unsigned char>(l.out[i + 1]) & 0xE0) == 0x80)
            << "UTF-8 C1 at " << i;
    }
    EXPECT_EQ(l.out.find('\x9B' + std::string("2J")), std::string::npos);
    std::vector<std::string> names = readerNames(l.out);
    EXPECT_EQ(names, (std::vector<std::string>{"A_2J.TXT", "B_\x9B\x41.TXT", "C_]0;T_.TXT"}));
    EXPECT_EQ(runLha(work(), {"e", archive, names[1]}).status, 0);

    // A missing member whose name holds controls and a byte without a UTF-8 form.
    Result r = runLha(work(), {"e", archive, "\x93\xFA\x1b[31m\x9B\xFD.TXT"});
    EXPECT_NE(r.status, 0);
    EXPECT_EQ(r.err.find('\x1b'), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\x9B'), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("\xE6\x97\xA5"), std::string::npos) << "日 in UTF-8: " << r.err;
}

// A request is shown as the user typed it only when it is well-formed UTF-8;
// an overlong form, a surrogate or a value above U+10FFFF is shown in its
// CP932 reading, as a stored name is, never as its own bytes.
TEST_F(ZekLhaTest, OnlyAWellFormedUtf8RequestIsShownAsTyped)
{
    std::string archive = work() + "/ONE.LZH";
    spit(archive, level0Member("ONE.TXT", "one\n") + std::string(1, '\0'));
    for (const std::string bad : {"\xE0\x80\xAF.TXT", "\xED\xA0\x80.TXT", "\xF4\x90\x80\x80.TXT", "\xC0\xAF.TXT"}) {
        Result r = runLha(work(), {"e", archive, bad});
        EXPECT_NE(r.status, 0);
        EXPECT_NE(r.err.find("no such member"), std::string::npos) << r.err;
        EXPECT_EQ(r.err.find(bad), std::string::npos) << r.err;
        EXPECT_TRUE(isUtf8(r.err.data(), r.err.size())) << r.err;
    }
    Result r = runLha(work(), {"e", archive, "\xE6\x97\xA5.TXT"});
    EXPECT_NE(r.err.find("\xE6\x97\xA5.TXT"), std::string::npos) << "日.TXT as typed: " << r.err;
}

TEST_F(ZekLhaTest, SwitchesAreIgnoredAndDoubleDashEndsThem)
{
    fs::copy_file(FIXTURES + "/TOOLS.LZH", work() + "/-odd.lzh");
    Result l = runLha(work(), {"l", "-x", "--", "-odd.lzh"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(readerNames(l.out).size(), 5u);
    Result e = runLha(work(), {"e", "-a0", "-a0n2", "--", "-odd.lzh", "READ.TXT"});
    EXPECT_EQ(e.status, 0) << e.err;
    EXPECT_EQ(readHostFile(work() + "/READ.TXT"), readHostFile(FIXTURES + "/src/READ.TXT"));
}

TEST_F(ZekLhaTest, UsageErrors)
{
    for (const std::vector<std::string>& args :
         std::vector<std::vector<std::string>>{{}, {"x", "A.LZH"}, {"l"}, {"e", "-a0", FIXTURES + "/TOOLS.LZH"}}) {
        Result r = runLha(work(), args);
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find("usage"), std::string::npos);
    }
}

// ---- Damaged archives under the sanitizers

std::string asanBinary()
{
    return (fs::path(ZEK_LHA_BINARY).parent_path() / "zek-lha-asan").string();
}

struct Sample {
    std::string archive;   // a fixture, or a name for `data`
    std::vector<std::string> members;
    std::string data = "";   // a hand-made archive
};

// A mutant: cut at a random length, or 1 to 4 bytes changed, or both.
std::string mutate(const std::string& original, std::mt19937& rng)
{
    std::string data = original;
    int kind = static_cast<int>(rng() % 3);
    if (kind != 1) {
        int flips = 1 + static_cast<int>(rng() % 4);
        for (int i = 0; i < flips && !data.empty(); ++i) {
            size_t at = rng() % data.size();
            data[at] = static_cast<char>(data[at] ^ (1 + rng() % 255));
        }
    }
    if (kind != 0 && !data.empty()) data.resize(rng() % data.size());
    return data;
}

const std::vector<Sample>& fuzzSamples()
{
    static const std::vector<Sample> samples = {
        {"TOOLS.LZH", {"READ.TXT", "DOC.TXT", "PROG.DAT", "MANUAL.TXT", "NOTES.TXT"}},
        {"OUTER.LZH", {"INNER.LZH", "README.TXT"}},
        {"src/INNER.LZH", {"DEEP.LZH", "FILE.DOC"}},
        {"src/DEEP.LZH", {"README.TXT"}},
        {"JAPAN.LZH", {"\x93\xFA\x96\x7B\x8C\xEA.TXT", "\x83\x5C\x83\x74\x83\x67.TXT", "ASCII.TXT"}},
        {"SUBDIR.LZH", {"TOP.TXT", "IN_SUB.TXT"}},
        {"LONGNAME.LZH", {"LONGMEMBERNAME.TXT", "SHORT.TXT"}},
        {"LOWER.LZH", {"inner.lzh", "Readme.Txt"}},
        {"LEVELS.LZH", {"L0.TXT", "L2.TXT", "L3.TXT", "UP.TXT"},
         level0Member("L0.TXT", "zero\n") + level2Member({{2, "..\xFF"}, {1, "L2.TXT"}}, "two\n") +
             level3Member("L3.TXT", "three\n") + level0Member("..\\UP.TXT", "up\n") + std::string(1, '\0')},
    };
    return samples;
}

std::string sampleBytes(const Sample& s) { return s.data.empty() ? readHostFile(FIXTURES + "/" + s.archive) : s.data; }

const int ROUNDS_PER_SAMPLE = 40;

// The archives sample `index` runs: the archive as it is, then its mutants.
// One generator draws the mutants of every sample in turn, so a sample gets
// the same mutants however the cases are run.
std::vector<std::string> fuzzRounds(size_t index)
{
    const std::vector<Sample>& samples = fuzzSamples();
    std::mt19937 rng(20261220);
    for (size_t k = 0; k < index; ++k) {
        const std::string original = sampleBytes(samples[k]);
        for (int i = 1; i < ROUNDS_PER_SAMPLE; ++i) mutate(original, rng);
    }
    const std::string original = sampleBytes(samples[index]);
    std::vector<std::string> rounds{original};
    for (int i = 1; i < ROUNDS_PER_SAMPLE; ++i) rounds.push_back(mutate(original, rng));
    return rounds;
}

// One case per sample, so that CTest runs them side by side.
class ZekLhaFuzzTest : public ::testing::TestWithParam<size_t> {};

// Damaged archives never crash zek-lha and never make it write outside its
// directory: random truncations and byte flips, listed and extracted by the
// build under AddressSanitizer and UBSan.
TEST_P(ZekLhaFuzzTest, DamagedArchivesNeverCrashOrWriteOutside)
{
    const std::string binary = asanBinary();
    ASSERT_TRUE(fs::exists(binary)) << binary << " is built with zek-lha";
    const Sample& s = fuzzSamples()[GetParam()];
    // Names an extraction may write (host forms), whatever a flip did to the
    // headers: the requested ones only.
    std::set<std::string> allowed = {"FUZZ.LZH", "日本語.TXT", "ソフト.TXT"};
    for (const Sample& any : fuzzSamples())
        for (const std::string& m : any.members) allowed.insert(m);

    const std::string root = makeTempDir("zeklha-fuzz");
    ASSERT_FALSE(root.empty()) << "cannot create a temporary directory";
    const std::string work = root + "/work";
    fs::create_directories(work);
    // liblhasa itself leaks a header it rejects; only our own leaks count.
    spit(root + "/lsan.supp", "leak:liblhasa.so\n");
    const std::string env = "TZ=UTC LC_ALL=C.UTF-8 ASAN_OPTIONS=exitcode=99:abort_on_error=0 "
                            "UBSAN_OPTIONS=halt_on_error=1:exitcode=98:print_stacktrace=1 "
                            "LSAN_OPTIONS=suppressions=" + shellQuote(root + "/lsan.supp") + " ";

    const std::vector<std::string> rounds = fuzzRounds(GetParam());
    ASSERT_FALSE(rounds[0].empty()) << s.archive;
    for (size_t i = 0; i < rounds.size(); ++i) {
        SCOPED_TRACE(s.archive + " mutant " + std::to_string(i));
        // The first round runs the archive as it is: everything must extract.
        spit(work + "/FUZZ.LZH", rounds[i]);
        std::string members;
        for (const std::string& m : s.members) members += " " + shellQuote(m);
        std::string cmd = "cd " + shellQuote(work) + " && " + env + "timeout 30 " + shellQuote(binary) +
                          " l FUZZ.LZH >/dev/null 2>" + shellQuote(root + "/l.err") + "; echo $? >" +
                          shellQuote(root + "/l.rc") + "; " + env + "timeout 30 " + shellQuote(binary) +
                          " e -a0n2 FUZZ.LZH" + members + " 2>" + shellQuote(root + "/e.err") +
                          "; echo $? >" + shellQuote(root + "/e.rc");
        runShell(cmd);
        int lrc = std::stoi(readHostFile(root + "/l.rc"));
        int erc = std::stoi(readHostFile(root + "/e.rc"));
        std::string lerr = readHostFile(root + "/l.err");
        std::string eerr = readHostFile(root + "/e.err");
        // 3: the mutant is no longer recognisable as an archive.
        EXPECT_TRUE(lrc == 0 || lrc == 1 || lrc == 3) << "l exit " << lrc << "\n" << lerr;
        EXPECT_TRUE(erc == 0 || erc == 1 || erc == 3) << "e exit " << erc << "\n" << eerr;
        if (i == 0) {
            EXPECT_EQ(lrc + erc, 0) << lerr << eerr;
        }
        for (const std::string* err : {&lerr, &eerr}) {
            EXPECT_EQ(err->find("Sanitizer"), std::string::npos) << *err;
            EXPECT_EQ(err->find("runtime error"), std::string::npos) << *err;
        }
        for (const auto& e : fs::directory_iterator(work)) {
            std::string name = e.path().filename().string();
            EXPECT_TRUE(allowed.count(name)) << "unexpected file " << name;
            EXPECT_FALSE(fs::is_symlink(e.path())) << name;
            if (name != "FUZZ.LZH") fs::remove_all(e.path());
        }
        std::set<std::string> top;
        for (const auto& e : fs::directory_iterator(root)) top.insert(e.path().filename().string());
        EXPECT_EQ(top, (std::set<std::string>{"work", "lsan.supp", "l.err", "l.rc", "e.err", "e.rc"}))
            << "nothing written beside the directory";
        if (HasFailure()) break;
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

INSTANTIATE_TEST_SUITE_P(Samples, ZekLhaFuzzTest, ::testing::Range<size_t>(0, fuzzSamples().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = fuzzSamples()[info.param].archive;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

// A crash while the decoder runs, whatever its cause (here a signal sent
// while a big member is decoded), ends that member as a failure with its
// message, and nothing is left of it.
TEST(ZekLhaFaultTest, ACrashWhileDecodingEndsAsAFailedMemberWithItsMessage)
{
    char tmpl[] = "/tmp/zeklha-crash.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl, work = root + "/work";
    fs::create_directories(work);
    const size_t bigSize = 128u << 20;
    spit(root + "/BIG.LZH", level0Member("BIG.DAT", std::string(bigSize, 'b')) + std::string(1, '\0'));
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) {
        SCOPED_TRACE(sig);
        // On a busy machine the signal may come before or after the decoder
        // runs; such a try must still leave nothing half-written, and is
        // made again until one lands while the member is decoded.
        bool landed = false;
        for (int attempt = 0; attempt < 6 && !landed; attempt++) {
            pid_t pid = fork();
            if (pid == 0) {
                int err = open((root + "/err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                if (chdir(work.c_str()) != 0 || err < 0) _exit(126);
                dup2(err, 2);
                execl(ZEK_LHA_BINARY, "zek-lha", "e", (root + "/BIG.LZH").c_str(), "BIG.DAT", static_cast<char*>(nullptr));
                _exit(127);
            }
            // Until the member's data is being written.
            for (int i = 0; i < 2000; i++) {
                usleep(1000);
                bool writing = false;
                std::error_code ec;
                for (auto& e : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec)) {
                    std::error_code ec2;
                    if (fs::read_symlink(e.path(), ec2).string().rfind(work, 0) == 0) writing = true;
                }
                if (writing) break;
            }
            usleep(2000);
            kill(pid, sig);
            int status;
            waitpid(pid, &status, 0);
            std::string err = readHostFile(root + "/err");
            std::set<std::string> left;
            for (const auto& e : fs::directory_iterator(work)) left.insert(e.path().filename().string());
            // Under the sanitizers a signal outside the decoder is theirs to
            // report, without the member's message, and ends the process with 1.
            const bool message = err.find("BIG.LZH: BIG.DAT: the decoder crashed") != std::string::npos;
            const bool sanitizerOnly = !message && err.find("AddressSanitizer:DEADLYSIGNAL") != std::string::npos;
            if (WIFEXITED(status) && WEXITSTATUS(status) == 1 && !sanitizerOnly) {
                landed = true;
                EXPECT_TRUE(message) << err;
                EXPECT_EQ(left, std::set<std::string>{});
                continue;
            }
            // Outside the decoder: finished, or died of the signal; either
            // way the member is whole or absent.
            EXPECT_TRUE((WIFEXITED(status) && WEXITSTATUS(status) == (sanitizerOnly ? 1 : 0)) ||
                        (WIFSIGNALED(status) && WTERMSIG(status) == sig)) << status;
            if (!left.empty()) {
                EXPECT_EQ(left, std::set<std::string>{"BIG.DAT"});
                EXPECT_EQ(fs::file_size(work + "/BIG.DAT"), bigSize);
                fs::remove(work + "/BIG.DAT");
            }
        }
        EXPECT_TRUE(landed) << "no try reached the decoder";
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

// A -pm2- stream whose code tree holds a single code, 30, a copy whose length
// table entry lies past the end of the decoder's copy length table: liblhasa
// 0.3.1 reads beyond it (doc/zek-lha.md). The instrumented build catches the
// read; the fault ends that member as a failure, and nothing is left of it.
TEST(ZekLhaFaultTest, ADecoderFaultEndsAsAFailedMemberAndLeavesNothing)
{
    if (!ZEK_LHA_ASAN_LIBRARY_INSTRUMENTED) GTEST_SKIP() << "zek-lha-asan links the uninstrumented liblhasa";
    char tmpl[] = "/tmp/zeklha-fault.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    fs::create_directories(root + "/work");
    std::string pm2 = level0Member("PM2.TXT", std::string(1, '\x7C') + std::string(15, '\0'), "-pm2-", 100);
    spit(root + "/FAULT.LZH", level0Member("GOOD.TXT", "good\n") + pm2 + std::string(1, '\0'));
    spit(root + "/work/PM2.TXT", "old");
    const std::string env = "TZ=UTC LC_ALL=C.UTF-8 ASAN_OPTIONS=exitcode=99 UBSAN_OPTIONS=halt_on_error=1:exitcode=98 ";
    for (const std::string& binary : {asanBinary(), std::string(ZEK_LHA_BINARY)}) {
        SCOPED_TRACE(binary);
        std::string err;
        int status = runShell("cd " + shellQuote(root + "/work") + " && " + env + shellQuote(binary) + " e " +
                                    shellQuote(root + "/FAULT.LZH") + " GOOD.TXT PM2.TXT 2>&1", &err);
        EXPECT_EQ(status, 1) << err;
        EXPECT_NE(err.find("FAULT.LZH: PM2.TXT: "), std::string::npos) << err;
        if (binary == asanBinary()) {
            EXPECT_NE(err.find("the decoder crashed"), std::string::npos) << err;
        }
        std::set<std::string> left;
        for (const auto& e : fs::directory_iterator(root + "/work")) left.insert(e.path().filename().string());
        EXPECT_EQ(left, (std::set<std::string>{"GOOD.TXT", "PM2.TXT"}));
        EXPECT_EQ(readHostFile(root + "/work/GOOD.TXT"), "good\n");
        EXPECT_EQ(readHostFile(root + "/work/PM2.TXT"), "old");
        fs::remove(root + "/work/GOOD.TXT");
    }
    std::error_code ec;
    fs::remove_all(root, ec);
}

} // namespace
