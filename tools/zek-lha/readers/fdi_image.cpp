// zek-lha: FDI floppy images and HDI hard-disk images, which share one
// 32-byte header (padded to its own size) in front of the disk's sectors.
#include "disk_image.h"

// FDI (floppies) and HDI (hard disks): u32 zero, u32 type, u32 header size,
// u32 data size, u32 sector size, u32 sectors, u32 heads, u32 cylinders.
bool readFdiImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[32];
    if (!containerFileRead(f, h, sizeof h, 0) || le32(h) != 0) return false;
    uint32_t headerSize = le32(h + 8), dataSize = le32(h + 12), sectorSize = le32(h + 16);
    uint32_t sectors = le32(h + 20), heads = le32(h + 24), cylinders = le32(h + 28);
    if (headerSize < 32 || headerSize > (1u << 20) || headerSize % 32 != 0) return false;
    if (!plausibleSectorSize(sectorSize) || sectors == 0 || sectors > 255 || heads == 0 || heads > 255 ||
        cylinders == 0 || cylinders > 65535)
        return false;
    // A cut image keeps its header: it is a damaged image, not something else.
    if (dataSize == 0 || headerSize > f->size) return false;
    disk->sectorSize = sectorSize;
    disk->sectors = sectors;
    disk->heads = heads;
    disk->form = "FDI";
    return singleExtent(f, disk, headerSize, dataSize);
}
