// zek-lha: NFD r1 floppy images. A fixed part ("T98FDDIMAGE.R1", a comment,
// the header's size at 0x110, then 164 track offsets at 0x120, 0x3C0 bytes
// in all) and, inside the header, one block per track: 16 bytes (u16
// sectors, u16 special reads), then 16 bytes for each sector (C, H, R, N,
// MFM, DDAM, status, ST0-ST2, retries, PDA) and 16 for each special read
// (its data size a u32 at 10, its retries at 9). The data follows the
// header, track after track in table order: each sector's 128 << N bytes
// once and again for each retry, then each special read's data likewise.
// The disk is the tracks in order, each track's sectors (their first copy)
// in the order of their numbers.
#include <string.h>

#include "disk_image.h"

namespace {

constexpr uint32_t FIXED_SIZE = 0x3C0, TRACKS_AT = 0x120, TRACKS = 164, ENTRY = 16;

} // namespace

bool readNfdR1Image(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[FIXED_SIZE];
    if (!containerFileRead(f, h, sizeof h, 0) || memcmp(h, "T98FDDIMAGE.R1", 15) != 0) return false;
    uint64_t headSize = le32(h + 0x110);
    if (headSize < FIXED_SIZE || headSize > f->size) return false;
    disk->file = f;
    disk->form = "NFD";
    // The data of every track, sectors and special reads, in table order.
    uint64_t data = headSize;
    std::map<uint64_t, uint64_t> taken;
    std::vector<TrackSector> sectors;
    for (uint32_t t = 0; t < TRACKS; ++t) {
        uint64_t at = le32(h + TRACKS_AT + 4 * t);
        if (at == 0) continue;
        unsigned char th[ENTRY];
        if (at < FIXED_SIZE || at + ENTRY > headSize || !containerFileRead(f, th, sizeof th, at)) {
            disk->damage = "a track lies outside the header";
            break;
        }
        uint32_t count = le16(th), special = le16(th + 2);
        uint64_t end = at + ENTRY + static_cast<uint64_t>(count + special) * ENTRY;
        if (end > headSize) {
            disk->damage = "a track lies outside the header";
            break;
        }
        // Each track's block once: a table that names one twice would read
        // the same data again and make the disk larger than the file.
        if (!takeRange(&taken, at, end)) {
            disk->damage = "the track table names overlapping tracks";
            break;
        }
        std::string block(static_cast<size_t>(end - at - ENTRY), '\0');
        if (!containerFileRead(f, block.data(), block.size(), at + ENTRY)) break;
        const unsigned char* e = reinterpret_cast<const unsigned char*>(block.data());
        bool cut = false;
        for (uint32_t i = 0; i < count && !cut; ++i, e += ENTRY) {
            if (e[3] > 6) {   // sectors of 128 to 8192 bytes
                disk->damage = "a sector of the track table has no valid size";
                cut = true;
                break;
            }
            uint32_t length = 128u << e[3];
            uint64_t copies = static_cast<uint64_t>(e[10]) + 1;
            if (data + length * copies > f->size) {
                cut = true;   // a cut image keeps the sectors that are whole
                break;
            }
            sectors.push_back(TrackSector{e[2], data, length});
            data += length * copies;
        }
        for (uint32_t i = 0; i < special && !cut; ++i, e += ENTRY) {
            uint64_t length = le32(e + 10), copies = static_cast<uint64_t>(e[9]) + 1;
            if (data + length * copies > f->size) cut = true;
            data += length * copies;
        }
        appendTrack(&sectors, disk);
        if (cut) {
            if (!disk->damage) disk->damage = "the image is cut short";
            break;
        }
    }
    disk->sectorSize = disk->extents.empty() ? 0 : disk->extents[0].length;
    return true;
}
