// zek-lha: the partitions of a hard-disk image. A PC-98 disk keeps its
// table in its second sector: 16 entries of 32 bytes, each with its start as
// cylinder, head and sector of the disk's geometry. An IBM-formatted disk
// has a master boot record instead (mbr_partition.cpp). Only the offsets
// are taken from here; the FAT reader decides whether a partition holds a
// volume it can read.
#include <string.h>

#include "disk_image.h"

namespace {

constexpr int PC98_ENTRIES = 16;
constexpr int PC98_ENTRY_SIZE = 32;

} // namespace

void pc98Partitions(const DiskImage* disk, std::vector<Volume>* out)
{
    uint32_t sectorSize = disk->sectorSize ? disk->sectorSize : 512;
    if (disk->heads == 0 || disk->sectors == 0) return;
    Volume whole{disk, 0, disk->length};
    unsigned char table[PC98_ENTRIES * PC98_ENTRY_SIZE];
    if (!volumeRead(&whole, table, sizeof table, sectorSize)) return;
    for (int i = 0; i < PC98_ENTRIES; ++i) {
        const unsigned char* e = table + i * PC98_ENTRY_SIZE;
        static const unsigned char zero[PC98_ENTRY_SIZE] = {};
        if (memcmp(e, zero, sizeof zero) == 0) continue;
        unsigned sector = e[8], head = e[9], cylinder = le16(e + 10);
        unsigned endSector = e[12], endHead = e[13], endCylinder = le16(e + 14);
        uint64_t start = (static_cast<uint64_t>(cylinder) * disk->heads + head) * disk->sectors + sector;
        // The end is the last cylinder's last sector, inclusive.
        uint64_t end = (static_cast<uint64_t>(endCylinder) * disk->heads + endHead) * disk->sectors +
                       endSector + 1;
        uint64_t startByte = start * sectorSize;
        if (startByte >= disk->length) continue;
        uint64_t length = disk->length - startByte;
        if (end > start && (end - start) * sectorSize < length) length = (end - start) * sectorSize;
        out->push_back(Volume{disk, startByte, length});
    }
}
