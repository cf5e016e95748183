// zek-lha: D88 images (.D88, .D98, .88D, .D77). A 0x2B0-byte header with a
// table of 164 track offsets (track = cylinder * 2 + head); each track is a
// run of sectors, each with a 16-byte header of its own, in any order. The
// disk is the tracks in table order, each track's sectors in the order of
// their numbers. A file of several concatenated images is a set of them
// (d88_set.cpp); each of its members is one image read here.
#include <string.h>

#include <algorithm>
#include <map>

#include "disk_image.h"

namespace {

constexpr uint32_t HEADER_SIZE = 0x2B0;
constexpr uint32_t SHORT_HEADER_SIZE = 0x2A0;   // images with a 160-track table
constexpr int TRACKS = 164;
constexpr uint32_t SECTOR_HEADER = 16;
constexpr uint32_t SECTOR_DATA_MAX = 0x4000;
// A floppy image is read whole: its sector headers are read one by one.
constexpr uint64_t LOAD_MAX = 8u << 20;

struct Sector {
    unsigned number;   // R
    uint64_t file;
    uint32_t length;
};

// The sectors of the track at `at`; stops at the disk's end or at a sector
// header that does not fit.
void readTrack(const ContainerFile* f, uint64_t at, uint64_t diskEnd, std::vector<Sector>* out)
{
    unsigned char h[SECTOR_HEADER];
    if (!containerFileRead(f, h, sizeof h, at)) return;
    unsigned count = le16(h + 4);
    if (count == 0 || count > 255) return;
    for (unsigned i = 0; i < count; ++i) {
        if (at + SECTOR_HEADER > diskEnd || !containerFileRead(f, h, sizeof h, at)) return;
        uint32_t length = le16(h + 14);
        if (length == 0 || length > SECTOR_DATA_MAX || at + SECTOR_HEADER + length > diskEnd) return;
        out->push_back(Sector{h[2], at + SECTOR_HEADER, length});
        at += SECTOR_HEADER + length;
    }
}

} // namespace

bool d88HeaderAt(const ContainerFile* f, uint64_t at, uint32_t* diskSize)
{
    unsigned char h[0x24];
    if (at > f->size || !containerFileRead(f, h, sizeof h, at)) return false;
    uint32_t media = h[0x1B], size = le32(h + 0x1C), first = le32(h + 0x20);
    if (media != 0x00 && media != 0x10 && media != 0x20 && media != 0x30 && media != 0x40) return false;
    if (h[0x1A] != 0x00 && h[0x1A] != 0x10) return false;
    if (size < HEADER_SIZE || size > f->size - at) return false;
    if (first != 0 && first != HEADER_SIZE && first != SHORT_HEADER_SIZE) return false;
    *diskSize = size;
    return true;
}

bool readD88Image(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[HEADER_SIZE];
    uint32_t diskSize = 0;
    if (!d88HeaderAt(f, 0, &diskSize) || !containerFileRead(f, h, sizeof h, 0)) return false;
    // The table's size follows from the first track: some writers keep 160.
    int tracks = le32(h + 0x20) == SHORT_HEADER_SIZE ? 160 : TRACKS;

    // The sector headers are read one by one: from memory, for a floppy.
    containerFileLoad(f, LOAD_MAX);
    std::vector<Extent> extents;
    uint64_t logical = 0;
    bool any = false;
    std::vector<Sector> sectors;
    std::map<uint64_t, uint64_t> taken;
    for (int t = 0; t < tracks; ++t) {
        uint32_t at = le32(h + 0x20 + 4 * t);
        if (at == 0) continue;
        if (at < SHORT_HEADER_SIZE || at >= diskSize) return false;
        any = true;
        sectors.clear();
        readTrack(f, at, diskSize, &sectors);
        if (sectors.empty()) continue;
        if (!takeRange(&taken, at, sectors.back().file + sectors.back().length)) {
            disk->damage = "the track table names overlapping tracks";
            continue;
        }
        std::stable_sort(sectors.begin(), sectors.end(),
                         [](const Sector& a, const Sector& b) { return a.number < b.number; });
        for (const Sector& s : sectors) {
            extents.push_back(Extent{logical, s.file, s.length});
            logical += s.length;
        }
    }
    if (!any) return false;
    disk->file = f;
    disk->extents = std::move(extents);
    disk->length = logical;
    disk->sectorSize = disk->extents.empty() ? 0 : disk->extents[0].length;
    disk->form = "D88";
    return true;
}
