// zek-lha: DIM floppy images (DIFC). A 256-byte header: the media type at
// 0 (0: 2HD, 8 sectors of 1024 bytes, 77 cylinders; 1: 2HS and 3: 2HDE, 9 of
// 1024; 2: 2HC, 15 of 512; 9: 2HQ, 18 of 512; 80 cylinders), one byte a
// track at 1 to 170 (not 0: the track is stored), "DIFC HEADER" at 0xAB.
// The stored tracks follow, whole, in order; a track not stored reads as
// unwritten sectors (0xE5), and so do the type's tracks past the last one
// stored. With no track marked at all, every track of the type is stored.
#include <string.h>

#include <algorithm>

#include "disk_image.h"

namespace {

constexpr uint32_t HEADER_SIZE = 256, FLAGS_AT = 1, FLAGS = 170;

struct MediaType {
    unsigned type;
    uint32_t sectorSize, sectors, tracks;
};
constexpr MediaType MEDIA[] = {
    {0, 1024, 8, 154}, {1, 1024, 9, 160}, {2, 512, 15, 160}, {3, 1024, 9, 160}, {9, 512, 18, 160},
};

} // namespace

bool readDimImage(ContainerFile* f, DiskImage* disk)
{
    unsigned char h[HEADER_SIZE];
    if (!containerFileRead(f, h, sizeof h, 0) || memcmp(h + 0xAB, "DIFC HEADER", 11) != 0) return false;
    const MediaType* media = nullptr;
    for (const MediaType& m : MEDIA)
        if (m.type == h[0]) media = &m;
    if (!media) return false;
    uint32_t tracks = 0;
    for (uint32_t t = 0; t < FLAGS; ++t)
        if (h[FLAGS_AT + t]) tracks = t + 1;
    // The tracks past the last one stored are absent too.
    bool all = tracks == 0;
    tracks = std::max(tracks, media->tracks);
    disk->file = f;
    disk->form = "DIM";
    disk->sectorSize = media->sectorSize;
    disk->sectors = media->sectors;
    disk->heads = 2;
    const uint32_t trackSize = media->sectorSize * media->sectors;
    uint64_t at = HEADER_SIZE;
    for (uint32_t t = 0; t < tracks; ++t) {
        Extent e{disk->length, at, trackSize};
        if (all || h[FLAGS_AT + t]) {
            if (at + trackSize > f->size) {
                disk->damage = "the image is cut short";
                break;
            }
            at += trackSize;
        } else {
            e.fill = 0xE5;
        }
        disk->extents.push_back(e);
        disk->length += trackSize;
    }
    return true;
}
