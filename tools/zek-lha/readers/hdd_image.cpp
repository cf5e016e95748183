// zek-lha: Virtual98 hard-disk images (.HDD), the form other PC-98 emulators
// call VHD: a 220-byte header ("VHD1.00", NUL, a comment of 128 bytes, four
// reserved bytes, then u16 size in MiB, u16 sector size, u8 sectors per track,
// u8 heads, u16 cylinders, u32 sectors in all, 68 reserved bytes), then the
// disk's sectors.
#include <string.h>

#include "disk_image.h"

namespace {

constexpr uint32_t HEADER_SIZE = 220;

} // namespace

bool readHddImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[HEADER_SIZE];
    // Readers of the form compare only "VHD1."; the version digits vary.
    if (!containerFileRead(f, h, sizeof h, 0) || memcmp(h, "VHD1.", 5) != 0) return false;
    uint32_t sectorSize = le16(h + 142), sectors = h[144], heads = h[145], cylinders = le16(h + 146);
    uint32_t totals = le32(h + 148);
    if (!plausibleSectorSize(sectorSize) || sectors == 0 || heads == 0 || cylinders == 0 || totals == 0) return false;
    disk->sectorSize = sectorSize;
    disk->sectors = sectors;
    disk->heads = heads;
    disk->form = "HDD";
    // The file may end before its last sectors: it grows as the disk is written.
    return singleExtent(f, disk, HEADER_SIZE, static_cast<uint64_t>(totals) * sectorSize);
}
