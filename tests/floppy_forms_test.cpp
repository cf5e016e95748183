// The floppy forms beyond FDI, D88 and NFD r0: NFD r1, Virtual98's FDD,
// DIFC's DIM, DCP and DCU, files of several D88 images, and raw images of the standard
// sizes whose boot sector has no parameters. Each form is a FAT image made
// by mkfs.fat and mtools, wrapped by the small writers here as the public
// notes of the form lay it out; listings are compared with what the image
// holds (and with mdir on the raw image), members extracted and compared,
// and lying or cut headers read without harm.
#include <gtest/gtest.h>
#include <iconv.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <random>

#include "command_fixture.h"
#include "image_fixtures.h"
#include "search/search.h"
#include "search_testing.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

void put(std::string* s, size_t at, const std::string& bytes) { s->replace(at, bytes.size(), bytes); }

uint32_t le32Of(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

LhaRun zekLha(const std::string& dir, const std::vector<std::string>& args) { return runArchiver(dir, args); }

// ---- The writers. A 2HD floppy: 154 tracks of 8 sectors of 1024 bytes.
constexpr int TRACKS_2HD = 154, SECTORS_2HD = 8, SECTOR_2HD = 1024;

std::string sectorOf(const std::string& raw, int track, int r)
{
    return raw.substr((static_cast<size_t>(track) * SECTORS_2HD + r) * SECTOR_2HD, SECTOR_2HD);
}

// NFD r1: the fixed part, then the tracks' blocks (each track's sectors in a
// shuffled order), then the data. Track 3 keeps two retry copies of one
// sector and a special read of 300 bytes, which are data to skip.
std::string nfdR1Form(const std::string& raw)
{
    std::string fixed(0x3C0, '\0'), blocks, data;
    put(&fixed, 0, std::string("T98FDDIMAGE.R1") + '\0');
    put(&fixed, 0x10, "made by the tests");
    fixed[0x115] = 2;
    std::mt19937 rng(1);
    for (int t = 0; t < TRACKS_2HD; ++t) {
        put(&fixed, 0x120 + 4 * t, le(static_cast<uint32_t>(fixed.size() + blocks.size()), 4));
        bool odd = t == 3;
        blocks += le(SECTORS_2HD, 2) + le(odd ? 1 : 0, 2) + std::string(12, '\0');
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7};
        std::shuffle(order.begin(), order.end(), rng);
        for (int r : order) {
            std::string e(16, '\0');
            e[0] = static_cast<char>(t / 2);
            e[1] = static_cast<char>(t % 2);
            e[2] = static_cast<char>(r + 1);
            e[3] = 3;
            e[4] = 1;
            e[11] = static_cast<char>(0x90);
            int retries = odd && r == 5 ? 2 : 0;
            e[10] = static_cast<char>(retries);
            blocks += e;
            for (int copy = 0; copy <= retries; ++copy)
                data += copy == 0 ? sectorOf(raw, t, r) : std::string(SECTOR_2HD, static_cast<char>(0x40 + copy));
        }
        if (odd) {
            std::string d(16, '\0');
            d[0] = 0x02;   // a READ DIAGNOSTIC
            put(&d, 10, le(300, 4));
            blocks += d;
            data += std::string(300, 'D');
        }
    }
    put(&fixed, 0x110, le(static_cast<uint32_t>(fixed.size() + blocks.size()), 4));
    return fixed + blocks + data;
}

