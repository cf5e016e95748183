// zek-lha: Virtual98's FDD floppy images. A 220-byte header ("VFD1.00" or
// "VFD1.01" and NUL, a memo, write protection), then a table of 160 tracks x
// 26 sector slots of 12 bytes (C, H, R, N, fill byte, DDAM, MFM, 2HD, u32
// offset of the data; C = 0xFF is an empty slot) and 32 bytes more, 0xC3FC
// bytes in all. A sector whose offset is 0xFFFFFFFF (or 0) is not stored:
// all its bytes are its fill byte. The disk is the tracks in order, each
// track's sectors in the order of their numbers.
#include <string.h>

#include "disk_image.h"

namespace {

constexpr uint32_t TABLE_AT = 220, TRACKS = 160, SLOTS = 26, SLOT_SIZE = 12;
constexpr uint32_t HEADER_SIZE = TABLE_AT + TRACKS * SLOTS * SLOT_SIZE + 32;

} // namespace

bool readVfddImage(ContainerFile* f, DiskImage* disk)
{
    char id[8];
    if (!containerFileRead(f, id, sizeof id, 0) ||
        (memcmp(id, "VFD1.00", 8) != 0 && memcmp(id, "VFD1.01", 8) != 0) || f->size < HEADER_SIZE)
        return false;
    std::string table(TRACKS * SLOTS * SLOT_SIZE, '\0');
    if (!containerFileRead(f, table.data(), table.size(), TABLE_AT)) return false;
    const unsigned char* t = reinterpret_cast<const unsigned char*>(table.data());
    disk->file = f;
    disk->form = "FDD";
    std::map<uint64_t, uint64_t> taken;
    std::vector<TrackSector> sectors;
    bool stop = false;
    for (uint32_t track = 0; track < TRACKS && !stop; ++track) {
        for (uint32_t s = 0; s < SLOTS; ++s) {
            const unsigned char* e = t + (track * SLOTS + s) * SLOT_SIZE;
            if (e[0] == 0xFF) continue;
            if (e[3] > 6) {   // sectors of 128 to 8192 bytes
                disk->damage = "a sector of the track table has no valid size";
                stop = true;
                break;
            }
            uint32_t length = 128u << e[3];
            uint64_t at = le32(e + 8);
            if (at == 0 || at == 0xFFFFFFFFu) {
                TrackSector filled{e[2], 0, length};
                filled.fill = e[4];
                sectors.push_back(filled);
                continue;
            }
            // Stored data lies after the header, inside the file, and no two
            // sectors share it: the disk is never larger than the file.
            if (at < HEADER_SIZE || at + length > f->size) {
                disk->damage = "the image is cut short";
                stop = true;
                break;
            }
            if (!takeRange(&taken, at, at + length)) {
                disk->damage = "the sector table names overlapping sectors";
                stop = true;
                break;
            }
            sectors.push_back(TrackSector{e[2], at, length});
        }
        appendTrack(&sectors, disk);
    }
    disk->sectorSize = disk->extents.empty() ? 0 : disk->extents[0].length;
    return true;
}
