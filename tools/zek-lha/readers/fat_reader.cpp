// zek-lha: reading FAT12/FAT16/FAT32 volumes of disk images. Every number comes
// from untrusted bytes: each region is checked against the volume, cluster
// numbers against the cluster count, and chains and directory trees are
// walked with a visited set, so a crafted image cannot loop or read outside.
// Our own reader because the names must come through as the directory
// stores them: The Sleuth Kit's library reads these volumes (1024-byte
// sectors and offsets included) but hands names over as UTF-8 with every
// Shift-JIS byte replaced, and mtools is a set of programs, not a library.
#include "fat_reader.h"

#include <string.h>

#include <algorithm>

namespace {

constexpr int MAX_DEPTH = 32;
constexpr size_t MAX_FILES = 65536;

bool powerOfTwo(uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

struct Bpb {
    uint32_t sectorSize, perCluster, reserved, fats, rootEntries, total, perFat;
    bool fat32;
    uint32_t rootCluster, activeFat;   // FAT32 only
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
    // FAT32 keeps the size of a FAT in its own field, and its root directory
    // in clusters: the old fields are zero. Its FSInfo sector (free-cluster
    // hints) is not needed for reading.
    p->fat32 = p->perFat == 0 && p->rootEntries == 0;
    p->rootCluster = p->activeFat = 0;
    if (p->fat32) {
        p->perFat = le32(b + 36);
        unsigned flags = le16(b + 40);
        // Bit 7: only one FAT is kept up to date, the one in bits 0-3.
        if (flags & 0x80) p->activeFat = flags & 0x0F;
        p->rootCluster = le32(b + 44);
        if (p->activeFat >= p->fats && p->fats != 0) return false;
    }
    unsigned media = b[21];
    if (p->sectorSize != 256 && p->sectorSize != 512 && p->sectorSize != 1024 && p->sectorSize != 2048 &&
        p->sectorSize != 4096)
        return false;
    if (!powerOfTwo(p->perCluster) || p->reserved == 0 || p->fats == 0 || p->fats > 4 ||
        (p->rootEntries == 0 && !p->fat32) || p->perFat == 0 || p->total == 0 || media < 0xF0)
        return false;
    // A volume may be a little shorter than it says (a cut image is damaged,
    // not something else), but not less than its own metadata.
    uint64_t meta = p->reserved + static_cast<uint64_t>(p->fats) * p->perFat +
                    (static_cast<uint64_t>(p->rootEntries) * 32 + p->sectorSize - 1) / p->sectorSize;
    return meta < p->total && meta * p->sectorSize <= volumeLength;
}

// Entry n of a FAT whose bytes from `first` on are in `piece`.
uint32_t fatEntry(const unsigned char* piece, uint64_t first, int bits, uint32_t n)
{
    if (bits == 12) {
        const unsigned char* p = piece + (n + n / 2 - first);
        uint32_t v = p[0] | (p[1] << 8);
        return n & 1 ? v >> 4 : v & 0xFFF;
    }
    if (bits == 16) return le16(piece + (static_cast<uint64_t>(n) * 2 - first));
    return le32(piece + (static_cast<uint64_t>(n) * 4 - first)) & 0x0FFFFFFF;
}

// The first byte of entry n and the bytes it spans.
uint64_t entryAt(int bits, uint32_t n) { return bits == 12 ? n + n / 2 : static_cast<uint64_t>(n) * (bits / 8); }
uint32_t entrySpan(int bits) { return bits == 12 ? 2 : bits / 8; }

uint32_t endOfChain(int bits) { return bits == 12 ? 0xFF8u : bits == 16 ? 0xFFF8u : 0x0FFFFFF8u; }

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
        if (next >= endOfChain(fat->bits)) return true;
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
        // FAT32 keeps the high half of the cluster number where FAT16 had
        // a field of its own (OS/2 wrote one there).
        if (w->fat->bits == 32) cluster |= le16(e + 20) << 16;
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
    {1261568, {1024, 1, 1, 2, 192, 1232, 2, false, 0, 0}, 0xFE},
    {1474560, {512, 1, 1, 2, 224, 2880, 9, false, 0, 0}, 0xF0},
    {1228800, {512, 1, 1, 2, 224, 2400, 7, false, 0, 0}, 0xF9},
    {737280, {512, 2, 1, 2, 112, 1440, 3, false, 0, 0}, 0xF9},
    {655360, {512, 2, 1, 2, 112, 1280, 2, false, 0, 0}, 0xFB},
    {368640, {512, 2, 1, 2, 112, 720, 2, false, 0, 0}, 0xFD},
    {327680, {512, 2, 1, 2, 112, 640, 1, false, 0, 0}, 0xFF},
};

} // namespace