// Virtual98's FDD: the header and table, then the stored sectors in a
// shuffled order; a sector of one repeated byte is not stored (its slot
// holds the byte and 0xFFFFFFFF).
std::string vfddForm(const std::string& raw, size_t* unstored = nullptr)
{
    const uint32_t tableAt = 220, headerSize = tableAt + 160 * 26 * 12 + 32;
    std::string h(headerSize, '\0');
    put(&h, 0, std::string("VFD1.00") + '\0');
    for (size_t i = 0; i < 160 * 26; ++i) h[tableAt + 12 * i] = static_cast<char>(0xFF);
    std::vector<std::pair<int, int>> stored;
    std::mt19937 rng(2);
    size_t filled = 0;
    for (int t = 0; t < TRACKS_2HD; ++t) {
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7};
        std::shuffle(order.begin(), order.end(), rng);
        for (int slot = 0; slot < SECTORS_2HD; ++slot) {
            int r = order[slot];
            std::string s = sectorOf(raw, t, r);
            std::string e(12, '\0');
            e[0] = static_cast<char>(t / 2);
            e[1] = static_cast<char>(t % 2);
            e[2] = static_cast<char>(r + 1);
            e[3] = 3;
            e[6] = 1;
            e[7] = 1;
            if (s == std::string(s.size(), s[0])) {
                e[4] = s[0];
                put(&e, 8, le(0xFFFFFFFFu, 4));
                ++filled;
            } else {
                e[4] = static_cast<char>(0xFF);
                stored.push_back({t, r});
            }
            put(&h, tableAt + 12 * (t * 26 + slot), e);
        }
    }
    std::shuffle(stored.begin(), stored.end(), rng);
    std::string data;
    for (const auto& [t, r] : stored) {
        for (int slot = 0; slot < 26; ++slot) {
            size_t at = tableAt + 12 * (t * 26 + slot);
            if (h[at] == static_cast<char>(t / 2) && h[at + 1] == static_cast<char>(t % 2) &&
                h[at + 2] == static_cast<char>(r + 1)) {
                put(&h, at + 8, le(static_cast<uint32_t>(headerSize + data.size()), 4));
                break;
            }
        }
        data += sectorOf(raw, t, r);
    }
    if (unstored) *unstored = filled;
    return h + data;
}

// DIM of type 0 (2HD): every track from `from` on that holds only 0xE5 is
// marked absent and not stored.
std::string dimForm(const std::string& raw, int absentFrom = TRACKS_2HD)
{
    std::string h(256, '\0');
    put(&h, 0xAB, "DIFC HEADER  ");
    std::string data;
    const size_t track = SECTORS_2HD * SECTOR_2HD;
    for (int t = 0; t < TRACKS_2HD; ++t) {
        std::string bytes = raw.substr(t * track, track);
        if (t >= absentFrom && bytes == std::string(track, static_cast<char>(0xE5))) continue;
        h[1 + t] = 1;
        data += bytes;
    }
    return h + data;
}

// DCP of type 1 (2HD): the tracks from `absentFrom` on that hold only 0xE5
// are marked absent and not stored; with `all`, the every-track flag is set.
std::string dcpForm(const std::string& raw, int absentFrom = TRACKS_2HD, bool all = false)
{
    std::string h(162, '\0');
    h[0] = 1;
    h[161] = all ? 1 : 0;
    std::string data;
    const size_t track = SECTORS_2HD * SECTOR_2HD;
    for (int t = 0; t < TRACKS_2HD; ++t) {
        std::string bytes = raw.substr(t * track, track);
        if (!all && t >= absentFrom && bytes == std::string(track, static_cast<char>(0xE5))) continue;
        h[1 + t] = 1;
        data += bytes;
    }
    return h + data;
}

// Names and contents of the 2HD floppy every form wraps.
struct Floppy {
    std::string raw;
    MemberMap members;
};

bool makeRawFloppy(const std::string& dir, const std::string& name, Floppy* f,
                   const std::vector<std::pair<std::string, std::string>>& extra = {})
{
    if (!makeFloppy(dir, dir + "/" + name, &f->members, extra)) return false;
    f->raw = readHostFile(dir + "/" + name);
    return true;
}

// Every member extracted by its stored name into `work` and compared.
void expectExtracts(const std::string& image, const MemberMap& members, const std::string& work)
{
    std::vector<std::string> args = {"e", image};
    for (const auto& m : members) args.push_back(m.first);
    LhaRun e = zekLha(work, args);
    EXPECT_EQ(e.status, 0) << e.err;
    for (const auto& m : members)
        EXPECT_EQ(readHostFile(work + "/" + utf8(memberBaseName(m.first.c_str()))), m.second) << utf8(m.first);
    for (auto& f : fs::directory_iterator(work)) fs::remove_all(f.path());
}

