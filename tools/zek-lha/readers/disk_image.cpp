// zek-lha: the sectors of a disk as extents of it, and raw
// images (the sectors and nothing else).
#include "disk_image.h"

#include <algorithm>

bool singleExtent(ContainerFile* f, DiskImage* disk, uint64_t at, uint64_t length)
{
    if (at > f->size) return false;
    length = std::min(length, f->size - at);
    disk->file = f;
    disk->extents.assign(1, Extent{0, at, 0});
    disk->length = length;
    return true;
}

bool plausibleSectorSize(uint32_t n)
{
    return n == 256 || n == 512 || n == 1024 || n == 2048 || n == 4096;
}

bool volumeRead(const Volume* v, void* buf, size_t len, uint64_t at)
{
    if (at > v->length || len > v->length - at) return false;
    const DiskImage* d = v->disk;
    uint64_t pos = v->start + at;
    if (pos > d->length || len > d->length - pos) return false;
    char* out = static_cast<char*>(buf);
    // The extent holding pos: the last one that starts at or before it.
    auto it = std::upper_bound(d->extents.begin(), d->extents.end(), pos,
                               [](uint64_t p, const Extent& e) { return p < e.logical; });
    if (it == d->extents.begin()) return false;
    --it;
    while (len > 0) {
        if (it == d->extents.end()) return false;
        uint64_t end = it + 1 == d->extents.end() ? d->length : (it + 1)->logical;
        uint64_t inside = pos - it->logical;
        size_t n = static_cast<size_t>(std::min<uint64_t>(len, end - pos));
        if (!containerFileRead(d->file, out, n, it->file + inside)) return false;
        out += n;
        pos += n;
        len -= n;
        ++it;
    }
    return true;
}

void rawImage(ContainerFile* f, DiskImage* disk)
{
    disk->form = "raw";
    singleExtent(f, disk, 0, f->size);
}
