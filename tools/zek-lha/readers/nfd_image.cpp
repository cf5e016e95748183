// zek-lha: NFD r0 floppy images. A fixed header ("T98FDDIMAGE.R0", a
// comment, the header's size at 0x110) holds a table of 163 tracks x 26
// sector slots of 16 bytes (C, H, R, N, then status bytes; C = 0xFF is an
// empty slot). The data follows the header, sector after sector in the
// table's order, 128 << N bytes each. The disk is the tracks in order, each
// track's sectors in the order of their numbers. (The r1 form, with track
// headers of its own, is read in nfd_r1_image.cpp.)
#include <string.h>

#include <algorithm>

#include "disk_image.h"

namespace {

constexpr uint32_t TABLE_AT = 0x120, TRACKS = 163, SLOTS = 26, SLOT_SIZE = 16;
constexpr uint32_t TABLE_SIZE = TRACKS * SLOTS * SLOT_SIZE;

struct Sector {
    unsigned number;
    uint64_t file;
    uint32_t length;
};

} // namespace

bool readNfdImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[TABLE_AT];
    if (!containerFileRead(f, h, 15, 0)) return false;
    if (memcmp(h, "T98FDDIMAGE.R1", 15) == 0) return readNfdR1Image(f, disk);
    if (!containerFileRead(f, h, sizeof h, 0) || memcmp(h, "T98FDDIMAGE.R0", 15) != 0) return false;
    uint64_t at = le32(h + 0x110);
    if (at < TABLE_AT + TABLE_SIZE || at > f->size) return false;
    std::string table(TABLE_SIZE, '\0');
    if (!containerFileRead(f, table.data(), table.size(), TABLE_AT)) return false;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(table.data());

    std::vector<Extent> extents;
    uint64_t logical = 0;
    std::vector<Sector> sectors;
    bool cut = false;
    for (uint32_t track = 0; track < TRACKS && !cut; ++track) {
        sectors.clear();
        for (uint32_t s = 0; s < SLOTS; ++s) {
            const unsigned char* e = t + (track * SLOTS + s) * SLOT_SIZE;
            if (e[0] == 0xFF) continue;
            if (e[3] > 6) return false;   // sectors of 128 to 8192 bytes
            uint32_t length = 128u << e[3];
            // A cut image keeps the sectors that are whole.
            if (at + length > f->size) {
                cut = true;
                break;
            }
            sectors.push_back(Sector{e[2], at, length});
            at += length;
        }
        std::stable_sort(sectors.begin(), sectors.end(),
                         [](const Sector& a, const Sector& b) { return a.number < b.number; });
        for (const Sector& s : sectors) {
            extents.push_back(Extent{logical, s.file, s.length});
            logical += s.length;
        }
    }
    disk->file = f;
    disk->extents = std::move(extents);
    disk->length = logical;
    disk->sectorSize = disk->extents.empty() ? 0 : disk->extents[0].length;
    disk->form = "NFD";
    return true;
}
