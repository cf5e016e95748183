// zek-lha: reading FAT12/FAT16 volumes of disk images. Every number comes
// from untrusted bytes: each region is checked against the volume, cluster
// numbers against the cluster count, and chains and directory trees are
// walked with a visited set, so a crafted image cannot loop or read outside.
// Our own reader because the names must come through as the directory
// stores them: The Sleuth Kit's library reads these volumes (1024-byte
// sectors and offsets included) but hands names over as UTF-8 with every
// Shift-JIS byte replaced, and mtools is a set of programs, not a library.
#include "fat_reader.h"

#include <string.h>

namespace {

constexpr int MAX_DEPTH = 32;
constexpr size_t MAX_FILES = 65536;

bool powerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

struct Bpb {
    uint32_t sectorSize, perCluster, reserved, fats, rootEntries, total, perFat;
};

bool bpbFrom(const unsigned char* b, uint64_t volumeLength, Bpb* p)
{
    p->sectorSize = le16(b + 11);
    p->perCluster = b[13];
    p->reserved = le16(b + 14);
    p->fats = b[16];
    p->rootEntries = le16(b + 17);
    p->total = le16(b + 19);
    if (p->total == 0) p->total = le32(b + 32);
    p->perFat = le16(b + 22);
    unsigned media = b[21];
    if (p->sectorSize != 256 && p->sectorSize != 512 && p->sectorSize != 1024 && p->sectorSize != 2048 &&
        p->sectorSize != 4096)
        return false;
    if (!powerOfTwo(p->perCluster) || p->reserved == 0 || p->fats == 0 || p->fats > 4 ||
        p->rootEntries == 0 || p->perFat == 0 || p->total == 0 || media < 0xF0)
        return false;
    // A volume may be a little shorter than it says (a cut image is damaged,
    // not something else), but not less than its own metadata.
    uint64_t meta = p->reserved + static_cast<uint64_t>(p->fats) * p->perFat +
                    (static_cast<uint64_t>(p->rootEntries) * 32 + p->sectorSize - 1) / p->sectorSize;
    return meta < p->total && meta * p->sectorSize <= volumeLength;
}

uint32_t fatEntry(const std::vector<unsigned char>& table, int bits, uint32_t n)
{
    if (bits == 12) {
        size_t at = n + n / 2;
        if (at + 1 >= table.size()) return 0xFFF;
        uint32_t v = table[at] | (table[at + 1] << 8);
        return n & 1 ? v >> 4 : v & 0xFFF;
    }
    size_t at = static_cast<size_t>(n) * 2;
    if (at + 1 >= table.size()) return 0xFFFF;
    return table[at] | (table[at + 1] << 8);
}

// A cluster that holds data: numbered 2 to clusters + 1.
bool dataCluster(const FatVolume* fat, uint32_t c) { return c >= 2 && c < fat->clusters + 2; }

struct Walk {
    const FatVolume* fat;
    std::vector<FatFile>* files;
    std::vector<FatFolder>* folders;
    std::string* damage;
    uint64_t* budget;         // directory bytes that may still be read
    std::vector<bool> seen;   // clusters already taken by a directory or a file
};

void noteDamage(Walk* w, const char* what)
{
    if (w->damage->empty()) *w->damage = what;
}

void readDirectory(Walk* w, const std::string& bytes, int depth, uint32_t folder);

// The bytes of a subdirectory: its cluster chain, each cluster once.
bool directoryBytes(Walk* w, uint32_t first, std::string* out)
{
    const FatVolume* fat = w->fat;
    uint32_t c = first;
    while (true) {
        if (!dataCluster(fat, c) || w->seen[c]) {
            noteDamage(w, "a directory's cluster chain is broken");
            return !out->empty();
        }
        if (*w->budget < fat->clusterSize) {
            noteDamage(w, "the directories are larger than the image");
            return !out->empty();
        }
        *w->budget -= fat->clusterSize;
        w->seen[c] = true;
        size_t at = out->size();
        out->resize(at + fat->clusterSize);
        if (!volumeRead(&fat->volume, out->data() + at, fat->clusterSize,
                        fat->dataStart + static_cast<uint64_t>(c - 2) * fat->clusterSize)) {
            out->resize(at);
            noteDamage(w, "the image is cut short");
            return !out->empty();
        }
        uint32_t next = fat->fat[c];
        if (next >= (fat->bits == 12 ? 0xFF8u : 0xFFF8u)) return true;
        c = next;
    }
}

std::string entryName(const unsigned char* e)
{
    std::string base(reinterpret_cast<const char*>(e), 8), ext(reinterpret_cast<const char*>(e + 8), 3);
    if (static_cast<unsigned char>(base[0]) == 0x05) base[0] = static_cast<char>(0xE5);
    while (!base.empty() && base.back() == ' ') base.pop_back();
    while (!ext.empty() && ext.back() == ' ') ext.pop_back();
    return ext.empty() ? base : base + "." + ext;
}

// Follows a file's chain over the clusters its size needs, taking each.
bool chainWhole(Walk* w, uint32_t first, uint32_t size)
{
    const FatVolume* fat = w->fat;
    uint64_t needed = (static_cast<uint64_t>(size) + fat->clusterSize - 1) / fat->clusterSize;
    uint32_t c = first;
    for (uint64_t i = 0; i < needed; ++i) {
        if (!dataCluster(fat, c) || w->seen[c]) return false;
        w->seen[c] = true;
        c = fat->fat[c];
    }
    return true;
}

void readDirectory(Walk* w, const std::string& bytes, int depth, uint32_t folder)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (size_t at = 0; at + 32 <= bytes.size(); at += 32) {
        const unsigned char* e = p + at;
        if (e[0] == 0x00) return;                 // end of the directory
        if (e[0] == 0xE5) continue;               // deleted
        unsigned attr = e[11];
        if (attr & 0x08) continue;                // volume label, long-name piece
        std::string name = entryName(e);
        if (name.empty() || name == "." || name == "..") continue;
        uint32_t cluster = le16(e + 26);
        if (attr & 0x10) {
            if (depth >= MAX_DEPTH) {
                noteDamage(w, "directories nested too deep");
                continue;
            }
            std::string sub;
            if (directoryBytes(w, cluster, &sub)) {
                w->folders->push_back(FatFolder{name, folder});
                readDirectory(w, sub, depth + 1, static_cast<uint32_t>(w->folders->size() - 1));
            }
            continue;
        }
        if (w->files->size() >= MAX_FILES) {
            noteDamage(w, "too many files");
            return;
        }
        FatFile f;
        f.name = name;
        f.size = le32(e + 28);
        f.cluster = cluster;
        f.time = le16(e + 22);
        f.date = le16(e + 24);
        f.folder = folder;
        f.broken = !chainWhole(w, f.cluster, f.size);
        if (f.broken) noteDamage(w, ("the cluster chain of " + name + " is broken").c_str());
        w->files->push_back(f);
    }
}


