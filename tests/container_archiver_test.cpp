// zek-lha on the other containers: FAT disk images in every form (raw, FDI,
// D88, HDI and NHD behind a PC-98 partition table, an IBM master boot
// record), ISO 9660 and ZIP; listed as the search reads a listing, every
// member extracted and compared, damaged and mislabelled files reported, and
// mutants run under the sanitizers and a memory limit.
#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "image_fixtures.h"
#include "search/search.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

LhaRun zekLha(const std::string& binary, const std::string& dir, const std::vector<std::string>& args,
              const std::string& prefix = "")
{
    return runArchiver(dir, args, prefix, binary);
}

LhaRun zekLha(const std::string& dir, const std::vector<std::string>& args) { return runArchiver(dir, args); }

std::vector<std::string> sortedNames(const MemberMap& m)
{
    std::vector<std::string> out;
    for (const auto& e : m) out.push_back(e.first);
    return out;
}

uint32_t crc32(const std::string& data)
{
    uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char c : data) {
        crc ^= c;
        for (int k = 0; k < 8; ++k) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320u : crc >> 1;
    }
    return ~crc;
}

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// A ZIP of stored members with the names given byte for byte; `flags` is
// the general purpose word (0x800: the names are UTF-8).
std::string handZip(const std::vector<std::pair<std::string, std::string>>& members, unsigned flags = 0)
{
    std::string body, central;
    for (const auto& m : members) {
        std::string common = le(flags, 2) + le(0, 2) + le(0, 2) + le(0x5A21, 2) + le(crc32(m.second), 4) +
                             le(static_cast<uint32_t>(m.second.size()), 4) +
                             le(static_cast<uint32_t>(m.second.size()), 4) +
                             le(static_cast<uint32_t>(m.first.size()), 2) + le(0, 2);
        central += "PK\1\2" + le(20, 2) + le(20, 2) + common + le(0, 2) + le(0, 2) + le(0, 2) + le(0, 4) +
                   le(static_cast<uint32_t>(body.size()), 4) + m.first;
        body += "PK\3\4" + le(20, 2) + common + m.first + m.second;
    }
    return body + central + "PK\5\6" + le(0, 4) + le(static_cast<uint32_t>(members.size()), 2) +
           le(static_cast<uint32_t>(members.size()), 2) + le(static_cast<uint32_t>(central.size()), 4) +
           le(static_cast<uint32_t>(body.size()), 4) + le(0, 2);
}

// Every image is made once for the whole suite.
struct Images {
    std::string dir;
    bool ready = false;
    MemberMap floppy, ibm, hd1, hd2, iso, zip;
    std::string raw;   // the 2HD floppy
};

Images* images;