bool fatOpen(const Volume* v, FatVolume* fat, uint64_t* budget)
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
    uint64_t fatBytes = static_cast<uint64_t>(b.perFat) * b.sectorSize;
    fat->fatStart = static_cast<uint64_t>(b.reserved) * b.sectorSize;
    fat->rootStart = fat->fatStart + b.fats * fatBytes;
    fat->rootEntries = b.rootEntries;
    uint64_t rootBytes = (static_cast<uint64_t>(b.rootEntries) * 32 + b.sectorSize - 1) / b.sectorSize * b.sectorSize;
    fat->dataStart = fat->rootStart + rootBytes;
    uint64_t dataSectors = b.total - fat->dataStart / b.sectorSize;
    uint64_t clusters = dataSectors / b.perCluster;
    if (clusters == 0) return false;
    if (b.fat32) {
        // Cluster numbers of 28 bits, the highest ones marks.
        if (clusters > 0x0FFFFFF5 - 2) return false;
        fat->bits = 32;
        fat->fatStart += b.activeFat * fatBytes;
    } else {
        if (clusters >= 65525) return false;   // as many clusters as FAT32 has: not FAT12 or FAT16
        fat->bits = clusters < 4085 ? 12 : 16;
    }
    fat->clusters = static_cast<uint32_t>(clusters);
    // The FAT must hold an entry for every cluster.
    uint64_t needed = entryAt(fat->bits, fat->clusters + 1) + entrySpan(fat->bits);
    if (fatBytes < needed) return false;
    if (fat->fatStart > v->length || needed > v->length - fat->fatStart) return false;
    if (budget) {
        if (*budget < needed) return false;
        *budget -= needed;
    }
    fat->fat.resize(clusters + 2);
    // Read in pieces: a FAT32 table may be megabytes, and it is held once
    // (as entries), not twice.
    constexpr uint32_t PIECE = 64 * 3 * 1024;   // whole entries of every width
    std::vector<unsigned char> piece;
    uint32_t n = 0;
    for (uint64_t at = 0; at < needed; at += PIECE) {
        // The entry that straddles the piece's end is read with the next one.
        size_t length = static_cast<size_t>(std::min<uint64_t>(PIECE + 1, needed - at));
        piece.resize(length);
        if (!volumeRead(v, piece.data(), length, fat->fatStart + at)) return false;
        // Known by its size alone, a disk must at least begin its FAT with
        // its media byte and the end mark.
        if (at == 0 && standardMedia != 0 &&
            (piece[0] != standardMedia || piece[1] != 0xFF || piece[2] != 0xFF))
            return false;
        for (; n < clusters + 2 && entryAt(fat->bits, n) + entrySpan(fat->bits) <= at + length &&
               entryAt(fat->bits, n) < at + PIECE;
             ++n)
            fat->fat[n] = fatEntry(piece.data(), at, fat->bits, n);
    }
    if (n != clusters + 2) return false;
    fat->rootCluster = b.rootCluster;
    fat->bytes = static_cast<uint64_t>(b.total) * b.sectorSize;
    return true;
}

void fatListFiles(const FatVolume* fat, std::vector<FatFile>* files, std::vector<FatFolder>* folders,
                  std::string* damage, uint64_t* budget)
{
    Walk w{fat, files, folders, damage, budget, std::vector<bool>(fat->clusters + 2, false)};
    if (fat->bits == 32) {
        std::string root;
        if (directoryBytes(&w, fat->rootCluster, &root)) readDirectory(&w, root, 0, FAT_ROOT);
        return;
    }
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