std::vector<std::string> keys(const MemberMap& m)
{
    std::vector<std::string> out;
    for (const auto& e : m) out.push_back(e.first);
    return out;
}

class FloppyFormsTest : public TempDirTest {
protected:
    FloppyFormsTest() : TempDirTest("zekfloppy") {}
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        fs::create_directories(work());
        if (!makeRawFloppy(root, "raw.img", &floppy)) FAIL() << "dosfstools or mtools missing (scripts/prepare.sh test installs them)";
    }
    std::string work() const { return root + "/work"; }
    std::string at(const std::string& name) const { return root + "/" + name; }
    Floppy floppy;
};

// Each form lists exactly the files of the floppy it wraps (Shift-JIS names
// as stored, files of subdirectories under their folders) and gives each
// back byte for byte.
TEST_F(FloppyFormsTest, EveryFormListsAndExtractsWhatTheFloppyHolds)
{
    size_t unstored = 0;
    // Tracks past the files, unwritten: the DIM leaves them out.
    std::string sparse = floppy.raw;
    std::fill(sparse.begin() + 100 * 8192, sparse.end(), static_cast<char>(0xE5));
    struct Case {
        std::string file, bytes;
    };
    const std::vector<Case> cases = {
        {"GAME.NFD", nfdR1Form(floppy.raw)},
        {"GAME.FDD", vfddForm(floppy.raw, &unstored)},
        {"GAME.DIM", dimForm(floppy.raw)},
        {"SPARSE.DIM", dimForm(sparse, 100)},
        {"GAME.DCP", dcpForm(floppy.raw, TRACKS_2HD, true)},
        {"SPARSE.DCU", dcpForm(sparse, 100)},
        {"NOHEAD.DAT", nfdR1Form(floppy.raw)},   // told by content, not name
    };
    EXPECT_GT(unstored, 100u);   // the empty sectors of the floppy
    EXPECT_LT(dimForm(sparse, 100).size(), 100u * 8192 + 256 + 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeBytes(at(c.file), c.bytes);
        LhaRun l = zekLha(root, {"l", c.file});
        EXPECT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.err, "");
        EXPECT_EQ(sorted(listedNames(l.out)), keys(floppy.members)) << l.out;
        EXPECT_NE(l.out.find("-f12-"), std::string::npos);
        expectExtracts(at(c.file), floppy.members, work());
    }
}

