// zek-lha: the sectors of a disk as extents of it, and raw
// images (the sectors and nothing else).
#include "disk_image.h"

#include <string.h>

#include <algorithm>

bool singleExtent(ContainerFile* f, DiskImage* disk, uint64_t at, uint64_t length)
{
    if (at > f->size) return false;
    // Cuts the length to what the file holds, so a header that promises too much gives a shorter
    // disk; `at` equal to the file's size gives an empty one and still true.
    length = std::min(length, f->size - at);
    disk->file = f;
    // The extent's length can stay 0 because volumeRead takes an extent's end from the next one's
    // start or the disk's length.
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
    // Compared by subtraction, since at + len could wrap around.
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
        // Relies on extents without gaps: with extents at 0 and 1024, 100 bytes at 1000 take 24
        // from the first and 76 from the second.
        uint64_t end = it + 1 == d->extents.end() ? d->length : (it + 1)->logical;
        uint64_t inside = pos - it->logical;
        size_t n = static_cast<size_t>(std::min<uint64_t>(len, end - pos));
        if (it->fill >= 0)
            memset(out, it->fill, n);
        else if (!containerFileRead(d->file, out, n, it->file + inside))
            return false;
        out += n;
        pos += n;
        len -= n;
        ++it;
    }
    return true;
}

void appendTrack(std::vector<TrackSector>* sectors, DiskImage* disk)
{
    // Stable, so sectors with the same number keep their table order.
    std::stable_sort(sectors->begin(), sectors->end(),
                     [](const TrackSector& a, const TrackSector& b) { return a.number < b.number; });
    for (const TrackSector& s : *sectors) {
        Extent e{disk->length, s.file, s.length};
        e.fill = s.fill;
        disk->extents.push_back(e);
        disk->length += s.length;
    }
    sectors->clear();
}

bool takeRange(std::map<uint64_t, uint64_t>* taken, uint64_t start, uint64_t end)
{
    // Taken ranges never overlap, so checking the two neighbours is enough: with [100, 200) taken,
    // [150, 250) is refused and [200, 300) accepted.
    auto next = taken->lower_bound(start);
    if (next != taken->end() && next->first < end) return false;
    if (next != taken->begin() && std::prev(next)->second > start) return false;
    (*taken)[start] = end;
    return true;
}

void rawImage(ContainerFile* f, DiskImage* disk)
{
    disk->form = "raw";
    // Cannot fail from offset 0, so the result is ignored.
    singleExtent(f, disk, 0, f->size);
}
