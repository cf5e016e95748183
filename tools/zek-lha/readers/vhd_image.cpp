// zek-lha: Microsoft's Virtual PC images (.VHD), fixed ones: the disk's
// sectors, then a 512-byte footer ("conectix", the sizes, the geometry and
// the disk type, big-endian, with a checksum). Dynamic and differencing
// images keep their sectors in blocks behind a table and are not read.
#include <string.h>

#include "disk_image.h"

namespace {

constexpr uint32_t FOOTER_SIZE = 512;
constexpr uint32_t TYPE_FIXED = 2;

uint32_t be32(const unsigned char* p)
{
    return (static_cast<uint32_t>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
}

} // namespace

bool readVhdImage(ContainerFile* f, DiskImage* disk)
{
    if (f->size < 2 * FOOTER_SIZE) return false;
    unsigned char h[FOOTER_SIZE];
    if (!containerFileRead(f, h, sizeof h, f->size - FOOTER_SIZE) || memcmp(h, "conectix", 8) != 0) return false;
    // The checksum: the complement of the sum of the footer's other bytes.
    uint32_t sum = 0;
    for (uint32_t i = 0; i < FOOTER_SIZE; ++i)
        if (i < 64 || i >= 68) sum += h[i];
    if (~sum != be32(h + 64)) return false;
    disk->form = "VHD";
    disk->heads = h[58];
    disk->sectors = h[59];
    disk->sectorSize = 512;
    if (be32(h + 60) != TYPE_FIXED) {
        disk->damage = "a dynamic or differencing VHD image is not read";
        return singleExtent(f, disk, 0, 0);
    }
    return singleExtent(f, disk, 0, f->size - FOOTER_SIZE);
}
