// zek-lha: THD hard-disk images: a 256-byte header that holds only the
// number of cylinders (the rest zero), then sectors of 256 bytes, 33 to a
// track, 8 heads. The file may be shorter than its cylinders: it grows as
// the disk is written.
#include "disk_image.h"

namespace {

constexpr uint32_t HEADER_SIZE = 256, HEADS = 8, SECTORS = 33, SECTOR_SIZE = 256;

} // namespace

bool readThdImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[HEADER_SIZE];
    if (!containerFileRead(f, h, sizeof h, 0)) return false;
    uint32_t cylinders = le32(h);
    if (cylinders == 0 || cylinders > 65535) return false;
    for (uint32_t i = 4; i < HEADER_SIZE; ++i)
        if (h[i] != 0) return false;
    uint64_t length = static_cast<uint64_t>(cylinders) * HEADS * SECTORS * SECTOR_SIZE;
    if (f->size < HEADER_SIZE + 2 * SECTOR_SIZE || f->size - HEADER_SIZE > length) return false;
    disk->heads = HEADS;
    disk->sectors = SECTORS;
    disk->sectorSize = SECTOR_SIZE;
    disk->form = "THD";
    return singleExtent(f, disk, HEADER_SIZE, length);
}