// mkfs.fat's image of a standard size with mtools' files, and the same with
// its boot sector's parameters wiped: both list what mdir lists.
TEST_F(FloppyFormsTest, StandardSizesAreReadWithoutBootParameters)
{
    struct Size {
        int kib, sectorSize, perCluster, rootEntries;
        const char* media;
        const char* geometry;
    };
    const Size sizes[] = {
        {1232, 1024, 1, 192, "0xFE", "2/8"},  {1440, 512, 1, 224, "0xF0", "2/18"}, {1200, 512, 1, 224, "0xF9", "2/15"},
        {720, 512, 2, 112, "0xF9", "2/9"},    {640, 512, 2, 112, "0xFB", "2/8"},   {360, 512, 2, 112, "0xFD", "2/9"},
        {320, 512, 2, 112, "0xFF", "2/8"},
    };
    writeBytes(root + "/A.TXT", "first file\r\n");
    writeBytes(root + "/B.DAT", std::string(5000, 'b'));
    for (const Size& s : sizes) {
        SCOPED_TRACE(s.kib);
        std::string img = at("std.img");
        fs::remove(img);
        ASSERT_EQ(runShell("mkfs.fat -C -S " + std::to_string(s.sectorSize) + " -s " + std::to_string(s.perCluster) +
                           " -f 2 -r " + std::to_string(s.rootEntries) + " -M " + s.media + " -g " + s.geometry +
                           " -F 12 " + shellQuote(img) + " " + std::to_string(s.kib) + " >/dev/null"),
                  0);
        std::string mt = "MTOOLS_SKIP_CHECK=1 ";
        std::string out;
        ASSERT_EQ(runShell(mt + "mmd -i " + shellQuote(img) + " ::/SUB && " + mt + "mcopy -i " + shellQuote(img) + " " +
                           shellQuote(root + "/A.TXT") + " ::/ && " + mt + "mcopy -i " + shellQuote(img) + " " +
                           shellQuote(root + "/B.DAT") + " ::/SUB/ && " + mt + "mdir -/ -b -i " + shellQuote(img) +
                           " ::/",
                           &out),
                  0);
        // mdir's paths, as the listing names them.
        std::vector<std::string> mdir;
        for (std::string line : lines(out)) {
            if (line.rfind("::/", 0) != 0 || line.back() == '/') continue;
            line = line.substr(3);
            std::replace(line.begin(), line.end(), '/', '\\');
            if (line != "SUB") mdir.push_back(line);
        }
        EXPECT_EQ(sorted(mdir), (std::vector<std::string>{"A.TXT", "SUB\\B.DAT"}));
        std::string image = readHostFile(img);
        ASSERT_EQ(image.size(), static_cast<size_t>(s.kib) * 1024);
        std::string wiped = image;
        std::fill(wiped.begin() + 11, wiped.begin() + 62, '\0');
        wiped[510] = wiped[511] = '\0';
        writeBytes(at("WIPED.IMG"), wiped);
        for (const char* file : {"std.img", "WIPED.IMG"}) {
            LhaRun l = zekLha(root, {"l", file});
            EXPECT_EQ(l.status, 0) << file << l.err;
            EXPECT_EQ(sorted(listedNames(l.out)), sorted(mdir)) << file << l.out;
        }
        expectExtracts(at("WIPED.IMG"), {{"A.TXT", "first file\r\n"}, {"SUB\\B.DAT", std::string(5000, 'b')}}, work());
        // One byte more, or a FAT that does not begin with the size's media
        // byte, and the size tells nothing.
        writeBytes(at("LONGER.IMG"), wiped + std::string(1, '\0'));
        std::string other = wiped;
        other[s.sectorSize] = static_cast<char>(0xF8);
        writeBytes(at("OTHER.IMG"), other);
        for (const char* file : {"LONGER.IMG", "OTHER.IMG"}) {
            LhaRun l = zekLha(root, {"l", file});
            EXPECT_EQ(l.status, 3) << file << l.out;
            EXPECT_EQ(l.err, std::string("zek-lha: ") + file + ": not a disk image with a FAT volume\n");
        }
    }
}

