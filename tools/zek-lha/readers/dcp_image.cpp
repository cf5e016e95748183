// zek-lha: DCP and DCU floppy images. A 162-byte header with no signature:
// the media type (1: 2HD, 77 cylinders of 8 sectors of 1024 bytes; 2: 2HD, 80
// of 15 x 512; 3: 2HQ, 80 of 18 x 512; 4: 2DD, 80 of 8 x 512; 5: 2DD, 80 of 9
// x 512; 8: 2HD, 77 of 9 x 1024), one byte a track at 1 to 160 (1: stored)
// and at 161 a flag saying every track is stored. The stored tracks follow,
// whole, in order; a track not stored reads as unwritten sectors (0xE5).
// With nothing to tell it by but its numbers, the file must be exactly as
// long as its header says.
#include <algorithm>

#include "disk_image.h"

namespace {

constexpr uint32_t HEADER_SIZE = 162, FLAGS_AT = 1, FLAGS = 160, ALL_AT = 161;

struct MediaType {
    unsigned type;
    uint32_t sectorSize, sectors, tracks;
};
constexpr MediaType MEDIA[] = {
    {1, 1024, 8, 154}, {2, 512, 15, 160}, {3, 512, 18, 160}, {4, 512, 8, 160}, {5, 512, 9, 160}, {8, 1024, 9, 154},
};

} // namespace

bool readDcpImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[HEADER_SIZE];
    if (!containerFileRead(f, h, sizeof h, 0)) return false;
    const MediaType* media = nullptr;
    for (const MediaType& m : MEDIA)
        if (m.type == h[0]) media = &m;
    if (!media || h[ALL_AT] > 1) return false;
    uint32_t stored = 0;
    for (uint32_t t = 0; t < FLAGS; ++t) {
        if (h[FLAGS_AT + t] > 1 || (h[FLAGS_AT + t] && t >= media->tracks)) return false;
        stored += h[FLAGS_AT + t];
    }
    const uint64_t trackSize = static_cast<uint64_t>(media->sectorSize) * media->sectors;
    // Writers do not all keep the every-track flag alike: the length tells
    // whether every track is stored or only those marked.
    bool all = f->size == HEADER_SIZE + trackSize * media->tracks;
    if (!all && (stored == 0 || f->size != HEADER_SIZE + trackSize * stored)) return false;
    disk->file = f;
    disk->form = "DCP";
    disk->sectorSize = media->sectorSize;
    disk->sectors = media->sectors;
    disk->heads = 2;
    uint64_t at = HEADER_SIZE;
    for (uint32_t t = 0; t < media->tracks; ++t) {
        Extent e{disk->length, at, static_cast<uint32_t>(trackSize)};
        if (all || h[FLAGS_AT + t])
            at += trackSize;
        else
            e.fill = 0xE5;
        disk->extents.push_back(e);
        disk->length += trackSize;
    }
    return true;
}