class ContainerTest : public TempDirTest {
protected:
    ContainerTest() : TempDirTest("zekimg") {}
    static void SetUpTestSuite()
    {
        images = new Images;
        char tmpl[] = "/tmp/zekimages.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        Images& im = *images;
        im.dir = tmpl;
        const std::string d = im.dir;
        im.hd1 = {{"HD1.TXT", "first partition\r\n"}, {"HDBIG.BIN", std::string(150000, 'h')}};
        im.hd2 = {{"HD2.TXT", "second partition\r\n"}};
        MemberMap plainIso, jolietIso, rrIso;
        if (!makeFloppy(d, d + "/raw.img", &im.floppy) || !makeIbmFloppy(d, d + "/IBM.IMG", &im.ibm) ||
            !makeVolume(d, d + "/fat16.vol", 4200, 16, im.hd1) || !makeVolume(d, d + "/fat12.vol", 600, 12, im.hd2) ||
            !makeIso(d, d + "/PLAIN.ISO", "--norock", &im.iso) || !makeIso(d, d + "/JOLIET.ISO", "-J --norock", &im.iso) ||
            !makeIso(d, d + "/RR.ISO", "-R", &im.iso) || !makeZip(d, d + "/ARC.ZIP", &im.zip))
            return;
        im.raw = readHostFile(d + "/raw.img");
        writeBytes(d + "/GAME.HDM", im.raw);
        writeBytes(d + "/GAME.FDI", fdiForm(im.raw));
        writeBytes(d + "/GAME.D88", d88Form(im.raw));
        writeBytes(d + "/GAME.NFD", nfdForm(im.raw));
        std::vector<std::string> volumes = {readHostFile(d + "/fat16.vol"), readHostFile(d + "/fat12.vol")};
        std::string disk = pc98Disk(volumes);
        writeBytes(d + "/DISK.HDI", hdiForm(disk));
        writeBytes(d + "/DISK.NHD", nhdForm(disk));
        writeBytes(d + "/MBR.IMG", mbrDisk({volumes[0]}));
        writeBytes(d + "/DISK.THD", thdForm(pc98Disk(volumes, Geometry{8, 33, 256})));
        // libarchive's other kinds, made by their own tools (the cases skip
        // those a missing tool leaves out).
        fs::create_directories(d + "/la");
        writeBytes(d + "/la/README.TXT", std::string(3000, 'r') + "\r\n");
        writeBytes(d + "/la/PACKED.TXT", "packed text, packed text, packed text\r\n");
        stampTree(d + "/la");
        for (const auto& [file, make] : std::vector<std::pair<std::string, std::string>>{
                 {"ARC.7Z", "7z a -bd -bso0 ../ARC.7Z README.TXT PACKED.TXT"},
                 {"ARC.TGZ", "tar czf ../ARC.TGZ *"},
                 {"ARC.CPIO", "ls | cpio -o -H newc --quiet > ../ARC.CPIO"},
                 // A hard link comes with no data of its own.
                 {"LINKS.TAR", "mkdir ../ln && cp -p README.TXT ../ln/A.TXT && ln ../ln/A.TXT ../ln/B.TXT && "
                               "tar cf ../LINKS.TAR -C ../ln A.TXT B.TXT"},
                 {"ARC.CAB", "gcab -cz ../ARC.CAB README.TXT PACKED.TXT"},
                 {"README.TXT.XZ", "xz -c README.TXT > ../README.TXT.XZ"}})
            if (runShell("cd " + shellQuote(d + "/la") + " && " + make + " 2>/dev/null") != 0) fs::remove(d + "/" + file);
        // A DOS program before a ZIP: a self-extracting one.
        writeBytes(d + "/ZIPSFX.EXE", "MZ" + std::string(3000, '\x90') + readHostFile(d + "/ARC.ZIP"));
        // Other archivers' LZH-family archives, where liblhasa's source
        // package was fetched (the damaged-container cases skip them else).
        for (const auto& [from, to] : std::vector<std::pair<std::string, std::string>>{
                 {"pmarc2/pm2.pma", "PM2.PMA"}, {"pmarc124/pm1.pma", "PM1.PMA"}, {"larc333/lz5.lzs", "LZ5.LZS"},
                 {"lha213/sfx.exe", "SFX.EXE"}})
            if (fs::exists(std::string(ZEK_LHASA_ARCHIVES) + "/" + from))
                fs::copy_file(std::string(ZEK_LHASA_ARCHIVES) + "/" + from, d + "/" + to);
        im.ready = true;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!images->dir.empty()) fs::remove_all(images->dir, ec);
        delete images;
        images = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        if (!images->ready) FAIL() << "dosfstools, mtools, xorriso or zip missing (scripts/prepare.sh test installs them)";
        fs::create_directories(work());
    }
    std::string work() const { return root + "/work"; }
    std::string image(const std::string& name) const { return images->dir + "/" + name; }
};

MemberMap merged(const MemberMap& a, const MemberMap& b)
{
    MemberMap m = a;
    m.insert(b.begin(), b.end());
    return m;
}