// Several images in one D88 file: one member each, #1.D88 on, whose data
// is that image whole; a file of one image lists its files as always.
TEST_F(FloppyFormsTest, SeveralD88ImagesAreOneMemberEach)
{
    Floppy second;
    ASSERT_TRUE(makeRawFloppy(root, "second.img", &second, {{"DISK2.TXT", "on the second disk\r\n"}}));
    std::string one = d88Form(floppy.raw), two = d88Form(second.raw);
    writeBytes(at("GAMES.D88"), one + two + one);
    writeBytes(at("GAMES.D77"), one + two);
    writeBytes(at("ONE.D88"), one);
    LhaRun l = zekLha(root, {"l", "GAMES.D88"});
    EXPECT_EQ(l.status, 0) << l.err;
    EXPECT_EQ(listedNames(l.out), (std::vector<std::string>{"#1.D88", "#2.D88", "#3.D88"})) << l.out;
    EXPECT_NE(l.out.find(std::to_string(two.size()) + "    " + std::to_string(two.size())), std::string::npos) << l.out;
    l = zekLha(root, {"l", "GAMES.D77"});
    EXPECT_EQ(listedNames(l.out), (std::vector<std::string>{"#1.D77", "#2.D77"})) << l.out;
    l = zekLha(root, {"l", "ONE.D88"});
    EXPECT_EQ(sorted(listedNames(l.out)), keys(floppy.members)) << l.out;
    expectExtracts(at("GAMES.D88"), {{"#1.D88", one}, {"#2.D88", two}, {"#3.D88", one}}, work());
    // What is extracted is that image: it lists as one.
    fs::create_directories(at("x"));
    writeBytes(at("x/#2.D88"), two);
    l = zekLha(root + "/x", {"l", "#2.D88"});
    EXPECT_EQ(sorted(listedNames(l.out)), keys(second.members)) << l.out;
    // Junk after the last image is not an image; an image whose header
    // claims more than the file holds ends the set before it.
    writeBytes(at("JUNK.D88"), one + two + std::string(5000, 'j'));
    l = zekLha(root, {"l", "JUNK.D88"});
    EXPECT_EQ(listedNames(l.out), (std::vector<std::string>{"#1.D88", "#2.D88"})) << l.out;
    std::string lying = two;
    put(&lying, 0x1C, le(static_cast<uint32_t>(two.size() * 3), 4));
    writeBytes(at("LYING.D88"), one + lying);
    l = zekLha(root, {"l", "LYING.D88"});
    EXPECT_EQ(sorted(listedNames(l.out)), keys(floppy.members)) << l.out;
}

