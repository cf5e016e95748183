// zek-lha on containers crafted to hurt it: track tables that name one track
// again and again, cluster chains that loop, leave the volume or stop short,
// members that declare more data than they hold, names that hide a separator,
// and containers nothing can read. Real images come from mtools, mkfs.fat,
// xorriso and zip; the damage is put in by the small writers here.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "image_fixtures.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

struct LhaResult {
    int status;
    std::string out, err;
};

LhaResult lha(const std::string& dir, const std::vector<std::string>& args, const std::string& prefix = "")
{
    std::string errFile = dir + "/../lha.err";
    std::string cmd = "cd " + shellQuote(dir) + " && export TZ=UTC LC_ALL=C.UTF-8; " + prefix +
                      shellQuote(ZEK_LHA_BINARY);
    for (const std::string& a : args) cmd += " " + shellQuote(a);
    LhaResult r;
    r.status = runShell(cmd + " 2>" + shellQuote(errFile), &r.out);
    r.err = readHostFile(errFile);
    fs::remove(errFile);
    return r;
}

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

uint32_t rd16(const std::string& s, size_t at)
{
    return static_cast<unsigned char>(s[at]) | (static_cast<unsigned char>(s[at + 1]) << 8);
}

void put(std::string* s, size_t at, const std::string& bytes) { s->replace(at, bytes.size(), bytes); }