// The standard layouts of floppies, known by their size alone: PC-98 2HD
// (1024-byte sectors), 2DD 640K, and the IBM 2HD 1.44M and 1.2M, 2DD 720K,
// 2D 360K and 320K. Some boot sectors carry no parameters.
struct StandardFloppy {
    uint64_t size;
    Bpb bpb;
    unsigned media;
};
constexpr StandardFloppy STANDARD_FLOPPIES[] = {
    {1261568, {1024, 1, 1, 2, 192, 1232, 2}, 0xFE}, {1474560, {512, 1, 1, 2, 224, 2880, 9}, 0xF0},
    {1228800, {512, 1, 1, 2, 224, 2400, 7}, 0xF9},  {737280, {512, 2, 1, 2, 112, 1440, 3}, 0xF9},
    {655360, {512, 2, 1, 2, 112, 1280, 2}, 0xFB},   {368640, {512, 2, 1, 2, 112, 720, 2}, 0xFD},
    {327680, {512, 2, 1, 2, 112, 640, 1}, 0xFF},
};

} // namespace

bool fatOpen(const Volume* v, FatVolume* fat)
{
    unsigned char boot[64];
    if (!volumeRead(v, boot, sizeof boot, 0)) return false;
    Bpb b;
    unsigned standardMedia = 0;
    if (!bpbFrom(boot, v->length, &b)) {
        // A standard layout, for boot sectors without parameters.
        if (v->start != 0) return false;
        for (const StandardFloppy& s : STANDARD_FLOPPIES)
            if (v->length == s.size) {
                b = s.bpb;
                standardMedia = s.media;
            }
        if (standardMedia == 0) return false;
    }
    fat->volume = *v;
    fat->sectorSize = b.sectorSize;
    fat->clusterSize = b.sectorSize * b.perCluster;
    fat->fatStart = static_cast<uint64_t>(b.reserved) * b.sectorSize;
    fat->rootStart = fat->fatStart + static_cast<uint64_t>(b.fats) * b.perFat * b.sectorSize;
    fat->rootEntries = b.rootEntries;
    uint64_t rootBytes = (static_cast<uint64_t>(b.rootEntries) * 32 + b.sectorSize - 1) / b.sectorSize * b.sectorSize;
    fat->dataStart = fat->rootStart + rootBytes;
    uint64_t dataSectors = b.total - fat->dataStart / b.sectorSize;
    uint64_t clusters = dataSectors / b.perCluster;
    if (clusters == 0 || clusters >= 65525) return false;   // FAT32 is not read
    fat->clusters = static_cast<uint32_t>(clusters);
    fat->bits = clusters < 4085 ? 12 : 16;
    // The FAT must hold an entry for every cluster.
    uint64_t fatBytes = static_cast<uint64_t>(b.perFat) * b.sectorSize;
    uint64_t needed = fat->bits == 12 ? (clusters + 2) * 3 / 2 + 1 : (clusters + 2) * 2;
    if (fatBytes < needed) return false;
    if (fat->fatStart > v->length || needed > v->length - fat->fatStart) return false;
    std::vector<unsigned char> table(static_cast<size_t>(needed));
    if (!volumeRead(v, table.data(), table.size(), fat->fatStart)) return false;
    // Known by its size alone, a disk must at least begin its FAT with its
    // media byte and the end mark.
    if (standardMedia != 0 && (table[0] != standardMedia || table[1] != 0xFF || table[2] != 0xFF)) return false;
    fat->bytes = static_cast<uint64_t>(b.total) * b.sectorSize;
    fat->fat.resize(clusters + 2);
    for (uint32_t c = 0; c < clusters + 2; ++c) fat->fat[c] = static_cast<uint16_t>(fatEntry(table, fat->bits, c));
    return true;
}