// Cut files and headers that lie: what can be read is listed, the damage
// is said (exit 1), nothing is read past the file nor twice, and nothing
// crashes.
TEST_F(FloppyFormsTest, CutAndLyingHeadersAreDamageNotHarm)
{
    std::string r1 = nfdR1Form(floppy.raw), fdd = vfddForm(floppy.raw), dim = dimForm(floppy.raw);
    // NFD r1: every track's offset pointing at track 0's block.
    std::string r1Twice = r1;
    for (int t = 1; t < TRACKS_2HD; ++t) put(&r1Twice, 0x120 + 4 * t, r1.substr(0x120, 4));
    // NFD r1: a track block outside the header.
    std::string r1Outside = r1;
    put(&r1Outside, 0x120 + 4 * 5, le(static_cast<uint32_t>(r1.size() - 8), 4));
    // NFD r1: a special read claiming 4 GiB of data.
    std::string r1Huge = r1;
    size_t block3 = le32Of(r1, 0x120 + 4 * 3);
    put(&r1Huge, block3 + 16 + 8 * 16 + 10, le(0xFFFFFFF0u, 4));
    // FDD: every stored sector pointing at the same data.
    std::string fddShared = fdd;
    uint32_t firstData = 0;
    for (size_t i = 0; i < 160 * 26; ++i) {
        size_t e = 220 + 12 * i;
        if (fddShared[e] == static_cast<char>(0xFF)) continue;
        uint32_t p = le32Of(fddShared, e + 8);
        if (p == 0xFFFFFFFFu) continue;
        if (!firstData) firstData = p;
        put(&fddShared, e + 8, le(firstData, 4));
    }
    // FDD: a sector past the end of the file; a sector of no valid size.
    std::string fddPast = fdd;
    for (size_t i = 0; i < 160 * 26; ++i)
        if (le32Of(fddPast, 220 + 12 * i + 8) != 0xFFFFFFFFu && fddPast[220 + 12 * i] != static_cast<char>(0xFF)) {
            put(&fddPast, 220 + 12 * i + 8, le(static_cast<uint32_t>(fdd.size() - 100), 4));
            break;
        }
    std::string fddSize = fdd;
    fddSize[220 + 12 * 30 + 3] = 9;
    struct Case {
        std::string name, bytes, damage;
        bool listsSome;
    };
    const std::vector<Case> cases = {
        {"CUT.NFD", r1.substr(0, r1.size() / 2), "the image is cut short", true},
        {"TWICE.NFD", r1Twice, "the track table names overlapping tracks", false},
        {"OUTSIDE.NFD", r1Outside, "a track lies outside the header", false},
        {"HUGE.NFD", r1Huge, "the image is cut short", false},
        {"CUT.FDD", fdd.substr(0, fdd.size() / 2), "the image is cut short", false},
        {"SHARED.FDD", fddShared, "the sector table names overlapping sectors", false},
        {"PAST.FDD", fddPast, "the image is cut short", false},
        {"SIZE.FDD", fddSize, "a sector of the track table has no valid size", false},
        {"CUT.DIM", dim.substr(0, dim.size() / 2), "the image is cut short", true},
        {"HEADONLY.FDD", fdd.substr(0, 50172), "", false},
        // Known only by its length, a cut DCP is no image at all.
        {"CUT.DCP", dcpForm(floppy.raw).substr(0, 600000), "not a disk image with a FAT volume", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(at(c.name), c.bytes);
        LhaRun l = zekLha(root, {"l", c.name});
        EXPECT_NE(l.status, 0) << l.out;
        if (!c.damage.empty()) {
            EXPECT_EQ(l.err, "zek-lha: " + c.name + ": " + c.damage + "\n") << l.out;
        }
        EXPECT_EQ(l.err.find('\n'), l.err.size() - 1) << l.err;   // one line
        if (c.listsSome) {
            EXPECT_FALSE(listedNames(l.out).empty()) << l.out;
        }
        // A file extracted is whole, or not written.
        zekLha(work(), {"e", at(c.name), "BIG.BIN", "README.TXT"});
        if (fs::exists(work() + "/BIG.BIN")) {
            EXPECT_EQ(readHostFile(work() + "/BIG.BIN"), floppy.members["BIG.BIN"]);
        }
        for (auto& f : fs::directory_iterator(work())) fs::remove_all(f.path());
    }
}

class FloppyKindsTest : public ZekTest {};

// The new extensions are candidates only as whole parts of a name, like
// every kind zek did not always know; the images of a set are candidates by
// their own extension.
TEST_F(FloppyKindsTest, NewExtensionsMatchOnlyWhole)
{
    unsetenv("ZEK_ARCHIVES");
    ASSERT_EQ(chdir(cDir.c_str()), 0);
    std::string error;
    ASSERT_EQ(hostInit(&error), 0) << error;
    loadArchiveKinds();
    const std::pair<const char*, int> cases[] = {
        {"GAME.FDD", 1}, {"game.dim", 1}, {"GAME.DCP", 1}, {"GAME.DCU", 1}, {"GAME.DCPX", 0}, {"GAME.DIM.OLD", 1}, {"#2.D88", 1}, {"#12.D77", 1},
        {"GAME.FDDX", 0}, {"GAME.DIMENSION", 0}, {"GAME.D88X", 1},   // an old kind, where it begins
    };
    for (const auto& [name, candidate] : cases) {
        EXPECT_EQ(isArchiveFile(name), candidate) << name;
        EXPECT_EQ(isArchiveMember(name), candidate) << name;
    }
}

class FloppySetSearchTest : public SearchTest {
protected:
    void SetUp() override
    {
        SearchTest::SetUp();
        Floppy a, b;
        std::string tools = readHostFile(std::string(ZEK_FIXTURES) + "/TOOLS.LZH");
        if (!makeRawFloppy(root, "a.img", &a) ||
            !makeRawFloppy(root, "b.img", &b, {{"DISK2.TXT", "on the second disk\r\n"}, {"TOOLS.LZH", tools}}))
            FAIL() << "dosfstools or mtools missing (scripts/prepare.sh test installs them)";
        fs::create_directories(cDir + "/DATA");
        writeBytes(cDir + "/DATA/GAMES.D88", d88Form(a.raw) + d88Form(b.raw));
        writeBytes(cDir + "/DATA/ONE.FDD", vfddForm(b.raw));
        // The set compressed whole, as collections keep images.
        writeBytes(root + "/PACKED.D88", d88Form(a.raw) + d88Form(b.raw));
        ASSERT_EQ(runShell("gzip -c " + shellQuote(root + "/PACKED.D88") + " > " + shellQuote(cDir + "/DATA/PACKED.D88.GZ")), 0);
    }
    Piped zek(const std::string& args, const std::string& env = "") { return runPiped(cDir, args, env, root + "/stderr"); }
};

// Each image of a set is a level of its own: found with /N, written to the
// catalogue and read back from it the same.
TEST_F(FloppySetSearchTest, EachImageOfASetIsALevel)
{
    const std::string d = cDir + "/DATA/";
    Piped r = zek("/SN 'C:\\DATA' 'DISK2.TXT'");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)), sorted({d + "GAMES.D88>#2.D88>DISK2.TXT", d + "ONE.FDD>DISK2.TXT",
                                            d + "PACKED.D88.GZ>PACKED.D88>#2.D88>DISK2.TXT"}))
        << r.out;
    r = zek("/SN 'C:\\DATA' 'READ*.TXT'");
    EXPECT_EQ(sorted(lines(r.out)),
              sorted({d + "GAMES.D88>#1.D88>README.TXT", d + "GAMES.D88>#2.D88>README.TXT",
                      d + "GAMES.D88>#2.D88>TOOLS.LZH>READ.TXT", d + "ONE.FDD>README.TXT", d + "ONE.FDD>TOOLS.LZH>READ.TXT",
                      d + "PACKED.D88.GZ>PACKED.D88>#1.D88>README.TXT", d + "PACKED.D88.GZ>PACKED.D88>#2.D88>README.TXT",
                      d + "PACKED.D88.GZ>PACKED.D88>#2.D88>TOOLS.LZH>READ.TXT"}))
        << r.out;
    // Without N the images are the members found.
    r = zek("/SL 'C:\\DATA' '#*.*'");
    EXPECT_EQ(sorted(lines(r.out)), sorted({d + "GAMES.D88>#1.D88", d + "GAMES.D88>#2.D88"})) << r.out;

    Piped written = zek("/SNW 'C:\\DATA' 'DISK2.TXT'");
    EXPECT_EQ(written.code, 0) << written.err;
    EXPECT_NE(resultFileText().find("GAMES.D88    >#2.D88       >DISK2.TXT"), std::string::npos) << resultFileText();
    Piped read = zek("/RN 'C:\\TMP\\ZEK.DAT' 'DISK2.TXT'");
    EXPECT_EQ(read.code, 0) << read.err;
    EXPECT_EQ(read.out, written.out);
}

