// The container fixtures: real tools for the file systems, a few lines of our
// own for the PC-98 image forms and the Shift-JIS names mtools cannot store.
#include "image_fixtures.h"

#include <iconv.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "harness.h"
#include "test_support.h"

namespace fs = std::filesystem;

// These names are raw Shift-JIS bytes, not UTF-8, and serve both as names in the images and as
// keys of a MemberMap. Their bases hold at most eight bytes, so field83 stores them uncut.
const std::string SJIS_NIHONGO = "\x93\xFA\x96\x7B\x8C\xEA.TXT";
// In a FAT directory a first byte of 0xE5 marks a deleted entry, so renameEntry has to store this
// name with 0x05 in front. The second byte is 0x40, a trail byte in the ASCII range.
const std::string SJIS_E5_LEAD = "\xE5\x40\x8A\xBF.DOC";
const std::string SJIS_KANA = "\xB6\xC5.TXT";

namespace {

// Low byte first: le(0x90, 4) gives 90 00 00 00. Keep bytes at 4 or below, since shifting a 32-bit
// value by 32 or more is undefined.
std::string le(uint32_t v, int bytes)
{
    std::string s;
    for (int i = 0; i < bytes; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// Overwrites in place, and grows the string with zeros if the bytes reach past its end; it never
// shortens it.
void put(std::string* s, size_t at, const std::string& bytes)
{
    if (s->size() < at + bytes.size()) s->resize(at + bytes.size(), '\0');
    s->replace(at, bytes.size(), bytes);
}

std::string patterned(size_t n, uint32_t seed)
{
    // The standard fixes mt19937's sequence, so a seed and a length give the same bytes
    // everywhere. makeIso relies on this when it builds the same content twice.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(rng() & 0xFF);
    return s;
}

// The trailing space is needed: callers append the tool's name directly, and the assignments then
// apply to that one command.
const std::string MTOOLS_ENV = "MTOOLS_SKIP_CHECK=1 MTOOLSRC=/dev/null LC_ALL=C ";

// Every tool runs at one fixed moment in UTC, so that an image made today is
// the image made on any other day and its listing can be stored whole.
bool sh(const std::string& command)
{
    std::string out;
    // TZ and the epoch are exported in a statement of their own, so they also reach the later
    // parts of a command joined with &&.
    int rc = runShell("export TZ=UTC SOURCE_DATE_EPOCH=" + std::to_string(FIXTURE_TIME) + "; " + command +
                          " >/dev/null 2>&1",
                      &out);
    return rc == 0;
}

// An 11-byte directory name field for NAME.EXT (bytes as given).
std::string field83(const std::string& name)
{
    // The last dot splits the name and the dot itself is dropped: "SJIS1.TXT" becomes "SJIS1",
    // three spaces, "TXT". Without a dot the extension is three spaces; longer parts are cut.
    size_t dot = name.rfind('.');
    std::string base = name.substr(0, dot), ext = dot == std::string::npos ? "" : name.substr(dot + 1);
    base.resize(8, ' ');
    ext.resize(3, ' ');
    return base + ext;
}

} // namespace

// Only the 11 name bytes of the entry change, so its size, attributes and first cluster still lead
// to the content stored under the placeholder.
bool renameEntry(std::string* image, const std::string& placeholder, const std::string& name)
{
    std::string from = field83(placeholder), to = field83(name);
    if (static_cast<unsigned char>(to[0]) == 0xE5) to[0] = 0x05;
    // This searches the whole image, not just directories, and takes the first match. The padded
    // placeholder must therefore not occur earlier, for instance in a file's data.
    size_t at = image->find(from);
    if (at == std::string::npos) return false;
    image->replace(at, 11, to);
    return true;
}

bool copyInto(const std::string& image, const std::string& dir, const std::string& dosPath,
              const std::string& content)
{
    // Each call reuses this one host file, so callers working at the same time need separate
    // directories.
    std::string host = dir + "/put.tmp";
    writeBytes(host, content);
    // The "::" prefix addresses the image given with -i, and -o replaces an existing file without
    // asking.
    return sh(MTOOLS_ENV + "mcopy -o -i " + shellQuote(image) + " " + shellQuote(host) + " " +
              shellQuote("::" + dosPath));
}

void writeBytes(const std::string& path, const std::string& data)
{
    std::ofstream out(path, std::ios::binary);
    out << data;
}

// The make functions call this before they remove or write anything, so a missing tool leaves an
// earlier image alone.
bool toolsAvailable(const std::vector<std::string>& tools)
{
    for (const std::string& t : tools)
        if (!sh("command -v " + t)) return false;
    return true;
}

LhaRun runArchiver(const std::string& dir, const std::vector<std::string>& args, const std::string& prefix,
                   const std::string& binary)
{
    // A file of its own for the messages: tests run side by side.
    char errFile[] = "/tmp/zeklha-err.XXXXXX";
    // mkstemp creates the file as well as choosing its name. The descriptor is closed at once
    // because the shell opens the file again by name.
    int fd = mkstemp(errFile);
    if (fd >= 0) close(fd);
    // prefix goes in unquoted, so it can hold assignments or a wrapping command and must bring its
    // own trailing space. The cd comes first, so a relative binary path is resolved from dir.
    std::string cmd = "cd " + shellQuote(dir) + " && export TZ=UTC LC_ALL=C.UTF-8; " + prefix + shellQuote(binary);
    for (const std::string& a : args) cmd += " " + shellQuote(a);
    LhaRun r;
    // Only the error stream goes to the file, which keeps messages out of r.out.
    r.status = runShell(cmd + " 2>" + shellQuote(errFile), &r.out);
    r.err = readHostFile(errFile);
    unlink(errFile);
    return r;
}

std::string utf8(const std::string& cp932)
{
    iconv_t cd = iconv_open("UTF-8", "CP932");
    // Four bytes of output per input byte is more than CP932 needs in UTF-8, where a one-byte kana
    // takes three. The extra 4 keep the buffer from being empty.
    std::string out(cp932.size() * 4 + 4, '\0');
    char* in = const_cast<char*>(cp932.data());
    char* dst = out.data();
    size_t inLeft = cp932.size(), outLeft = out.size();
    iconv(cd, &in, &inLeft, &dst, &outLeft);
    iconv_close(cd);
    // iconv counts outLeft down as it writes, so the difference is the length produced.
    out.resize(out.size() - outLeft);
    return out;
}

bool stampTree(const std::string& dir)
{
    // find also visits dir itself, and -h stamps a symbolic link rather than its target. Call this
    // after the last write, because creating a file changes its folder's time.
    return sh("find " + shellQuote(dir) + " -exec touch -h -d @" + std::to_string(FIXTURE_TIME) + " {} +");
}

void moveKey(MemberMap* members, const std::string& from, const std::string& to)
{
    auto it = members->find(from);
    if (it == members->end()) return;
    // The content is copied out first because erase invalidates the iterator. A missing key
    // changes nothing, and an existing entry under the new key is overwritten.
    std::string content = it->second;
    members->erase(it);
    (*members)[to] = content;
}

// Builds the tree with mtools under ASCII placeholders, then patches the Shift-JIS names into the
// finished image. members starts out keyed by bare names, and gets its folder paths only after the
// copies.
bool makeFloppy(const std::string& dir, const std::string& path, MemberMap* members,
                const std::vector<std::pair<std::string, std::string>>& extraFiles)
{
    if (!toolsAvailable({"mkfs.fat", "mcopy", "mmd", "mdel"})) return false;
    // With -C mkfs.fat creates the image file itself, so an old one is removed first.
    fs::remove(path);
    if (!sh("mkfs.fat --invariant -C -S 1024 -s 1 -f 2 -r 192 -M 0xFE -g 2/8 -F 12 -n ZEKDISK " + shellQuote(path) + " 1232"))
        return false;
    members->clear();
    (*members)["README.TXT"] = "Read me first.\r\n";
    (*members)["BIG.BIN"] = patterned(70000, 1);   // many clusters
    (*members)["DEEP.TXT"] = "in a subdirectory\r\n";
    (*members)["LEAF.DAT"] = patterned(3000, 2);
    (*members)["EMPTY.TXT"] = "";
    (*members)[SJIS_NIHONGO] = "nihongo\r\n";
    (*members)[SJIS_E5_LEAD] = "e5 lead byte\r\n";
    (*members)[SJIS_KANA] = "kana\r\n";
    // The chain stops at the first failure, and folders are made before the files in them.
    // GONE.TXT is copied early and deleted at the end, which leaves a deleted entry for readers to
    // skip; it is not in members.
    bool ok = copyInto(path, dir, "/README.TXT", (*members)["README.TXT"]) &&
              copyInto(path, dir, "/GONE.TXT", "deleted\r\n") &&
              copyInto(path, dir, "/BIG.BIN", (*members)["BIG.BIN"]) &&
              sh(MTOOLS_ENV + "mmd -i " + shellQuote(path) + " ::/SUB ::/SUB/SUB2") &&
              copyInto(path, dir, "/SUB/DEEP.TXT", (*members)["DEEP.TXT"]) &&
              copyInto(path, dir, "/SUB/SUB2/LEAF.DAT", (*members)["LEAF.DAT"]) &&
              copyInto(path, dir, "/EMPTY.TXT", "") &&
              copyInto(path, dir, "/SJIS1.TXT", (*members)[SJIS_NIHONGO]) &&
              copyInto(path, dir, "/SUB/SJIS2.DOC", (*members)[SJIS_E5_LEAD]) &&
              copyInto(path, dir, "/SJIS3.TXT", (*members)[SJIS_KANA]) &&
              sh(MTOOLS_ENV + "mdel -i " + shellQuote(path) + " ::/GONE.TXT");
    // Extra files go in the root folder. After a failure the map is still filled, but nothing more
    // is copied and the function returns false.
    for (const auto& f : extraFiles) {
        ok = ok && copyInto(path, dir, "/" + f.first, f.second);
        (*members)[f.first] = f.second;
    }
    if (!ok) return false;
    // The renames work on a copy in memory that is written back at the end, so every mtools
    // command has to be finished by now.
    std::string image = readHostFile(path);
    if (!renameEntry(&image, "SJIS1.TXT", SJIS_NIHONGO) || !renameEntry(&image, "SJIS2.DOC", SJIS_E5_LEAD) ||
        !renameEntry(&image, "SJIS3.TXT", SJIS_KANA))
        return false;
    // Members in folders are named by their paths in the image.
    moveKey(members, "DEEP.TXT", "SUB\\DEEP.TXT");
    moveKey(members, "LEAF.DAT", "SUB\\SUB2\\LEAF.DAT");
    moveKey(members, SJIS_E5_LEAD, "SUB\\" + SJIS_E5_LEAD);
    writeBytes(path, image);
    // 1232 blocks of 1024 bytes, which is also 77 cylinders * 2 heads * 8 sectors * 1024 bytes.
    return image.size() == 1261568;
}

bool makeIbmFloppy(const std::string& dir, const std::string& path, MemberMap* members)
{
    if (!toolsAvailable({"mkfs.fat", "mcopy"})) return false;
    fs::remove(path);
    if (!sh("mkfs.fat --invariant -C " + shellQuote(path) + " 1440")) return false;
    members->clear();
    (*members)["IBM.TXT"] = "512-byte sectors\r\n";
    (*members)["DATA.BIN"] = patterned(20000, 3);
    for (const auto& m : *members)
        if (!copyInto(path, dir, "/" + m.first, m.second)) return false;
    return true;
}

bool makeVolume(const std::string& dir, const std::string& path, int kib, int fatBits, const MemberMap& files)
{
    if (!toolsAvailable({"mkfs.fat", "mcopy"})) return false;
    fs::remove(path);
    // The number of clusters decides the FAT type: below 4085 a volume is FAT12. At 4096 KiB there
    // are 8192 sectors, giving about 8000 clusters of one sector for FAT16, but only about 2000 of
    // four for FAT12.
    if (!sh("mkfs.fat --invariant -C -S 512 -s " + std::string(fatBits == 16 ? "1" : "4") + " -F " + std::to_string(fatBits) +
            " " + shellQuote(path) + " " + std::to_string(kib)))
        return false;
    for (const auto& m : files)
        if (!copyInto(path, dir, "/" + m.first, m.second)) return false;
    return true;
}

std::string fdiForm(const std::string& raw)
{
    // The third word is the header's own length and the fourth the length of the data. The
    // geometry is fixed at 1024 bytes, 8 sectors, 2 heads and 77 cylinders, so raw should be
    // 1261568 bytes long.
    std::string h = le(0, 4) + le(0x90, 4) + le(4096, 4) + le(static_cast<uint32_t>(raw.size()), 4) + le(1024, 4) +
                    le(8, 4) + le(2, 4) + le(77, 4);
    h.resize(4096, '\0');
    return h + raw;
}

std::string d88Form(const std::string& raw)
{
    const int tracks = 154, sectors = 8, size = 1024;
    // 0x2B0 is 0x20 bytes of header plus 164 track offsets of 4 bytes. 154 offsets are filled in
    // below and the rest stay zero.
    std::string out(0x2B0, '\0');
    put(&out, 0, "ZEKTEST");
    out[0x1B] = 0x20;   // 2HD
    std::mt19937 rng(88);
    for (int t = 0; t < tracks; ++t) {
        // The offset is taken before the track's sectors are appended, so the first one is 0x2B0.
        put(&out, 0x20 + 4 * t, le(static_cast<uint32_t>(out.size()), 4));
        std::vector<int> order(sectors);
        for (int i = 0; i < sectors; ++i) order[i] = i;
        // Sectors lie in mixed order within a track, so a reader must go by the number in each
        // sector's header, not by position. The seed repeats the order with the same standard
        // library; another one may shuffle differently.
        std::shuffle(order.begin(), order.end(), rng);
        for (int r : order) {
            std::string sh(16, '\0');
            // Tracks alternate between the heads: t = 5 is cylinder 2, head 1. Sector numbers
            // start at 1.
            sh[0] = static_cast<char>(t / 2);
            sh[1] = static_cast<char>(t % 2);
            sh[2] = static_cast<char>(r + 1);
            sh[3] = 3;   // 128 << 3 = 1024
            put(&sh, 4, le(sectors, 2));
            put(&sh, 14, le(size, 2));
            // raw is in logical order: t = 1, r = 2 is read from (8 + 2) * 1024 = 10240. A raw
            // shorter than the full disk makes substr throw once the offset passes its end.
            out += sh + raw.substr((static_cast<size_t>(t) * sectors + r) * size, size);
        }
    }
    // The total size is known only after the last sector has been added.
    put(&out, 0x1C, le(static_cast<uint32_t>(out.size()), 4));
    return out;
}

// Every volume starts on a cylinder boundary, because disk begins with one whole cylinder and each
// volume is padded to whole cylinders.
std::string pc98Disk(const std::vector<std::string>& volumes, const Geometry& g)
{
    const uint32_t HEADS = g.heads, SECTORS = g.sectors, SECTOR = g.sectorSize;
    const uint32_t CYLINDER = HEADS * SECTORS * SECTOR;
    std::string disk(CYLINDER, '\0');   // cylinder 0: IPL and the table
    put(&disk, 4, "IPL1");
    for (size_t i = 0; i < volumes.size(); ++i) {
        uint32_t cylinder = static_cast<uint32_t>(disk.size() / CYLINDER);
        std::string v = volumes[i];
        // With 8 heads, 17 sectors and 512 bytes a cylinder is 69632 bytes, so a volume of 100000
        // bytes is padded to two. As the first volume it starts at cylinder 1 and ends at cylinder
        // 2, inclusive.
        v.resize((v.size() + CYLINDER - 1) / CYLINDER * CYLINDER, '\0');
        uint32_t last = cylinder + static_cast<uint32_t>(v.size() / CYLINDER) - 1;
        std::string e(32, '\0');
        e[0] = static_cast<char>(0xA0);
        e[1] = static_cast<char>(0xA1);
        put(&e, 8, std::string(1, '\0') + '\0' + le(cylinder, 2));                       // start
        // Sector and head count from zero here, so the end is the last sector of the last head.
        // Volumes must not be empty, or the end would come before the start.
        put(&e, 12, std::string(1, SECTORS - 1) + static_cast<char>(HEADS - 1) + le(last, 2));   // end
        put(&e, 16, "MS-DOS          ");
        // The table fills the second sector with 32 bytes per entry, which gives 16 entries at 512
        // bytes.
        put(&disk, SECTOR + 32 * i, e);
        disk += v;
    }
    return disk;
}

std::string nfdForm(const std::string& raw)
{
    // The header holds a table of 163 tracks with 26 slots of 16 bytes each, so it is 0x120 +
    // 67808 + 16 = 68112 bytes long.
    const uint32_t tableAt = 0x120, headSize = tableAt + 163 * 26 * 16 + 16;
    std::string h(headSize, '\0');
    put(&h, 0, std::string("T98FDDIMAGE.R0") + '\0');
    put(&h, 0x110, le(headSize, 4));
    h[0x115] = 2;
    // Every slot starts out with 0xFF in its first byte; the slots in use are overwritten whole
    // below.
    for (size_t i = 0; i < 163 * 26; ++i) h[tableAt + 16 * i] = static_cast<char>(0xFF);
    std::string data;
    std::mt19937 rng(98);
    for (int t = 0; t < 154; ++t) {
        std::vector<int> order = {0, 1, 2, 3, 4, 5, 6, 7};
        std::shuffle(order.begin(), order.end(), rng);
        for (int slot = 0; slot < 8; ++slot) {
            int r = order[slot];
            std::string e(16, '\0');
            e[0] = static_cast<char>(t / 2);
            e[1] = static_cast<char>(t % 2);
            e[2] = static_cast<char>(r + 1);
            e[3] = 3;
            e[4] = 1;
            // Each track owns 26 slots though only 8 are used: track 1 starts at 0x120 + 16 * 26.
            put(&h, tableAt + 16 * (t * 26 + slot), e);
            // Data is appended in slot order, so table and data stay in step. With no offsets per
            // sector, a reader finds a sector by adding up the lengths before it.
            data += raw.substr((static_cast<size_t>(t) * 8 + r) * 1024, 1024);
        }
    }
    return h + data;
}

namespace {

// hdiForm and nhdForm write this geometry into their headers, so their disk must come from
// pc98Disk with the same values. Inside pc98Disk, locals of the same names hide these.
constexpr uint32_t HEADS = 8, SECTORS = 17, SECTOR = 512;
constexpr uint32_t CYLINDER = HEADS * SECTORS * SECTOR;

} // namespace

std::string thdForm(const std::string& disk)
{
    std::string h(256, '\0');
    // This header counts cylinders of 8 * 33 * 256 = 67584 bytes, rounded up: a disk of 139264
    // bytes gives 3. The data itself is not padded to match.
    put(&h, 0, le(static_cast<uint32_t>((disk.size() + 8 * 33 * 256 - 1) / (8 * 33 * 256)), 4));
    return h + disk;
}

std::string hdiForm(const std::string& disk)
{
    // The cylinder count is rounded down, so disk should be a whole number of cylinders, as
    // pc98Disk makes it with this geometry.
    std::string h = le(0, 4) + le(0, 4) + le(4096, 4) + le(static_cast<uint32_t>(disk.size()), 4) + le(SECTOR, 4) +
                    le(SECTORS, 4) + le(HEADS, 4) + le(static_cast<uint32_t>(disk.size() / CYLINDER), 4);
    h.resize(4096, '\0');
    return h + disk;
}

std::string nhdForm(const std::string& disk)
{
    std::string h(0x200, '\0');
    put(&h, 0, std::string("T98HDDIMAGE.R0") + '\0');
    put(&h, 0x10, "made by the tests");
    // Heads, sectors and sector size take two bytes each here, against four in hdiForm.
    put(&h, 0x110, le(0x200, 4) + le(static_cast<uint32_t>(disk.size() / CYLINDER), 4) + le(HEADS, 2) +
                       le(SECTORS, 2) + le(SECTOR, 2));
    return h + disk;
}

std::string mbrDisk(const std::vector<std::string>& volumes)
{
    // The first 63 sectors are kept for the table, so the first volume starts at sector 63.
    std::string disk(63 * 512, '\0');
    for (size_t i = 0; i < volumes.size(); ++i) {
        uint32_t first = static_cast<uint32_t>(disk.size() / 512);
        std::string v = volumes[i];
        v.resize((v.size() + 511) / 512 * 512, '\0');
        std::string e(16, '\0');
        e[4] = 0x06;
        // Only the start sector and the length are filled in. The cylinder, head and sector fields
        // stay zero, so a reader has to use these two.
        put(&e, 8, le(first, 4) + le(static_cast<uint32_t>(v.size() / 512), 4));
        // The table has room for four entries: 446 + 4 * 16 = 510, where the signature begins.
        put(&disk, 446 + 16 * i, e);
        disk += v;
    }
    disk[510] = 0x55;
    disk[511] = static_cast<char>(0xAA);
    return disk;
}

bool makeIso(const std::string& dir, const std::string& path, const std::string& flags, MemberMap* members)
{
    if (!toolsAvailable({"xorriso"})) return false;
    std::string src = dir + "/isosrc";
    fs::remove_all(src);
    fs::create_directories(src + "/SUB");
    writeBytes(src + "/README.TXT", "on a CD\r\n");
    writeBytes(src + "/SUB/DATA.BIN", patterned(50000, 4));
    // This host name is UTF-8, which is why xorriso runs in a UTF-8 locale below. The file is in
    // the image but not in members.
    writeBytes(src + "/日本語.TXT", "nihongo on a CD\r\n");
    fs::remove(path);
    if (!stampTree(src)) return false;
    // flags goes in unquoted so that it can hold several options.
    if (!sh("LC_ALL=C.UTF-8 xorriso -as mkisofs -quiet " + flags + " -o " + shellQuote(path) + " " + shellQuote(src))) return false;
    members->clear();
    (*members)["README.TXT"] = "on a CD\r\n";
    (*members)["SUB\\DATA.BIN"] = patterned(50000, 4);
    return true;
}

bool makeZip(const std::string& dir, const std::string& path, MemberMap* members)
{
    if (!toolsAvailable({"zip"})) return false;
    std::string src = dir + "/zipsrc";
    fs::remove_all(src);
    fs::create_directories(src + "/SUB");
    members->clear();
    (*members)["README.TXT"] = "in a zip\r\n";
    (*members)["PACKED.TXT"] = std::string(40000, 'z');   // deflated
    (*members)["RANDOM.BIN"] = patterned(30000, 5);       // stored
    (*members)[SJIS_NIHONGO] = "nihongo in a zip\r\n";
    (*members)[SJIS_KANA] = "kana in a subdirectory\r\n";
    writeBytes(src + "/README.TXT", (*members)["README.TXT"]);
    writeBytes(src + "/PACKED.TXT", (*members)["PACKED.TXT"]);
    writeBytes(src + "/RANDOM.BIN", (*members)["RANDOM.BIN"]);
    writeBytes(src + "/" + SJIS_NIHONGO, (*members)[SJIS_NIHONGO]);
    writeBytes(src + "/SUB/" + SJIS_KANA, (*members)[SJIS_KANA]);
    // The key gets its folder only after the file has been written, because the write looks the
    // content up under the bare name.
    moveKey(members, SJIS_KANA, "SUB\\" + SJIS_KANA);
    // zip adds to an archive that already exists, so old members would survive without this.
    fs::remove(path);
    // In the C locale zip stores the names' bytes as they are, without the
    // UTF-8 flag: a Shift-JIS ZIP as a Japanese DOS or Windows made it.
    return stampTree(src) && sh("cd " + shellQuote(src) + " && LC_ALL=C zip -q -r " + shellQuote(path) + " .");
}

std::vector<std::string> listedNames(const std::string& listing)
{
    std::vector<std::string> ls;
    size_t at = 0;
    while (at < listing.size()) {
        size_t nl = listing.find('\n', at);
        size_t end = nl == std::string::npos ? listing.size() : nl + 1;
        // Each line keeps its newline, which the test for the end of the list below depends on.
        ls.push_back(listing.substr(at, end - at));
        at = end;
    }
    std::vector<std::string> names;
    for (size_t i = 5; i < ls.size(); ++i) {
        const std::string& l = ls[i];
        // The list starts after five heading lines and ends at a line that begins with a dash or
        // has exactly nine characters before its newline.
        if (l[0] == '-' || (l.size() >= 10 && l[9] == '\n')) break;
        std::string name = l.size() > 2 ? l.substr(2) : "";
        // The name starts in the third column and ends at the first space or newline, so a name
        // with a space in it comes back cut.
        names.push_back(name.substr(0, name.find_first_of(" \n")));
    }
    return names;
}

namespace {

// The EDC (a CRC-32 of polynomial 0x8001801B, reflected) and the P and Q
// parity of ECMA-130's Reed-Solomon product code over GF(2^8).
struct CdTables {
    uint8_t forward[256], backward[256];
    uint32_t edc[256];
    CdTables()
    {
        for (uint32_t i = 0; i < 256; ++i) {
            // forward doubles a value in the field: 0x80 becomes 0x100 ^ 0x11D = 0x1D. Since i ^ j
            // is then three times i, backward divides by three.
            uint32_t j = (i << 1) ^ (i & 0x80 ? 0x11D : 0);
            forward[i] = static_cast<uint8_t>(j);
            backward[i ^ j] = static_cast<uint8_t>(i);
            uint32_t e = i;
            for (int k = 0; k < 8; ++k) e = (e >> 1) ^ (e & 1 ? 0xD8018001u : 0);
            edc[i] = e;
        }
    }
};
const CdTables& cdTables()
{
    static const CdTables t;
    return t;
}

uint32_t cdEdc(const uint8_t* p, size_t n)
{
    // The sum starts at zero and is not inverted at the end, unlike the CRC-32 of ZIP files.
    uint32_t e = 0;
    for (size_t i = 0; i < n; ++i) e = (e >> 8) ^ cdTables().edc[(e ^ p[i]) & 0xFF];
    return e;
}

// Works out two parity bytes for each of majorCount vectors of minorCount bytes. The first bytes
// of all pairs are stored together, and the second ones majorCount bytes later.
void cdParity(const uint8_t* src, size_t majorCount, size_t minorCount, size_t majorMult, size_t minorInc, uint8_t* dest)
{
    const CdTables& t = cdTables();
    size_t size = majorCount * minorCount;
    for (size_t major = 0; major < majorCount; ++major) {
        size_t index = (major >> 1) * majorMult + (major & 1);
        uint8_t a = 0, b = 0;
        for (size_t minor = 0; minor < minorCount; ++minor) {
            uint8_t v = src[index];
            index += minorInc;
            // Q's vectors run diagonally and wrap round to the start of the block; P's columns
            // never reach the end.
            if (index >= size) index -= size;
            a ^= v;
            b ^= v;
            // Doubling at every step weights each byte by its position, while b is the plain sum.
            // The two parity bytes are then solved from both sums.
            a = t.forward[a];
        }
        a = t.backward[t.forward[a] ^ b];
        dest[major] = a;
        dest[major + majorCount] = a ^ b;
    }
}

uint8_t bcd(unsigned n) { return static_cast<uint8_t>((n / 10) << 4 | (n % 10)); }

} // namespace

// Each 2048-byte block becomes a full 2352-byte sector. A larger sectorBytes adds zeros after it,
// while a smaller one does not shorten it.
std::string rawCdSectors(const std::string& iso, int mode, uint32_t sectorBytes)
{
    const size_t sectors = (iso.size() + 2047) / 2048;
    std::string out;
    out.reserve(sectors * sectorBytes);
    for (size_t lba = 0; lba < sectors; ++lba) {
        uint8_t s[2352] = {};
        memset(s + 1, 0xFF, 10);
        // Disc time starts 150 frames, or two seconds, before block 0: block 0 is 00:02:00 and
        // block 4500 is 01:02:00, at 75 frames a second.
        unsigned address = static_cast<unsigned>(lba) + 150;
        s[12] = bcd(address / 75 / 60);
        s[13] = bcd(address / 75 % 60);
        s[14] = bcd(address % 75);
        s[15] = static_cast<uint8_t>(mode);
        size_t user = mode == 1 ? 16 : 24;
        // A short last block is padded by the zeros already in s.
        size_t n = std::min<size_t>(2048, iso.size() - lba * 2048);
        memcpy(s + user, iso.data() + lba * 2048, n);
        if (mode == 1) {
            // In mode 1 the checksum covers sync, header and data, 16 + 2048 bytes. In mode 2 it
            // skips sync and header and covers the 8-byte subheader and the data.
            uint32_t e = cdEdc(s, 2064);
            for (int i = 0; i < 4; ++i) s[2064 + i] = static_cast<uint8_t>(e >> (8 * i));
        } else {
            s[18] = s[22] = 0x08;   // submode: data, form 1
            uint32_t e = cdEdc(s + 16, 2056);
            for (int i = 0; i < 4; ++i) s[2072 + i] = static_cast<uint8_t>(e >> (8 * i));
        }
        // Mode 2's parity is computed with a header of zeros.
        uint8_t header[4];
        memcpy(header, s + 12, 4);
        if (mode == 2) memset(s + 12, 0, 4);
        cdParity(s + 12, 86, 24, 2, 86, s + 2076);
        // Q must come after P, and both after the checksum. P covers 86 * 24 = 2064 bytes from
        // offset 12; Q covers 52 * 43 = 2236, which takes in the 172 bytes of P.
        cdParity(s + 12, 52, 43, 86, 88, s + 2076 + 172);
        memcpy(s + 12, header, 4);
        out.append(reinterpret_cast<const char*>(s), sizeof s);
        if (sectorBytes > 2352) out.append(sectorBytes - 2352, '\0');
    }
    return out;
}

std::string ccdForm(uint64_t sectors, int mode, uint64_t audioSectors)
{
    std::ostringstream c;
    uint64_t leadOut = sectors + audioSectors;
    c << "[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=" << (audioSectors ? 5 : 4)
      << "\r\nSessions=1\r\nDataTracksScrambled=0\r\nCDTextLength=0\r\n[Session 1]\r\nPreGapMode=" << mode
      << "\r\nPreGapSubC=0\r\n";
    struct Point {
        const char* point;
        int control;
        uint64_t lba;
    };
    // The number of points must agree with TocEntries above: four, or five with an audio track,
    // which starts right where the data ends.
    std::vector<Point> points = {{"0xa0", 4, 0}, {"0xa1", audioSectors ? 0 : 4, 0}, {"0xa2", 4, leadOut}, {"0x01", 4, 0}};
    if (audioSectors) points.push_back({"0x02", 0, sectors});
    for (size_t i = 0; i < points.size(); ++i) {
        // The times are plain decimal, not BCD, and include the two seconds: a lead-out at block
        // 300 is written as 0, 6, 0.
        uint64_t a = points[i].lba + 150;
        c << "[Entry " << i << "]\r\nSession=1\r\nPoint=" << points[i].point << "\r\nADR=0x01\r\nControl=0x0"
          << points[i].control << "\r\nTrackNo=0\r\nAMin=0\r\nASec=0\r\nAFrame=0\r\nALBA=-150\r\nZero=0\r\nPMin="
          << a / 75 / 60 << "\r\nPSec=" << a / 75 % 60 << "\r\nPFrame=" << a % 75 << "\r\nPLBA=" << points[i].lba << "\r\n";
    }
    c << "[TRACK 1]\r\nMODE=" << mode << "\r\nINDEX 1=0\r\n";
    if (audioSectors) c << "[TRACK 2]\r\nMODE=0\r\nINDEX 1=" << sectors << "\r\n";
    return c.str();
}

std::string mdsForm(uint64_t sectors, uint32_t sectorBytes, int mode, const std::string& mdfName)
{
    // Header (0x58 bytes), one session block (24), its track blocks (80
    // each: the lead-in points A0, A1, A2, then track 1), track 1's extra
    // block (8), the footer (16) and the file name.
    std::string m = "MEDIA DESCRIPTOR";
    m += std::string("\x01\x03", 2) + le(0, 2) + le(1, 2);
    m.resize(0x58, '\0');
    put(&m, 0x50, le(0x58, 4));
    // These offsets are worked out ahead while the blocks are simply appended, so each block must
    // keep its exact size. They come to 112, 432, 440 and 456.
    const uint32_t sessionAt = 0x58, blocksAt = sessionAt + 24, extraAt = blocksAt + 4 * 80, footerAt = extraAt + 8,
                   nameAt = footerAt + 16;
    // The start of -150 wraps to 0xFFFFFF6A, its two's complement form.
    std::string session = le(static_cast<uint32_t>(-150), 4) + le(static_cast<uint32_t>(sectors), 4) + le(1, 2) +
                          std::string("\x04\x03", 2) + le(1, 2) + le(1, 2) + le(0, 4) + le(blocksAt, 4);
    m += session;
    for (int point : {0xA0, 0xA1, 0xA2, 1}) {
        std::string b(80, '\0');
        b[0] = point == 1 ? static_cast<char>(mode == 1 ? 0xAA : 0xAC) : 0;
        b[2] = 0x14;
        b[4] = static_cast<char>(point);
        // The lead-in points carry little more than their number; only track 1 has a sector size
        // and offsets to its extra block and footer.
        if (point == 1) {
            b[1] = sectorBytes > 2352 ? 0x08 : 0;
            b[10] = 2;   // 00:02:00
            put(&b, 12, le(extraAt, 4));
            put(&b, 16, le(sectorBytes, 2));
            put(&b, 36, le(0, 4));
            put(&b, 40, le(0, 4) + le(0, 4));
            put(&b, 48, le(1, 4));
            put(&b, 52, le(footerAt, 4));
        }
        m += b;
    }
    m += le(150, 4) + le(static_cast<uint32_t>(sectors), 4);
    m += le(nameAt, 4) + le(0, 4) + le(0, 4) + le(0, 4);
    m += mdfName + std::string(1, '\0');
    return m;
}

// The data comes first and the chunks after it. A reader starts from the last 12 bytes, "NER5" and
// the 8-byte offset of the first chunk. Numbers are stored high byte first.
std::string nrgForm(const std::string& iso)
{
    auto be = [](uint64_t v, int bytes) {
        std::string s;
        for (int i = bytes - 1; i >= 0; --i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const uint64_t pregap = 150 * 2048, sectors = (iso.size() + 2047) / 2048;
    std::string data = std::string(pregap, '\0') + iso;
    data.resize(pregap + sectors * 2048, '\0');
    const uint64_t chunksAt = data.size();
    // The size field counts the body only, without the 8 bytes of id and size.
    auto chunk = [&](const char* id, const std::string& body) { return std::string(id, 4) + be(body.size(), 4) + body; };
    // Cue points: the lead-in, track 1's pregap and start, the lead-out.
    auto cue = [&](int control, int track, int index, int64_t lba) {
        return std::string(1, static_cast<char>(control)) + std::string(1, static_cast<char>(track)) +
               std::string(1, static_cast<char>(index)) + std::string(1, '\0') + be(static_cast<uint32_t>(lba), 4);
    };
    std::string cuex = cue(0x41, 0, 0, -150) + cue(0x41, 1, 0, -150) + cue(0x41, 1, 1, 0) +
                       cue(0x41, 0xAA, 1, static_cast<int64_t>(sectors));
    std::string dao = be(0, 4) + std::string(14, '\0') + be(0, 2) + std::string("\x01\x01", 2);
    // The three offsets are where the pregap starts, where the track's data starts (150 * 2048 =
    // 307200) and where it ends.
    dao += std::string(12, '\0') + be(2048, 2) + std::string(1, '\0') + std::string(3, '\0') + be(0, 8) + be(pregap, 8) +
           be(data.size(), 8);
    std::string daoChunk = chunk("DAOX", dao);
    // Offset 8 is the first word of the body, left zero above until the body's length was known.
    put(&daoChunk, 8, be(dao.size(), 4));
    std::string chunks = chunk("CUEX", cuex) + daoChunk + chunk("SINF", be(1, 4)) + chunk("MTYP", be(1, 4)) +
                         std::string("END!", 4) + be(0, 4);
    return data + chunks + "NER5" + be(chunksAt, 8);
}