void fatListFiles(const FatVolume* fat, std::vector<FatFile>* files, std::vector<FatFolder>* folders,
                  std::string* damage, uint64_t* budget)
{
    Walk w{fat, files, folders, damage, budget, std::vector<bool>(fat->clusters + 2, false)};
    uint64_t rootBytes = static_cast<uint64_t>(fat->rootEntries) * 32;
    if (fat->rootStart > fat->volume.length || rootBytes > fat->volume.length - fat->rootStart) {
        noteDamage(&w, "the image is cut short");
        return;
    }
    std::string root(static_cast<size_t>(rootBytes), '\0');
    if (!volumeRead(&fat->volume, root.data(), root.size(), fat->rootStart)) {
        noteDamage(&w, "the image is cut short");
        return;
    }
    readDirectory(&w, root, 0, FAT_ROOT);
}

std::string fatWriteFile(const FatVolume* fat, const FatFile& file, int fd)
{
    if (file.broken) return "the file's cluster chain is broken";
    uint64_t left = file.size;
    uint32_t c = file.cluster;
    std::string buf(fat->clusterSize, '\0');
    // A chain longer than the volume has clusters loops.
    for (uint32_t steps = 0; left > 0; ++steps) {
        if (steps > fat->clusters || !dataCluster(fat, c)) return "the file's cluster chain is broken";
        size_t n = static_cast<size_t>(left < fat->clusterSize ? left : fat->clusterSize);
        if (!volumeRead(&fat->volume, buf.data(), n,
                        fat->dataStart + static_cast<uint64_t>(c - 2) * fat->clusterSize))
            return "the image is cut short";
        std::string why = writeMemberData(fd, buf.data(), n);
        if (!why.empty()) return why;
        left -= n;
        c = fat->fat[c];
    }
    return "";
}