class FloppySetCommandTest : public CommandTest {};

// A command on a file of the second image reaches that image's file.
TEST_F(FloppySetCommandTest, ACommandReachesTheFileOfTheImageChosen)
{
    Floppy a, b;
    if (!makeRawFloppy(root, "a.img", &a, {{"WHICH.TXT", "the first disk\r\n"}}) ||
        !makeRawFloppy(root, "b.img", &b, {{"WHICH.TXT", "the second disk\r\n"}}))
        FAIL() << "dosfstools or mtools missing (scripts/prepare.sh test installs them)";
    fs::create_directories(cDir + "/DATA");
    writeBytes(cDir + "/DATA/GAMES.D88", d88Form(a.raw) + d88Form(b.raw));
    startCore();
    for (const auto& [image, shown, other] : {std::tuple<std::string, std::string, std::string>{"#2.D88", "the second disk", "the first disk"},
                                              {"#1.D88", "the first disk", "the second disk"}}) {
        SCOPED_TRACE(image);
        ASSERT_TRUE(runOn(entryOf({"GAMES.D88", image, "WHICH.TXT"}), "C:\\DATA", 3, "A:cat ZEK-FILENAME"));
        EXPECT_TRUE(screenHas(shown)) << screen();
        EXPECT_FALSE(screenHas(other)) << screen();
        EXPECT_TRUE(fs::is_empty(cDir + "/TMP"));
    }
}

} // namespace