uint32_t crc32(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

// A ZIP of one stored member whose headers declare `packed` bytes stored,
// `size` bytes of data and CRC `crc`, while `data` follows the local header.
std::string storedZip(const std::string& name, const std::string& data, uint32_t packed, uint32_t size,
                      uint32_t crc)
{
    std::string common = le(0, 2) + le(0, 2) + le(0, 2) + le(0x5A21, 2) + le(crc, 4) + le(packed, 4) +
                         le(size, 4) + le(static_cast<uint32_t>(name.size()), 2) + le(0, 2);
    std::string body = "PK\3\4" + le(20, 2) + common + name + data;
    std::string central = "PK\1\2" + le(20, 2) + le(20, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                          le(0, 4) + name;
    return body + central + "PK\5\6" + le(0, 4) + le(1, 2) + le(1, 2) + le(static_cast<uint32_t>(central.size()), 4) +
           le(static_cast<uint32_t>(body.size()), 4) + le(0, 2);
}

// `s` without its last `n` bytes (a ZIP without its end record).
std::string cutEnd(const std::string& s, size_t n) { return s.substr(0, s.size() - n); }

// The 2HD floppy's layout, from its boot sector.
struct Fat12 {
    size_t sector, fatAt, fatBytes, fats, rootAt;
};

Fat12 layoutOf(const std::string& raw)
{
    Fat12 f;
    f.sector = rd16(raw, 11);
    f.fatAt = rd16(raw, 14) * f.sector;
    f.fats = static_cast<unsigned char>(raw[16]);
    f.fatBytes = rd16(raw, 22) * f.sector;
    f.rootAt = f.fatAt + f.fats * f.fatBytes;
    return f;
}

// Sets FAT12 entry n to v in every copy of the FAT.
void setFat12(std::string* raw, const Fat12& f, uint32_t n, uint32_t v)
{
    for (size_t copy = 0; copy < f.fats; ++copy) {
        size_t at = f.fatAt + copy * f.fatBytes + n + n / 2;
        uint32_t old = rd16(*raw, at);
        uint32_t now = n & 1 ? (old & 0x000F) | (v << 4) : (old & 0xF000) | v;
        put(raw, at, le(now, 2));
    }
}

// A D88 image of one track of 255 sectors of 4096 bytes, named by all 164
// entries of its track table: read as tracks, a disk 164 times the file. Its
// FAT16 volume (spread over that disk) has a subdirectory whose cluster chain
// runs through every cluster.
std::string repeatedTrackD88()
{
    const uint32_t SECTOR = 4096, SECTORS = 255, TRACKS = 164;
    const uint32_t total = SECTORS * TRACKS, perFat = 21, rootSectors = 4;
    const uint32_t clusters = total - 1 - perFat - rootSectors;
    std::string track(SECTOR * SECTORS, '\0');
    track[0] = static_cast<char>(0xEB);
    put(&track, 3, "ZEKTEST ");
    put(&track, 11, le(SECTOR, 2));
    track[13] = 1;                                   // sectors per cluster
    put(&track, 14, le(1, 2));                       // reserved
    track[16] = 1;                                   // FATs
    put(&track, 17, le(rootSectors * SECTOR / 32, 2));
    track[21] = static_cast<char>(0xF8);
    put(&track, 22, le(perFat, 2));
    put(&track, 32, le(total, 4));
    std::string fat = le(0xFFF8, 2) + le(0xFFFF, 2);
    for (uint32_t c = 2; c < clusters + 2; ++c) fat += le(c + 1 < clusters + 2 ? c + 1 : 0xFFFF, 2);
    put(&track, SECTOR, fat);
    std::string entry = "SUB        " + std::string(1, '\x10') + std::string(14, '\0') + le(2, 2) + le(0, 4);
    put(&track, (1 + perFat) * SECTOR, entry);

    std::string out(0x2B0, '\0');
    put(&out, 0, "ZEKTEST");
    out[0x1B] = 0x20;
    for (uint32_t t = 0; t < TRACKS; ++t) put(&out, 0x20 + 4 * t, le(0x2B0, 4));
    for (uint32_t r = 0; r < SECTORS; ++r) {
        std::string sh(16, '\0');
        sh[2] = static_cast<char>(r + 1);
        sh[3] = 5;   // 128 << 5 = 4096
        put(&sh, 4, le(SECTORS, 2));
        put(&sh, 14, le(SECTOR, 2));
        out += sh + track.substr(static_cast<size_t>(r) * SECTOR, SECTOR);
    }
    put(&out, 0x1C, le(static_cast<uint32_t>(out.size()), 4));
    return out;
}

// A bound on memory: the address space for the plain build; the build under
// the sanitizers cannot start in so little, so its resident size instead.
std::string memoryBound(int megabytes)
{
    return ZEK_SANITIZED ? "ASAN_OPTIONS=hard_rss_limit_mb=" + std::to_string(megabytes) + " "
                         : "ulimit -v " + std::to_string(megabytes * 1024) + "; ";
}

size_t lineCount(const std::string& text)
{
    size_t n = 0;
    for (char c : text) n += c == '\n';
    return n;
}

class HostileContainerTest : public TempDirTest {
protected:
    HostileContainerTest() : TempDirTest("zekhostile") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        fs::create_directories(work());
        MemberMap members;
        if (!makeFloppy(root, root + "/floppy.img", &members)) GTEST_SKIP() << "mtools or dosfstools missing";
        floppy = readHostFile(root + "/floppy.img");
    }
    std::string work() const { return root + "/work"; }
    std::string floppy;
};

// A track table that names one track 164 times is read as one track: the
// disk is never larger than the file, so listing it needs little memory.
TEST_F(HostileContainerTest, RepeatedTracksNeverMakeTheDiskLargerThanTheFile)
{
    writeBytes(work() + "/LOOP.D88", repeatedTrackD88());
    LhaResult l = lha(work(), {"l", "LOOP.D88"}, memoryBound(256));
    EXPECT_EQ(l.status, 1) << l.err;
    EXPECT_NE(l.err.find("LOOP.D88: the track table names overlapping tracks"), std::string::npos) << l.err;
    EXPECT_EQ(lineCount(l.err), 1u) << l.err;
    EXPECT_EQ(l.out.rfind("Listing of archive : LOOP.D88", 0), 0u) << l.out;
}

// A file's cluster chain that loops, leaves the volume or stops before its
// size is broken: it is listed with the message (exit 1), and extracting it
// fails with nothing written, while the other members still come out whole.
TEST_F(HostileContainerTest, BrokenClusterChainsAreListedAndNeverExtracted)
{
    const Fat12 f = layoutOf(floppy);
    const size_t entry = floppy.find("README  TXT", f.rootAt);
    ASSERT_NE(entry, std::string::npos);
    const uint32_t cluster = rd16(floppy, entry + 26);
    struct Case {
        const char* what;
        uint32_t next, size;
    };
    const Case cases[] = {
        {"loops on itself", cluster, 64 * 1024},
        {"leaves the volume", 0xF00, 3 * 1024},
        {"ends early", 0xFFF, 3 * 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string image = floppy;
        setFat12(&image, f, cluster, c.next);
        put(&image, entry + 28, le(c.size, 4));
        writeBytes(work() + "/BROKEN.HDM", image);
        LhaResult l = lha(work(), {"l", "BROKEN.HDM"});
        EXPECT_EQ(l.status, 1);
        EXPECT_NE(l.err.find("BROKEN.HDM: the cluster chain of README.TXT is broken"), std::string::npos) << l.err;
        std::vector<std::string> names = listedNames(l.out);
        EXPECT_NE(std::find(names.begin(), names.end(), "README.TXT"), names.end()) << l.out;
        LhaResult e = lha(work(), {"e", "BROKEN.HDM", "README.TXT"});
        EXPECT_EQ(e.status, 1);
        EXPECT_NE(e.err.find("README.TXT: the file's cluster chain is broken"), std::string::npos) << e.err;
        EXPECT_FALSE(fs::exists(work() + "/README.TXT"));
        LhaResult other = lha(work(), {"e", "BROKEN.HDM", "LEAF.DAT"});
        EXPECT_EQ(other.status, 0) << other.err;
        EXPECT_TRUE(fs::exists(work() + "/LEAF.DAT"));
        fs::remove(work() + "/LEAF.DAT");
    }
}

// What a member writes is checked against what its container declares: a
// ZIP member whose data is missing, or altered, is a failed extraction.
TEST_F(HostileContainerTest, AMemberThatDoesNotMatchItsSizeOrCrcFails)
{
    const std::string data(16472, 'd');
    struct Case {
        const char* what;
        std::string zip;
    };
    const Case cases[] = {
        {"no data at all", storedZip("README.TXT", "", 0, 16472, crc32(data))},
        {"no data, no CRC", storedZip("README.TXT", "", 0, 16472, 0)},
        {"one byte changed", storedZip("README.TXT", std::string(16471, 'd') + "x", 16472, 16472, crc32(data))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        writeBytes(work() + "/BAD.ZIP", c.zip);
        LhaResult e = lha(work(), {"e", "BAD.ZIP", "README.TXT"});
        EXPECT_EQ(e.status, 1) << e.err;
        EXPECT_NE(e.err.find("BAD.ZIP: README.TXT: "), std::string::npos) << e.err;
        EXPECT_FALSE(fs::exists(work() + "/README.TXT"));
    }
    writeBytes(work() + "/GOOD.ZIP", storedZip("README.TXT", data, 16472, 16472, crc32(data)));
    LhaResult good = lha(work(), {"e", "GOOD.ZIP", "README.TXT"});
    EXPECT_EQ(good.status, 0) << good.err;
    EXPECT_EQ(readHostFile(work() + "/README.TXT"), data);
}

// A '/' or '\' inside one stored name is part of that name ('_'), never a
// separator: the crafted entry cannot pass for the real README.TXT.
TEST_F(HostileContainerTest, ASeparatorInsideAStoredNameNeverShadowsAnotherMember)
{
    std::string image = floppy;
    const Fat12 f = layoutOf(image);
    const size_t big = image.find("BIG     BIN", f.rootAt);
    ASSERT_NE(big, std::string::npos);
    put(&image, big, "X/READMETXT");
    writeBytes(work() + "/NAMES.HDM", image);
    LhaResult l = lha(work(), {"l", "NAMES.HDM"});
    EXPECT_EQ(l.status, 0) << l.err;
    std::vector<std::string> names = listedNames(l.out);
    EXPECT_EQ(std::count(names.begin(), names.end(), "README.TXT"), 1) << l.out;
    EXPECT_EQ(std::count(names.begin(), names.end(), "X_README.TXT"), 1) << l.out;
    EXPECT_EQ(lha(work(), {"e", "NAMES.HDM", "README.TXT", "X_README.TXT"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/README.TXT"), "Read me first.\r\n");
    EXPECT_EQ(readHostFile(work() + "/X_README.TXT").size(), 70000u);

    if (!toolsAvailable({"xorriso"})) GTEST_SKIP() << "xorriso missing";
    const std::string src = root + "/isosrc";
    fs::create_directories(src + "/DIR");
    writeBytes(src + "/DIR/a:b\\c.txt", "rock ridge\n");
    writeBytes(src + "/c.txt", "the real one\n");
    ASSERT_EQ(runShell("xorriso -as mkisofs -quiet -R -o " + shellQuote(work() + "/RR.ISO") + " " + shellQuote(src) + " 2>/dev/null"),
              0);
    LhaResult iso = lha(work(), {"l", "RR.ISO"});
    EXPECT_EQ(iso.status, 0) << iso.err;
    names = listedNames(iso.out);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"DIR\\a_b_c.txt", "c.txt"})) << iso.out;
    EXPECT_EQ(lha(work(), {"e", "RR.ISO", "DIR\\a_b_c.txt", "c.txt"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/a_b_c.txt"), "rock ridge\n");
    EXPECT_EQ(readHostFile(work() + "/c.txt"), "the real one\n");
}

// A reader that goes round in circles (libarchive hands over a file of
// extent 0 in a subdirectory again and again) is stopped, with the
// container's message: the ISO reader at the first file met again, any
// reader at the members the container's bytes could hold.
TEST_F(HostileContainerTest, NoContainerListsMoreMembersThanItsBytesCouldHold)
{
    MemberMap members;
    ASSERT_TRUE(makeIso(root, root + "/plain.iso", "--norock", &members));
    std::string iso = readHostFile(root + "/plain.iso");
    const size_t name = iso.find("DATA.BIN;1");
    ASSERT_NE(name, std::string::npos);
    put(&iso, name - 33 + 2, std::string(8, '\0'));   // extent 0, both byte orders
    writeBytes(work() + "/ROUND.ISO", iso);
    LhaResult l = lha(work(), {"l", "ROUND.ISO"}, memoryBound(1024) + "timeout 60 ");
    EXPECT_EQ(l.status, 1) << l.err;
    EXPECT_NE(l.err.find("ROUND.ISO: a directory is read again and again"), std::string::npos) << l.err;
    EXPECT_LE(listedNames(l.out).size(), iso.size() / 16 + 16);
    EXPECT_EQ(listedNames(l.out), std::vector<std::string>{"SUB\\DATA.BIN"}) << l.out;
}

// A container nothing can read says so in one line and exits non-zero; so
// does a plain file that only carries a container's extension.
TEST_F(HostileContainerTest, UnreadableContainersSaySoInOneLine)
{
    std::string lzh = readHostFile(std::string(ZEK_FIXTURES) + "/TOOLS.LZH");
    ASSERT_FALSE(lzh.empty());
    MemberMap members;
    ASSERT_TRUE(makeIso(root, root + "/plain.iso", "--norock", &members));
    const std::string iso = readHostFile(root + "/plain.iso");
    std::string refused = iso;
    put(&refused, 0x8000 + 128, le(0x1234, 2) + le(0x3412, 2));   // a block size no image has
    std::string pastEnd = iso;
    put(&pastEnd, 0x8000 + 156 + 2, le(0x00100000, 4));
    put(&pastEnd, 0x8000 + 156 + 6, std::string("\x00\x10\x00\x00", 4));
    struct Case {
        std::string name, data, message;
    };
    const std::vector<Case> cases = {
        {"NOFAT.FDI", fdiForm(std::string(1261568, '\0')), "no FAT volume in the disk image"},
        {"NOFAT.D88", d88Form(std::string(1261568, '\0')), "no FAT volume in the disk image"},
        {"REFUSED.ISO", refused, ""},
        {"CUT.LZH", lzh.substr(0, lzh.size() / 2), "archive is truncated"},
        {"JUNK.ZIP", "leading junk\n" + cutEnd(storedZip("A.TXT", "a", 1, 1, crc32("a")), 22), "not a ZIP archive"},
        {"PASTEND.ISO", pastEnd, "its root directory lies past the end"},
        {"NOTES.IMG", "a text, not a disk\r\n", "not a disk image with a FAT volume"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(work() + "/" + c.name, c.data);
        LhaResult l = lha(work(), {"l", c.name});
        EXPECT_NE(l.status, 0);
        EXPECT_EQ(lineCount(l.err), 1u) << l.err;
        EXPECT_EQ(l.err.rfind("zek-lha: " + c.name + ": ", 0), 0u) << l.err;
        EXPECT_NE(l.err.find(c.message), std::string::npos) << l.err;
        fs::remove(work() + "/" + c.name);
    }
}

} // namespace
