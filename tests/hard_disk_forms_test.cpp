// Hard disks in the forms besides HDI, NHD and THD: Virtual98's HDD, SL9821's
// SLH and Virtual PC's fixed VHD, and behind an IBM master boot record the
// logical partitions of an extended one; FAT32 volumes in any of them. The
// file systems and the partition table come from mkfs.fat, mtools and sfdisk,
// the headers from the small writers here. A volume lists what mdir lists;
// crafted tables and chains are refused with their one line.
#include <gtest/gtest.h>
#include <iconv.h>

#include <algorithm>
#include <filesystem>
#include <random>
#include <set>

#include "image_fixtures.h"
#include "lzh_builder.h"
#include "search/search.h"
#include "search_testing.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

LhaRun zekLha(const std::string& dir, const std::vector<std::string>& args, const std::string& prefix = "",
              const std::string& binary = ZEK_LHA_BINARY)
{
    return runArchiver(dir, args, prefix, binary);
}

bool sh(const std::string& command) { return runShell(command + " >/dev/null 2>&1") == 0; }

std::string le64(uint64_t v) { return le(static_cast<uint32_t>(v), 4) + le(static_cast<uint32_t>(v >> 32), 4); }
std::string be(uint64_t v, int bytes)
{
    std::string s;
    for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

void put(std::string* s, size_t at, const std::string& bytes)
{
    if (s->size() < at + bytes.size()) s->resize(at + bytes.size(), '\0');
    s->replace(at, bytes.size(), bytes);
}

uint32_t rd32(const std::string& s, size_t at)
{
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

std::string patterned(size_t n, uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// The small writers of the header forms, from their public descriptions.

// Virtual98: "VHD1.00" and NUL, a comment, then at 140 u16 MiB, u16 sector
// size, u8 sectors, u8 heads, u16 cylinders, u32 sectors in all; 220 bytes.
std::string hddForm(const std::string& disk, const Geometry& g = Geometry(), uint32_t totals = 0)
{
    std::string h(220, '\0');
    put(&h, 0, std::string("VHD1.00") + '\0');
    put(&h, 8, "made by the tests");
    uint32_t cylinder = g.heads * g.sectors * g.sectorSize;
    put(&h, 140, le(static_cast<uint32_t>(disk.size() >> 20), 2) + le(g.sectorSize, 2) +
                     static_cast<char>(g.sectors) + static_cast<char>(g.heads) +
                     le(static_cast<uint32_t>(disk.size() / cylinder), 2) +
                     le(totals ? totals : static_cast<uint32_t>(disk.size() / g.sectorSize), 4));
    return h + disk;
}

// SL9821: "HDIM", u64 bytes, u32 sector size, cylinders, heads, sectors; the
// drive's names; 512 bytes.
std::string slhForm(const std::string& disk, const Geometry& g = Geometry(), uint64_t bytes = 0)
{
    std::string h(512, '\0');
    put(&h, 0, "HDIM");
    uint32_t cylinder = g.heads * g.sectors * g.sectorSize;
    put(&h, 4, le64(bytes ? bytes : disk.size()) + le(g.sectorSize, 4) +
                   le(static_cast<uint32_t>(disk.size() / cylinder), 4) + le(g.heads, 4) + le(g.sectors, 4));
    put(&h, 56, "ZEK TEST DRIVE");
    return h + disk;
}

// Virtual PC: the 512-byte footer of a disk of `size` bytes, big-endian.
std::string vhdFooter(uint64_t size, uint32_t type = 2)
{
    std::string f(512, '\0');
    put(&f, 0, "conectix");
    put(&f, 8, be(2, 4));            // features: the reserved bit, always set
    put(&f, 12, be(0x00010000, 4));  // version 1.0
    put(&f, 16, std::string(8, '\xFF'));   // no dynamic header
    put(&f, 28, "zekt");
    put(&f, 36, "Wi2k");
    put(&f, 40, be(size, 8) + be(size, 8));
    put(&f, 56, be(size / (16 * 63 * 512), 2) + '\x10' + '\x3F');
    put(&f, 60, be(type, 4));
    uint32_t sum = 0;
    for (unsigned char c : f) sum += c;
    put(&f, 64, be(~sum, 4));
    return f;
}

// The volumes and disks, made once for the suite.
struct Disks {
    std::string dir;
    bool ready = false;
    MemberMap fat32, fat16, fat12;
    uint64_t extStart = 0;   // sectors, of the extended partition
};

Disks* disks;

constexpr uint32_t FAT32_KIB = 34000;   // just over the 65,525 clusters FAT32 needs
const std::string MTOOLS = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C ";

// A FAT32 volume (512-byte clusters) with a volume label, a deleted file, a
// root and a subdirectory of several clusters each, a tree two deep and a
// Shift-JIS name.
bool makeFat32(const std::string& dir, const std::string& path, MemberMap* members)
{
    fs::remove(path);
    if (!sh("mkfs.fat -C -F 32 -s 1 -S 512 -n ZEKFAT32 " + shellQuote(path) + " " + std::to_string(FAT32_KIB)) ||
        !sh(MTOOLS + "mmd -i " + shellQuote(path) + " ::/SUB ::/SUB/SUB2"))
        return false;
    members->clear();
    (*members)["README32.TXT"] = "on a FAT32 volume\r\n";
    (*members)["BIG32.BIN"] = patterned(300000, 32);
    (*members)["EMPTY32.TXT"] = "";
    (*members)["SUB\\SUB2\\LEAF32.DAT"] = patterned(5000, 33);
    for (int i = 0; i < 40; ++i) {
        char name[16];
        snprintf(name, sizeof name, "F%02d.TXT", i);
        (*members)[std::string(i < 20 ? "" : "SUB\\") + name] = "file " + std::to_string(i) + "\r\n";
    }
    bool ok = copyInto(path, dir, "/GONE.TXT", "deleted\r\n") && copyInto(path, dir, "/SJIS1.TXT", "nihongo\r\n");
    for (const auto& m : *members) {
        std::string dos = m.first;
        std::replace(dos.begin(), dos.end(), '\\', '/');
        ok = ok && copyInto(path, dir, "/" + dos, m.second);
    }
    ok = ok && sh(MTOOLS + "mdel -i " + shellQuote(path) + " ::/GONE.TXT");
    if (!ok) return false;
    std::string image = readHostFile(path);
    if (!renameEntry(&image, "SJIS1.TXT", SJIS_NIHONGO)) return false;
    writeBytes(path, image);
    (*members)[SJIS_NIHONGO] = "nihongo\r\n";
    return true;
}

// An IBM disk by sfdisk: a FAT16 primary partition, then an extended one
// holding a FAT12 and a FAT32 logical partition; the volumes put in by dd.
bool makeExtendedDisk(const std::string& dir, const std::string& path)
{
    const std::string p = shellQuote(path);
    std::string layout =
        "label: dos\nunit: sectors\n\nstart=2048, size=4200, type=6\nstart=8192, size=80000, type=5\n"
        "start=10240, size=2000, type=1\nstart=14336, size=" +
        std::to_string(FAT32_KIB * 2) + ", type=c\n";
    writeBytes(dir + "/layout", layout);
    return sh("rm -f " + p + " && truncate -s 48M " + p + " && sfdisk -q " + p + " < " + shellQuote(dir + "/layout")) &&
           sh("dd if=" + shellQuote(dir + "/fat16.vol") + " of=" + p + " bs=512 seek=2048 conv=notrunc") &&
           sh("dd if=" + shellQuote(dir + "/fat12.vol") + " of=" + p + " bs=512 seek=10240 conv=notrunc") &&
           sh("dd if=" + shellQuote(dir + "/FAT32.IMG") + " of=" + p + " bs=512 seek=14336 conv=notrunc");
}

MemberMap merged(std::initializer_list<const MemberMap*> maps)
{
    MemberMap m;
    for (const MemberMap* x : maps) m.insert(x->begin(), x->end());
    return m;
}

class HardDiskTest : public TempDirTest {
protected:
    HardDiskTest() : TempDirTest("zekhdd") {}
    static void SetUpTestSuite()
    {
        disks = new Disks;
        char tmpl[] = "/tmp/zekdisks.XXXXXX";
        if (!mkdtemp(tmpl)) return;
        Disks& d = *disks;
        d.dir = tmpl;
        if (!toolsAvailable({"mkfs.fat", "mcopy", "mdir", "sfdisk", "dd", "truncate", "iconv"})) return;
        d.fat16 = {{"ONE.TXT", "first partition\r\n"}, {"HDBIG.BIN", std::string(150000, 'h')}};
        d.fat12 = {{"TWO.TXT", "second partition\r\n"}};
        if (!makeVolume(d.dir, d.dir + "/fat16.vol", 2100, 16, d.fat16) ||
            !makeVolume(d.dir, d.dir + "/fat12.vol", 1000, 12, d.fat12) ||
            !makeFat32(d.dir, d.dir + "/FAT32.IMG", &d.fat32) || !makeExtendedDisk(d.dir, d.dir + "/EXT.IMG"))
            return;
        const std::string vol16 = readHostFile(d.dir + "/fat16.vol"), vol12 = readHostFile(d.dir + "/fat12.vol");
        writeBytes(d.dir + "/DISK.HDD", hddForm(pc98Disk({vol16, vol12})));
        writeBytes(d.dir + "/DISK.SLH", slhForm(pc98Disk({vol16, vol12})));
        writeBytes(d.dir + "/FAT32.HDD", hddForm(pc98Disk({vol16, readHostFile(d.dir + "/FAT32.IMG")})));
        const std::string ext = shellQuote(d.dir + "/EXT.IMG"), vhd = shellQuote(d.dir + "/DISK.VHD");
        writeBytes(d.dir + "/footer", vhdFooter(fs::file_size(d.dir + "/EXT.IMG")));
        // Its second sector holds a boot loader's code, which read as a
        // PC-98 table names places inside the disk but no FAT volume: the
        // master boot record does.
        std::string loader(512, '\0');
        for (size_t at = 0; at < loader.size(); at += 32) put(&loader, at, "\xEB\x3C\x90LOADR\x05\x01\x02");
        writeBytes(d.dir + "/loader", loader);
        if (!sh("cp --sparse=always " + ext + " " + vhd + " && (cat " + shellQuote(d.dir + "/footer") + " >> " + vhd + ")") ||
            !sh("dd if=" + shellQuote(d.dir + "/loader") + " of=" + vhd + " bs=512 seek=1 conv=notrunc"))
            return;
        if (fs::file_size(d.dir + "/DISK.VHD") != fs::file_size(d.dir + "/EXT.IMG") + 512) return;
        d.extStart = 8192;
        d.ready = true;
    }
    static void TearDownTestSuite()
    {
        std::error_code ec;
        if (!disks->dir.empty()) fs::remove_all(disks->dir, ec);
        delete disks;
        disks = nullptr;
    }
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(TempDirTest::SetUp());
        if (!disks->ready) FAIL() << "dosfstools, mtools or fdisk missing (scripts/prepare.sh test installs them)";
        fs::create_directories(work());
    }
    std::string work() const { return root + "/work"; }
    std::string disk(const std::string& name) const { return disks->dir + "/" + name; }
};

// Every form lists the files of every FAT partition (FAT32 ones too, the
// logical partitions of an extended one), each file comes out byte for byte,
// and nothing else is written.
TEST_F(HardDiskTest, EveryFormListsEveryPartitionAndExtractsItsFiles)
{
    const Disks& d = *disks;
    struct Case {
        std::string file;
        MemberMap members;
        std::vector<std::string> methods;
    };
    const std::vector<Case> cases = {
        {"FAT32.IMG", d.fat32, {"-f32-"}},
        {"EXT.IMG", merged({&d.fat16, &d.fat12, &d.fat32}), {"-f16-", "-f12-", "-f32-"}},
        {"DISK.VHD", merged({&d.fat16, &d.fat12, &d.fat32}), {"-f16-", "-f12-", "-f32-"}},
        {"DISK.HDD", merged({&d.fat16, &d.fat12}), {"-f16-", "-f12-"}},
        {"FAT32.HDD", merged({&d.fat16, &d.fat32}), {"-f16-", "-f32-"}},
        {"DISK.SLH", merged({&d.fat16, &d.fat12}), {"-f16-", "-f12-"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        LhaRun l = zekLha(d.dir, {"l", c.file});
        EXPECT_EQ(l.status, 0) << l.err;
        EXPECT_EQ(l.err, "");
        std::vector<std::string> want;
        for (const auto& m : c.members) want.push_back(m.first);
        EXPECT_EQ(sorted(listedNames(l.out)), sorted(want)) << l.out;
        for (const std::string& method : c.methods) EXPECT_NE(l.out.find(method), std::string::npos) << method;
        std::vector<std::string> args = {"e", disk(c.file)};
        for (const auto& m : c.members) args.push_back(m.first);
        LhaRun e = zekLha(work(), args);
        EXPECT_EQ(e.status, 0) << e.err;
        size_t files = 0;
        for (auto& f : fs::directory_iterator(work())) {
            ++files;
            fs::remove(f.path());
        }
        EXPECT_EQ(files, c.members.size());
    }
    // The contents, once: from the FAT32 volume behind the extended
    // partition of the fixed VHD.
    std::vector<std::string> args = {"e", disk("DISK.VHD")};
    for (const auto& m : d.fat32) args.push_back(m.first);
    ASSERT_EQ(zekLha(work(), args).status, 0);
    for (const auto& m : d.fat32) {
        std::string base = memberBaseName(m.first.c_str());
        if (base == SJIS_NIHONGO) base = "日本語.TXT";
        EXPECT_EQ(readHostFile(work() + "/" + base), m.second) << base;
    }
}

// What mdir lists of each volume, in the volume and in its partition of the
// disk (mtools' image@@offset), zek-lha lists: names as the directory stores
// them (mdir shows them in CP850, which gives the bytes back).
TEST_F(HardDiskTest, AVolumeListsWhatMdirLists)
{
    auto mdirNames = [](const std::string& image) {
        std::string out;
        runShell("LC_ALL=C.UTF-8 MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null mdir -/ -b -i " + shellQuote(image) +
                     " :: | iconv -f UTF-8 -t CP850",
                 &out);
        std::vector<std::string> names;
        for (std::string line : lines(out)) {
            if (line.empty() || line.back() == '/') continue;   // a directory
            line = line.substr(3);                               // "::/"
            std::replace(line.begin(), line.end(), '/', '\\');
            names.push_back(line);
        }
        return sorted(names);
    };
    const std::string ext = disk("EXT.IMG");
    std::vector<std::string> fromMdir = mdirNames(disk("FAT32.IMG"));
    EXPECT_EQ(fromMdir.size(), disks->fat32.size());
    LhaRun l = zekLha(disks->dir, {"l", "FAT32.IMG"});
    EXPECT_EQ(sorted(listedNames(l.out)), fromMdir) << l.out;
    std::vector<std::string> all;
    for (uint64_t sector : {2048, 10240, 14336}) {
        std::vector<std::string> part = mdirNames(ext + "@@" + std::to_string(sector * 512));
        EXPECT_FALSE(part.empty()) << sector;
        all.insert(all.end(), part.begin(), part.end());
    }
    l = zekLha(disks->dir, {"l", "EXT.IMG"});
    EXPECT_EQ(sorted(listedNames(l.out)), sorted(all)) << l.out;
}

// Crafted tables and chains: each is its one line (exit 1), what can be
// read still is, nothing is read twice or outside the image, and the memory
// stays small.
TEST_F(HardDiskTest, HostileTablesChainsAndSizesAreRefused)
{
    const Disks& d = *disks;
    const std::string ext = readHostFile(disk("EXT.IMG"));
    const std::string fat32 = readHostFile(disk("FAT32.IMG"));
    ASSERT_FALSE(ext.empty());
    const uint64_t firstEbr = d.extStart * 512;
    const uint64_t secondEbr = (d.extStart + rd32(ext, firstEbr + 446 + 16 + 8)) * 512;
    ASSERT_EQ(ext.substr(secondEbr + 510, 2), "\x55\xAA");
    const MemberMap all = merged({&d.fat16, &d.fat12, &d.fat32}), firstTwo = merged({&d.fat16, &d.fat12});

    std::string loop = ext;   // the second record's link names the first again
    put(&loop, secondEbr + 446 + 16, std::string(4, '\0') + '\x05' + std::string(3, '\0') + le(0, 4) + le(1, 4));
    std::string outside = ext;   // the first record's link leaves its extended partition
    put(&outside, firstEbr + 446 + 16 + 8, le(0x7FFFFFF0, 4));
    std::string pastEnd = ext;   // a primary partition past the end of the image
    put(&pastEnd, 446 + 48, std::string(4, '\0') + '\x06' + std::string(3, '\0') + le(0x10000000, 4) + le(100, 4));
    std::string longChain = ext;   // 200 records, each naming the next
    put(&longChain, 446 + 16 + 12, le(200, 4));
    for (uint32_t i = 0; i < 200; ++i) {
        std::string r(512, '\0');
        put(&r, 446 + 16, std::string(4, '\0') + '\x05' + std::string(3, '\0') + le(i + 1, 4) + le(1, 4));
        put(&r, 510, "\x55\xAA");
        put(&longChain, firstEbr + i * 512, r);
    }

    // A FAT32 file whose chain comes back to its start, a root directory
    // (of two clusters) whose chain does, and a root cluster that is none.
    std::string fatLoop = fat32, rootLoop = fat32, noRoot = fat32;
    const uint32_t reserved = static_cast<unsigned char>(fat32[14]) | (static_cast<unsigned char>(fat32[15]) << 8);
    const uint32_t perFat = rd32(fat32, 36), rootCluster = rd32(fat32, 44);
    size_t entry = fat32.find("BIG32   BIN");
    ASSERT_NE(entry, std::string::npos);
    uint32_t big = (static_cast<unsigned char>(fat32[entry + 20]) | (static_cast<unsigned char>(fat32[entry + 21]) << 8))
                       << 16 |
                   (static_cast<unsigned char>(fat32[entry + 26]) | (static_cast<unsigned char>(fat32[entry + 27]) << 8));
    const uint32_t rootSecond = rd32(fat32, reserved * 512 + 4 * rootCluster);
    ASSERT_LT(rootSecond, 0x0FFFFFF8u);
    for (uint32_t copy = 0; copy < 2; ++copy) {
        size_t table = (reserved + copy * perFat) * 512;
        put(&fatLoop, table + 4 * (big + 10), le(big, 4));
        put(&rootLoop, table + 4 * rootSecond, le(rootCluster, 4));
    }
    put(&noRoot, 44, le(0x0FFFFFFF, 4));

    const std::string vol16 = readHostFile(disks->dir + "/fat16.vol"), vol12 = readHostFile(disks->dir + "/fat12.vol");
    const std::string pc98 = pc98Disk({vol16, vol12});
    // An SLH whose size cuts the second partition after its directory.
    const uint64_t cut = pc98.size() - vol12.size() + 100 * 1024;
    struct Case {
        std::string file, data, message;
        MemberMap listed;
        int status;
    };
    const std::vector<Case> cases = {
        {"LOOP.IMG", loop, "the extended partition's chain of boot records loops", all, 1},
        {"OUTSIDE.IMG", outside, "a boot record lies outside its extended partition", firstTwo, 1},
        {"PASTEND.IMG", pastEnd, "a partition lies past the end of the image", all, 1},
        {"LONG.IMG", longChain, "the extended partition holds too many logical partitions", d.fat16, 1},
        {"LOOP32.IMG", fatLoop, "the cluster chain of BIG32.BIN is broken", d.fat32, 1},
        {"ROOT32.IMG", rootLoop, "a directory's cluster chain is broken", d.fat32, 1},
        {"NOROOT.IMG", noRoot, "a directory's cluster chain is broken", {}, 1},
        // Sizes that lie: a disk larger than its file is the file's, a size
        // field smaller than the geometry cuts the disk.
        {"HUGE.HDD", hddForm(pc98, Geometry(), 0xFFFFFFFF), "", firstTwo, 0},
        {"CUT.SLH", slhForm(pc98, Geometry(), cut), "the image is cut short", firstTwo, 1},
        {"DYN.VHD", ext + vhdFooter(ext.size(), 3), "a dynamic or differencing VHD image is not read", {}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        writeBytes(work() + "/" + c.file, c.data);
        // Within 256 MB of address space; built under the sanitizers it
        // cannot start in so little, and its resident size is bounded instead.
        LhaRun l = zekLha(work(), {"l", c.file},
                          ZEK_SANITIZED ? "ASAN_OPTIONS=hard_rss_limit_mb=512 " : "ulimit -v 262144; ");
        EXPECT_EQ(l.status, c.status) << l.err;
        if (c.message.empty()) {
            EXPECT_EQ(l.err, "");
        } else {
            EXPECT_EQ(l.err, "zek-lha: " + c.file + ": " + c.message + "\n");
        }
        std::vector<std::string> want;
        for (const auto& m : c.listed) want.push_back(m.first);
        EXPECT_EQ(sorted(listedNames(l.out)), sorted(want)) << l.out;
        fs::remove(work() + "/" + c.file);
    }
    // The looping file is never written; the others are.
    writeBytes(work() + "/LOOP32.IMG", fatLoop);
    LhaRun e = zekLha(work(), {"e", "LOOP32.IMG", "BIG32.BIN", "README32.TXT"});
    EXPECT_EQ(e.status, 1);
    EXPECT_NE(e.err.find("BIG32.BIN"), std::string::npos) << e.err;
    EXPECT_FALSE(fs::exists(work() + "/BIG32.BIN"));
    EXPECT_EQ(readHostFile(work() + "/README32.TXT"), d.fat32.at("README32.TXT"));
}

// Damaged copies of every form under the sanitizers: never a crash, never a
// file outside the current directory.
TEST_F(HardDiskTest, MutantsNeverCrashOrWriteOutside)
{
    const std::string asan = (fs::path(ZEK_LHA_BINARY).parent_path() / "zek-lha-asan").string();
    ASSERT_TRUE(fs::exists(asan));
    const std::string vol16 = readHostFile(disks->dir + "/fat16.vol"), vol12 = readHostFile(disks->dir + "/fat12.vol");
    // Small disks, so that each mutant is quick: the FAT32 volume's first
    // megabyte holds its boot sector, FATs and directories.
    const std::string fat32Head = readHostFile(disk("FAT32.IMG")).substr(0, 1 << 20);
    const size_t fat32Data = ((rd32(fat32Head, 14) & 0xFFFF) + 2 * rd32(fat32Head, 36)) * 512;   // reserved, FATs
    const std::string ext = readHostFile(disk("EXT.IMG")).substr(0, 10240 * 512 + vol12.size());
    struct Sample {
        std::string data;
        std::vector<size_t> hot;
    };
    const std::vector<Sample> samples = {
        {hddForm(pc98Disk({vol16, vol12})), {0, 140, 220 + 512, 220 + 8 * 17 * 512}},
        {slhForm(pc98Disk({vol16, vol12})), {0, 512 + 512, 512 + 8 * 17 * 512}},
        {ext + vhdFooter(ext.size()), {0, 446, 2048 * 512, 8192 * 512, 10240 * 512, ext.size()}},
        {fat32Head, {0, 32 * 512, fat32Data, fat32Data + 1024}},
    };
    const std::string env = "ASAN_OPTIONS=exitcode=99 UBSAN_OPTIONS=halt_on_error=1:exitcode=98 timeout 30 ";
    std::mt19937 rng(20270101);
    for (size_t s = 0; s < samples.size(); ++s) {
        for (int i = 0; i < 12; ++i) {
            SCOPED_TRACE("sample " + std::to_string(s) + " mutant " + std::to_string(i));
            std::string data = samples[s].data;
            int flips = 1 + static_cast<int>(rng() % 8);
            for (int k = 0; k < flips; ++k) {
                size_t at = samples[s].hot[rng() % samples[s].hot.size()] + rng() % 1024;
                if (at < data.size()) data[at] = static_cast<char>(data[at] ^ (1 + rng() % 255));
            }
            if (i % 3 == 2) data.resize(rng() % data.size());
            writeBytes(work() + "/FUZZ", data);
            for (const auto& args : std::vector<std::vector<std::string>>{
                     {"l", "FUZZ"}, {"e", "FUZZ", "ONE.TXT", "TWO.TXT", "README32.TXT", "F01.TXT"}}) {
                LhaRun r = zekLha(work(), args, env, asan);
                EXPECT_TRUE(r.status == 0 || r.status == 1 || r.status == 3) << r.status << "\n" << r.err;
                EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << r.err;
                EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << r.err;
            }
            for (const auto& f : fs::directory_iterator(work())) {
                std::string name = f.path().filename().string();
                EXPECT_TRUE(name == "FUZZ" || name == "ONE.TXT" || name == "TWO.TXT" || name == "README32.TXT" ||
                            name == "F01.TXT")
                    << name;
                if (name != "FUZZ") fs::remove_all(f.path());
            }
            std::set<std::string> top;
            for (const auto& f : fs::directory_iterator(root)) top.insert(f.path().filename().string());
            EXPECT_EQ(top, std::set<std::string>{"work"});
            if (HasFailure()) return;
        }
    }
}

// The search finds members through the new forms in both directions: an LZH
// archive on a Virtual98 disk and on a FAT32 volume, an SL9821 disk inside an
// LZH archive.
class HardDiskSearchTest : public SearchTest {};

TEST_F(HardDiskSearchTest, NewFormsNestBothWays)
{
    if (!toolsAvailable({"mkfs.fat", "mcopy"})) FAIL() << "dosfstools or mtools missing";
    const std::string data = cDir + "/DATA";
    fs::create_directories(data);
    std::string tools = readHostFile(std::string(ZEK_FIXTURES) + "/TOOLS.LZH");
    ASSERT_FALSE(tools.empty());
    ASSERT_TRUE(makeVolume(root, root + "/with.vol", 2100, 16, {{"TOOLS.LZH", tools}}));
    ASSERT_TRUE(makeVolume(root, root + "/two.vol", 1000, 12, {{"TWO.TXT", "two\r\n"}}));
    writeBytes(data + "/DISK.HDD", hddForm(pc98Disk({readHostFile(root + "/with.vol")})));
    writeBytes(data + "/PACK.LZH", storedArchive({{"INNER.SLH", slhForm(pc98Disk({readHostFile(root + "/two.vol")}))}}));
    MemberMap fat32;
    ASSERT_TRUE(makeFat32(root, data + "/BIG.IMG", &fat32));
    ASSERT_TRUE(copyInto(data + "/BIG.IMG", root, "/SUB/TOOLS.LZH", tools));
    Piped r = runPiped(cDir, "/SN 'C:\\DATA' 'READ.TXT'", "", root + "/stderr");
    EXPECT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(sorted(lines(r.out)),
              sorted({data + "/BIG.IMG>SUB\\TOOLS.LZH>READ.TXT", data + "/DISK.HDD>TOOLS.LZH>READ.TXT"}))
        << r.out;
    r = runPiped(cDir, "/SN 'C:\\DATA' 'TWO.TXT'", "", root + "/stderr");
    EXPECT_EQ(lines(r.out), std::vector<std::string>{data + "/PACK.LZH>INNER.SLH>TWO.TXT"}) << r.out << r.err;
}

} // namespace