// Each container lists exactly its members (no directories, deleted files or
// volume labels; files of subdirectories by their base names; Shift-JIS names
// as stored), and every member comes out byte for byte, asked for in lower
// case where it has ASCII letters.
TEST_F(ContainerTest, EveryKindListsItsMembersAndExtractsThemWhole)
{
    struct Case {
        std::string file;
        MemberMap members;
        std::string method;
    };
    const MemberMap jolietNames = merged(images->iso, {{SJIS_NIHONGO, "nihongo on a CD\r\n"}});
    const std::vector<Case> cases = {
        {"GAME.HDM", images->floppy, "-f12-"},
        {"GAME.FDI", images->floppy, "-f12-"},
        {"GAME.D88", images->floppy, "-f12-"},
        {"GAME.NFD", images->floppy, "-f12-"},
        {"IBM.IMG", images->ibm, "-f12-"},
        {"DISK.HDI", merged(images->hd1, images->hd2), ""},
        {"DISK.NHD", merged(images->hd1, images->hd2), ""},
        {"MBR.IMG", images->hd1, "-f16-"},
        {"DISK.THD", merged(images->hd1, images->hd2), ""},
        {"JOLIET.ISO", jolietNames, "-iso-"},
        {"RR.ISO", jolietNames, "-iso-"},
        {"ARC.ZIP", images->zip, "-zip-"},
        {"LINKS.TAR", {{"A.TXT", std::string(3000, 'r') + "\r\n"}, {"B.TXT", std::string(3000, 'r') + "\r\n"}}, "-tar-"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LhaRun l = zekLha(images->dir, {"l", c.file});
        EXPECT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.err, "");
        EXPECT_EQ(l.out.substr(0, l.out.find('\n')), "Listing of archive : " + c.file);
        EXPECT_EQ(sorted(listedNames(l.out)), sortedNames(c.members)) << l.out;
        if (!c.method.empty()) {
            EXPECT_NE(l.out.find(c.method), std::string::npos) << l.out;
        }
        std::vector<std::string> args = {"e", "-a0n2", images->dir + "/" + c.file};
        for (const auto& m : c.members) {
            std::string asked = m.first;
            for (char& ch : asked)
                if (ch >= 'A' && ch <= 'Z' && static_cast<unsigned char>(asked[0]) < 0x80) ch = static_cast<char>(ch + 32);
            args.push_back(asked);
        }
        LhaRun e = zekLha(work(), args);
        EXPECT_EQ(e.status, 0) << e.err;
        for (const auto& m : c.members)
            EXPECT_EQ(readHostFile(work() + "/" + utf8(memberBaseName(m.first.c_str()))), m.second) << utf8(m.first);
        size_t files = 0;
        for (auto& f : fs::directory_iterator(work())) {
            ++files;
            fs::remove(f.path());
        }
        EXPECT_EQ(files, c.members.size());
    }
    // Plain ISO 9660 names: the Japanese one falls back to its 8.3 form.
    LhaRun l = zekLha(images->dir, {"l", "PLAIN.ISO"});
    EXPECT_EQ(l.status, 0) << l.err;
    std::vector<std::string> names = listedNames(l.out);
    EXPECT_EQ(names.size(), 3u);
    for (const auto& m : images->iso) EXPECT_NE(std::find(names.begin(), names.end(), m.first), names.end());
}

// Every container fixture's listing is stored whole, as the screens are
// (tests/fixtures/listings/FILE.txt); ZEK_UPDATE_SCREENS=1 writes them afresh,
// to be checked by eye. The images are made at a fixed moment, so their
// dates are the same on every machine. A fixture a missing tool or corpus
// left out is said, not compared.
TEST_F(ContainerTest, EveryFixtureListsAsStored)
{
    const std::vector<std::string> files = {
        "GAME.HDM",   "GAME.FDI", "GAME.D88", "GAME.NFD", "IBM.IMG",  "DISK.HDI",      "DISK.NHD",
        "MBR.IMG",    "DISK.THD", "PLAIN.ISO", "JOLIET.ISO", "RR.ISO", "ARC.ZIP",     "ZIPSFX.EXE",
        "ARC.7Z",     "ARC.TGZ",  "ARC.CPIO", "LINKS.TAR", "ARC.CAB",  "README.TXT.XZ", "PM2.PMA", "PM1.PMA",
        "LZ5.LZS",    "SFX.EXE",
    };
    const char* update = std::getenv("ZEK_UPDATE_SCREENS");
    const std::string stored = std::string(ZEK_FIXTURES) + "/listings/";
    for (const std::string& f : files) {
        SCOPED_TRACE(f);
        if (!fs::exists(image(f))) {
            std::printf("[ SKIPPED  ] %s: not made here (a tool or the corpus is missing)\n", f.c_str());
            continue;
        }
        LhaRun l = zekLha(images->dir, {"l", f});
        EXPECT_EQ(l.status, 0) << l.err;
        if (update && std::string(update) == "1") writeBytes(stored + f + ".txt", l.out);
        EXPECT_EQ(l.out, readHostFile(stored + f + ".txt"));
    }
}

