// zek-lha: NHD hard-disk images: a header that names the geometry, then the
// disk's sectors.
#include <string.h>

#include "disk_image.h"

// NHD: "T98HDDIMAGE.R0" and NUL, a comment, then the header size and the
// geometry at 0x110.
bool readNhdImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[0x120];
    if (!containerFileRead(f, h, sizeof h, 0) || memcmp(h, "T98HDDIMAGE.R0", 15) != 0) return false;
    uint32_t headerSize = le32(h + 0x110);
    disk->heads = le16(h + 0x118);
    disk->sectors = le16(h + 0x11A);
    disk->sectorSize = le16(h + 0x11C);
    if (!plausibleSectorSize(disk->sectorSize)) disk->sectorSize = 512;
    disk->form = "NHD";
    return singleExtent(f, disk, headerSize, f->size);
}
