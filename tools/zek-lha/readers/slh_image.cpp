// zek-lha: SL9821 hard-disk images (.SLH): a 512-byte header ("HDIM", u64
// bytes of disk, u32 sector size, u32 cylinders, u32 heads, u32 sectors per
// track, then the drive's serial number, revision and model as an IDE drive
// names them), then the disk's sectors.
#include <string.h>

#include "disk_image.h"

namespace {

constexpr uint32_t HEADER_SIZE = 512;

uint64_t le64(const unsigned char* p) { return le32(p) | static_cast<uint64_t>(le32(p + 4)) << 32; }

} // namespace

bool readSlhImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[HEADER_SIZE];
    if (!containerFileRead(f, h, sizeof h, 0) || memcmp(h, "HDIM", 4) != 0) return false;
    uint64_t bytes = le64(h + 4);
    uint32_t sectorSize = le32(h + 12), cylinders = le32(h + 16), heads = le32(h + 20), sectors = le32(h + 24);
    if (!plausibleSectorSize(sectorSize) || cylinders == 0 || cylinders > 65535 || heads == 0 || heads > 255 ||
        sectors == 0 || sectors > 255)
        return false;
    // The geometry decides the disk's size; the size field only when smaller.
    uint64_t length = static_cast<uint64_t>(cylinders) * heads * sectors * sectorSize;
    if (bytes != 0 && bytes < length) length = bytes;
    disk->sectorSize = sectorSize;
    disk->sectors = sectors;
    disk->heads = heads;
    disk->form = "SLH";
    return singleExtent(f, disk, HEADER_SIZE, length);
}