TEST_F(ContainerTest, ListingLinesKeepTheLzhLayout)
{
    LhaRun l = zekLha(images->dir, {"l", "GAME.FDI"});
    ASSERT_EQ(l.status, 0) << l.err;
    std::vector<std::string> lines;
    for (size_t at = 0; at < l.out.size();) {
        size_t nl = l.out.find('\n', at);
        lines.push_back(l.out.substr(at, nl - at));
        at = nl + 1;
    }
    ASSERT_GE(lines.size(), 7u);
    EXPECT_EQ(lines[4], "  ------------ ---------- ---------- ------ ---------- -------- ------");
    bool found = false;
    for (const std::string& line : lines) {
        EXPECT_LE(line.size(), 78u) << line;
        if (line.rfind("  README.TXT ", 0) == 0) {
            found = true;
            EXPECT_EQ(line.substr(0, 44), "  README.TXT           16         16 100.0% ");
            EXPECT_EQ(line.substr(line.size() - 5), "-f12-");
        }
    }
    EXPECT_TRUE(found) << l.out;
    EXPECT_EQ(lines.back().substr(0, 10), "  8 files ");
}

// The kind comes from the content: a floppy image under another name is
// still one, an LZH archive named like an image is still read as LZH.
TEST_F(ContainerTest, KindIsToldByContent)
{
    fs::copy_file(image("GAME.FDI"), work() + "/GAME.DAT");
    fs::copy_file(std::string(ZEK_FIXTURES) + "/TOOLS.LZH", work() + "/TOOLS.FDI");
    LhaRun l = zekLha(work(), {"l", "GAME.DAT"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(sorted(listedNames(l.out)), sortedNames(images->floppy));
    // Some 2HD boot sectors carry no parameters: the size and the FAT's
    // first bytes tell the standard layout.
    std::string noBpb = images->raw;
    std::fill(noBpb.begin() + 11, noBpb.begin() + 36, '\0');
    writeBytes(work() + "/NOBPB.HDM", noBpb);
    l = zekLha(work(), {"l", "NOBPB.HDM"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(sorted(listedNames(l.out)), sortedNames(images->floppy));
    l = zekLha(work(), {"l", "TOOLS.FDI"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(listedNames(l.out),
              (std::vector<std::string>{"READ.TXT", "DOC.TXT", "PROG.DAT", "MANUAL.TXT", "NOTES.TXT"}));
}

// A file named like a container that holds none is reported as such, as a
// damaged archive is (the headings and an empty list, a message), with exit
// 3, which tells zek that it is no container at all rather than a damaged one.
TEST_F(ContainerTest, NotAContainerIsReportedLikeADamagedArchive)
{
    struct Case {
        std::string name, data, message;
    };
    const std::vector<Case> cases = {
        {"JUNK.FDI", std::string(5000, 'x'), "not a disk image"},
        {"JUNK.D88", std::string(70000, '\0'), "not a disk image"},
        {"JUNK.HDM", std::string(1261568, '\xF6'), "not a disk image"},
        {"JUNK.ISO", "plain text\n", "not an ISO 9660 image"},
        {"JUNK.ZIP", "plain text\n", "not a ZIP archive"},
        {"JUNK.LZH", "plain text\n", "not an LZH archive"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(work() + "/" + c.name, c.data);
        LhaRun l = zekLha(work(), {"l", c.name});
        EXPECT_EQ(l.status, 3);
        EXPECT_NE(l.err.find(c.message), std::string::npos) << l.err;
        EXPECT_EQ(l.out.rfind("Listing of archive : " + c.name, 0), 0u) << l.out;
        EXPECT_TRUE(listedNames(l.out).empty()) << l.out;
        LhaRun e = zekLha(work(), {"e", c.name, "README.TXT"});
        EXPECT_EQ(e.status, 3);
        EXPECT_FALSE(fs::exists(work() + "/README.TXT"));
        fs::remove(work() + "/" + c.name);
    }
}

// A listing that cannot be written is said once, the same way for every
// kind (exit 75 for a full disk: a cut listing would read as fewer members),
// and a control byte in the container's name never reaches the terminal.
TEST_F(ContainerTest, AListingThatCannotBeWrittenIsSaidForEveryKind)
{
    std::string lzh = readHostFile(std::string(ZEK_FIXTURES) + "/TOOLS.LZH");
    ASSERT_FALSE(lzh.empty());
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"A\x1b[2JB.LZH", lzh},
        {"A\x1b[2JB.ZIP", readHostFile(image("ARC.ZIP"))},
        {"A\x1b[2JB.HDM", images->raw},
        {"A\x1b[2JB.ISO", readHostFile(image("JOLIET.ISO"))},
    };
    for (const auto& [name, data] : cases) {
        SCOPED_TRACE(name.substr(5));
        writeBytes(work() + "/" + name, data);
        LhaRun l = zekLha(ZEK_LHA_BINARY, work(), {"l", name}, "exec >/dev/full; ");
        EXPECT_EQ(l.status, 75) << l.err;
        EXPECT_NE(l.err.find("A?[2JB." + name.substr(name.size() - 3) + ": cannot write the listing: "),
                  std::string::npos)
            << l.err;
        EXPECT_EQ(l.err.find('\x1b'), std::string::npos) << l.err;
        fs::remove(work() + "/" + name);
    }
}

// A cut image lists what it can and says what is wrong; a member whose data
// lies past the cut is not written at all, and an old file of its name stays.
TEST_F(ContainerTest, CutImageListsWhatItCanAndWritesNothingHalf)
{
    std::string fdi = readHostFile(image("GAME.FDI"));
    writeBytes(work() + "/CUT.FDI", fdi.substr(0, 4096 + 40 * 1024));
    writeBytes(work() + "/BIG.BIN", "old");
    LhaRun l = zekLha(work(), {"l", "CUT.FDI"});
    std::vector<std::string> names = listedNames(l.out);
    EXPECT_NE(std::find(names.begin(), names.end(), "README.TXT"), names.end()) << l.out;
    LhaRun e = zekLha(work(), {"e", "CUT.FDI", "BIG.BIN", "README.TXT"});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("BIG.BIN"), std::string::npos) << e.err;
    EXPECT_EQ(readHostFile(work() + "/BIG.BIN"), "old");
    EXPECT_EQ(readHostFile(work() + "/README.TXT"), images->floppy["README.TXT"]);
    std::set<std::string> left;
    for (auto& f : fs::directory_iterator(work())) left.insert(f.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{"CUT.FDI", "BIG.BIN", "README.TXT"}));
}

// ZIP names: as stored without the UTF-8 flag, converted with it; directory
// parts and ".." never take a write outside the current directory, and a
// link is never written through.
TEST_F(ContainerTest, ZipNamesAndUnsafePaths)
{
    writeBytes(work() + "/UTF8.ZIP", handZip({{"\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E.TXT", "flagged\n"}}, 0x800));
    LhaRun l = zekLha(work(), {"l", "UTF8.ZIP"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(listedNames(l.out), std::vector<std::string>{SJIS_NIHONGO});

    // Every name passes the one safe-name rule: no blank, '>', ':' or control
    // byte reaches the listing or a file name, "." and ".." never name one.
    writeBytes(work() + "/ODD.ZIP", handZip({{"A B>C.TXT", "odd\n"}, {"D:\x1b[1m.TXT", "esc\n"}, {"..", "dots\n"}}));
    l = zekLha(work(), {"l", "ODD.ZIP"});
    EXPECT_EQ(listedNames(l.out), (std::vector<std::string>{"A_B_C.TXT", "D__[1m.TXT", "__"})) << l.out;
    LhaRun odd = zekLha(work(), {"e", "ODD.ZIP", "A_B_C.TXT", "__"});
    EXPECT_EQ(odd.status, 0) << odd.err;
    EXPECT_EQ(readHostFile(work() + "/A_B_C.TXT"), "odd\n");
    EXPECT_EQ(readHostFile(work() + "/__"), "dots\n");

    fs::create_directories(root + "/work/inner");
    writeBytes(root + "/target", "keep");
    fs::create_symlink(root + "/target", root + "/work/inner/LINK.TXT");
    writeBytes(root + "/work/inner/EVIL.ZIP",
               handZip({{"../EVIL.TXT", "evil\n"}, {"/tmp/ABS.TXT", "abs\n"}, {"A/../../UP.TXT", "up\n"},
                        {"LINK.TXT", "through\n"}}));
    LhaRun e = zekLha(root + "/work/inner", {"e", "EVIL.ZIP", "EVIL.TXT", "ABS.TXT", "UP.TXT", "LINK.TXT"});
    EXPECT_EQ(e.status, 1);
    EXPECT_EQ(readHostFile(root + "/work/inner/EVIL.TXT"), "evil\n");
    EXPECT_EQ(readHostFile(root + "/work/inner/ABS.TXT"), "abs\n");
    EXPECT_EQ(readHostFile(root + "/work/inner/UP.TXT"), "up\n");
    EXPECT_EQ(readHostFile(root + "/target"), "keep");
    EXPECT_TRUE(fs::is_symlink(root + "/work/inner/LINK.TXT"));
    EXPECT_FALSE(fs::exists(root + "/work/EVIL.TXT"));
    EXPECT_FALSE(fs::exists(root + "/UP.TXT"));
    EXPECT_FALSE(fs::exists("/tmp/ABS.TXT") && readHostFile("/tmp/ABS.TXT") == "abs\n");
}

// ---- Damaged containers under the sanitizers and a memory limit

struct Sample {
    std::string file;
    std::vector<size_t> hot;   // offsets of headers and tables, where flips matter
    std::vector<std::string> members;
};

std::string mutate(const std::string& original, const std::vector<size_t>& hot, std::mt19937& rng)
{
    std::string data = original;
    int kind = static_cast<int>(rng() % 3);
    if (kind != 1) {
        int flips = 1 + static_cast<int>(rng() % 6);
        for (int i = 0; i < flips; ++i) {
            size_t at = hot[rng() % hot.size()] + rng() % 2048;
            if (rng() % 4 == 0) at = rng() % data.size();
            if (at >= data.size()) continue;
            data[at] = static_cast<char>(data[at] ^ (1 + rng() % 255));
        }
    }
    if (kind != 0) data.resize(rng() % data.size());
    return data;
}

const std::vector<Sample>& damagedSamples()
{
    static const size_t fdiRoot = 4096 + 5 * 1024;
    static const std::vector<Sample> samples = {
        {"GAME.FDI", {0, 4096, 4096 + 1024, fdiRoot, fdiRoot + 6 * 1024}, {"README.TXT", "DEEP.TXT", "BIG.BIN"}},
        {"GAME.D88", {0, 0x2B0, 0x2B0 + 8 * 1040}, {"README.TXT", "LEAF.DAT"}},
        {"GAME.NFD", {0, 0x110, 0x120, 0x10A10, 0x10A10 + 5 * 1024}, {"README.TXT", "LEAF.DAT"}},
        {"DISK.HDI", {0, 4096, 4096 + 512, 4096 + 8 * 17 * 512}, {"HD1.TXT", "HD2.TXT"}},
        {"DISK.NHD", {0, 0x110, 0x200 + 512, 0x200 + 8 * 17 * 512}, {"HD1.TXT", "HD2.TXT"}},
        {"MBR.IMG", {0, 446, 63 * 512, 63 * 512 + 512}, {"HD1.TXT"}},
        {"IBM.IMG", {0, 512, 19 * 512}, {"IBM.TXT", "DATA.BIN"}},
        {"DISK.THD", {0, 256, 512, 256 + 8 * 33 * 256}, {"HD1.TXT", "HD2.TXT"}},
        {"NOBPB.HDM", {0, 1024, 5 * 1024}, {"README.TXT", "DEEP.TXT"}},
        {"JOLIET.ISO", {0x8000, 0x8800, 0x9000, 0x9800, 0xA000, 0xA800}, {"README.TXT", "DATA.BIN"}},
        {"ARC.ZIP", {0}, {"README.TXT", "PACKED.TXT", "RANDOM.BIN"}},
        {"PM2.PMA", {0, 32}, {"GPL-2."}},
        {"PM1.PMA", {0, 32}, {"COPYING.TXT"}},
        {"LZ5.LZS", {0, 32}, {"GPL-2"}},
        {"SFX.EXE", {0, 1024}, {"GPL-2"}},
        {"ZIPSFX.EXE", {0, 3002}, {"README.TXT", "PACKED.TXT", "RANDOM.BIN"}},
        {"ARC.7Z", {0, 32}, {"README.TXT", "PACKED.TXT"}},
        {"ARC.TGZ", {0, 10}, {"README.TXT", "PACKED.TXT"}},
        {"ARC.CPIO", {0, 110}, {"README.TXT", "PACKED.TXT"}},
        {"ARC.CAB", {0, 36}, {"README.TXT", "PACKED.TXT"}},
        {"README.TXT.XZ", {0, 12}, {"FUZZ"}},   // a compressed file's member is named after it
    };
    return samples;
}

// One case per sample, so that CTest runs them side by side.
// A ZIP is read through its central directory, as unzip reads it: a stored
// ZIP member is one member, whatever its own headers look like, and a ZIP
// after a self-extractor's stub (offsets adjusted or not) is found. Without
// a central directory it is still read front to back.
TEST_F(ContainerTest, ZipsAreReadThroughTheirCentralDirectory)
{
    if (!toolsAvailable({"zip"})) GTEST_SKIP() << "zip missing";
    const std::string src = work() + "/zipsrc";
    fs::create_directories(src);
    writeBytes(src + "/another_file.txt", "inside the inner zip\n");
    writeBytes(src + "/file.txt", "beside the inner zip\n");
    ASSERT_EQ(runShell("cd " + shellQuote(src) + " && zip -q -0 small.zip another_file.txt && rm another_file.txt && "
                       "zip -q -0 ../NESTED.ZIP small.zip file.txt"),
              0);
    const std::string plain = readHostFile(work() + "/NESTED.ZIP");
    writeBytes(work() + "/STUB.ZIP", std::string(3000, 'M') + plain);   // offsets left as they were
    writeBytes(work() + "/SFX.ZIP", std::string(4096, 'X') + plain);
    ASSERT_EQ(runShell("cd " + shellQuote(work()) + " && zip -q -A SFX.ZIP"), 0);   // offsets adjusted
    ASSERT_EQ(runShell("cd " + shellQuote(src) + " && zip -q -0 ../ONE.ZIP file.txt"), 0);
    const std::string one = readHostFile(work() + "/ONE.ZIP");
    writeBytes(work() + "/NOEND.ZIP", one.substr(0, one.find("PK\1\2")));
    for (const char* name : {"NESTED.ZIP", "STUB.ZIP", "SFX.ZIP"}) {
        SCOPED_TRACE(name);
        LhaRun l = zekLha(work(), {"l", name});
        EXPECT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(listedNames(l.out), (std::vector<std::string>{"small.zip", "file.txt"})) << l.out;
        fs::create_directories(work() + "/out");
        LhaRun e = zekLha(work() + "/out", {"e", "../" + std::string(name), "file.txt", "small.zip"});
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(readHostFile(work() + "/out/file.txt"), "beside the inner zip\n");
        EXPECT_EQ(readHostFile(work() + "/out/small.zip"), readHostFile(src + "/small.zip"));
        fs::remove_all(work() + "/out");
    }
    // The central directory cut off: the members front to back.
    LhaRun l = zekLha(work(), {"l", "NOEND.ZIP"});
    EXPECT_EQ(listedNames(l.out), std::vector<std::string>{"file.txt"}) << l.out << l.err;
    EXPECT_EQ(zekLha(work(), {"e", "NOEND.ZIP", "file.txt"}).status, 0);
    EXPECT_EQ(readHostFile(work() + "/file.txt"), "beside the inner zip\n");
}

// Files of an ISO image that share their data (hard links) list and extract
// with that data; a long Rock Ridge or Joliet name is listed whole, with its
// figures, and extracts by that name.
TEST_F(ContainerTest, IsoHardLinksAndLongNamesAreWhole)
{
    if (!toolsAvailable({"xorriso"})) GTEST_SKIP() << "xorriso missing";
    const std::string src = work() + "/isosrc";
    fs::create_directories(src);
    const std::string data = std::string(100000, 'l') + "end\n";
    writeBytes(src + "/first", data);
    fs::create_hard_link(src + "/first", src + "/second");
    const std::string longName = std::string(90, 'n') + ".txt";
    writeBytes(src + "/" + longName, "long\n");
    struct Case {
        const char* image;
        std::string flags;
    } cases[] = {{"RRLINK.ISO", "-R"}, {"JOLIET.ISO", "-J -joliet-long --norock"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.image);
        ASSERT_EQ(runShell("xorriso -as mkisofs -quiet " + c.flags + " -o " + shellQuote(work() + "/" + c.image) + " " +
                           shellQuote(src) + " 2>/dev/null"),
                  0);
        LhaRun l = zekLha(work(), {"l", c.image});
        EXPECT_EQ(l.status, 0) << l.err;
        std::vector<std::string> names = listedNames(l.out);
        std::sort(names.begin(), names.end());
        EXPECT_EQ(names, (std::vector<std::string>{"first", longName, "second"})) << l.out;
        for (const std::string& line : lines(l.out)) {
            if (line.rfind("  first", 0) == 0 || line.rfind("  second", 0) == 0) {
                EXPECT_NE(line.find(" 100004 "), std::string::npos) << line;
            }
            if (line.rfind("  " + longName, 0) == 0) {
                EXPECT_NE(line.find(" 5 "), std::string::npos) << line;
            }
        }
        fs::create_directories(work() + "/out");
        LhaRun e = zekLha(work() + "/out", {"e", "../" + std::string(c.image), "second", "first", longName});
        EXPECT_EQ(e.status, 0) << e.err;
        EXPECT_EQ(readHostFile(work() + "/out/first"), data);
        EXPECT_EQ(readHostFile(work() + "/out/second"), data);
        EXPECT_EQ(readHostFile(work() + "/out/" + longName), "long\n");
        fs::remove_all(work() + "/out");
    }
}

class DamagedContainerTest : public ContainerTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(DamagedContainerTest, NeverCrashOrWriteOutside)
{
    const std::string asan = (fs::path(ZEK_LHA_BINARY).parent_path() / "zek-lha-asan").string();
    ASSERT_TRUE(fs::exists(asan));
    Sample s = damagedSamples()[GetParam()];
    if (s.file == "NOBPB.HDM") {
        // A 2HD floppy whose boot sector has no parameters, known by its size.
        std::string noBpb = images->raw;
        std::fill(noBpb.begin() + 11, noBpb.begin() + 36, '\0');
        writeBytes(work() + "/../NOBPB.HDM", noBpb);
        fs::rename(work() + "/../NOBPB.HDM", images->dir + "/NOBPB.HDM");
    }
    std::set<std::string> allowed = {"FUZZ"};
    for (const Sample& any : damagedSamples())
        for (const std::string& m : any.members) allowed.insert(m);
    const std::string env = "ASAN_OPTIONS=exitcode=99 UBSAN_OPTIONS=halt_on_error=1:exitcode=98 ";
    std::mt19937 rng(20261221 + static_cast<unsigned>(GetParam()));
    if (!fs::exists(image(s.file))) GTEST_SKIP() << s.file << ": liblhasa's source package was not fetched";
    std::string original = readHostFile(image(s.file));
    ASSERT_FALSE(original.empty());
    if (s.file == "ARC.ZIP" || s.file == "ZIPSFX.EXE") s.hot.push_back(original.size() - 600);   // the central directory
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(s.file + " mutant " + std::to_string(i));
        writeBytes(work() + "/FUZZ", i == 0 ? original : mutate(original, s.hot, rng));
        std::vector<std::string> e = {"e", "FUZZ"};
        e.insert(e.end(), s.members.begin(), s.members.end());
        LhaRun l = zekLha(asan, work(), {"l", "FUZZ"}, env + "timeout 30 ");
        LhaRun x = zekLha(asan, work(), e, env + "timeout 30 ");
        // The plain build within 256 MB of address space: no size in a
        // header makes it allocate without bound. Built under the
        // sanitizers it cannot start in so little; its resident size is
        // bounded instead.
        LhaRun m = zekLha(ZEK_LHA_BINARY, work(), {"l", "FUZZ"},
                          ZEK_SANITIZED ? "ASAN_OPTIONS=hard_rss_limit_mb=512 timeout 30 "
                                        : "ulimit -v 262144; timeout 30 ");
        for (const LhaRun* r : {&l, &x, &m}) {
            // 3: no longer recognisable as any container.
            EXPECT_TRUE(r->status == 0 || r->status == 1 || r->status == 3) << r->status << "\n" << r->err;
            EXPECT_EQ(r->err.find("Sanitizer"), std::string::npos) << r->err;
            EXPECT_EQ(r->err.find("runtime error"), std::string::npos) << r->err;
        }
        if (i == 0) {
            EXPECT_EQ(l.status + x.status, 0) << l.err << x.err;
        }
        for (const auto& f : fs::directory_iterator(work())) {
            std::string name = f.path().filename().string();
            EXPECT_TRUE(allowed.count(name)) << "unexpected file " << name;
            if (name != "FUZZ") fs::remove_all(f.path());
        }
        std::set<std::string> top;
        for (const auto& f : fs::directory_iterator(root)) top.insert(f.path().filename().string());
        EXPECT_EQ(top, std::set<std::string>{"work"});
        if (HasFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Samples, DamagedContainerTest, ::testing::Range<size_t>(0, damagedSamples().size()),
                         [](const ::testing::TestParamInfo<size_t>& info) {
                             std::string name = damagedSamples()[info.param].file;
                             for (char& c : name)
                                 if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                             return name;
                         });

} // namespace
