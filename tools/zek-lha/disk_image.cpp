// zek-lha: the image file, the sectors of a disk as extents of it, and raw
// images (the sectors and nothing else).
#include "disk_image.h"

#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

namespace {

// Small files are read whole with one call; images sector by sector, since
// a listing needs only the boot sector, the FAT and the directories.
constexpr uint64_t WHOLE_READ_MAX = 64u << 10;
// Files above this, 8 MiB, are never held in memory: imageFileLoad refuses them and reads go on
// through pread.
constexpr uint64_t LOAD_MAX = 8u << 20;

// A read that ends early lowers `size` to the bytes obtained, so `size` and `whole` agree;
// imageFileRead's memcpy relies on that.
bool readWhole(ImageFile* f)
{
    std::string data(f->size, '\0');
    size_t got = 0;
    while (got < data.size()) {
        ssize_t n = pread(f->fd, data.data() + got, data.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    data.resize(got);
    f->whole = std::move(data);
    f->size = got;
    return true;
}

} // namespace

// A length past the end is cut: in a 1000-byte file, at 600 with length 900 gives a 400-byte disk.
// The disk keeps the pointer, so `f` must outlive it.
bool singleExtent(ImageFile* f, DiskImage* disk, uint64_t at, uint64_t length)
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

bool imageFileOpen(ImageFile* f, const char* path)
{
    // O_NONBLOCK keeps a FIFO from blocking the open before fstat can turn it away.
    f->fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (f->fd < 0) return false;
    struct stat st;
    if (fstat(f->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        imageFileClose(f);
        // Set after the close, which may change errno itself.
        errno = EINVAL;
        return false;
    }
    f->size = static_cast<uint64_t>(st.st_size);
    if (f->size <= WHOLE_READ_MAX) readWhole(f);
    return true;
}

bool imageFileLoad(ImageFile* f)
{
    if (!f->whole.empty() || f->size == 0) return true;
    if (f->size > LOAD_MAX) return false;
    return readWhole(f);
}

void imageFileClose(ImageFile* f)
{
    if (f->fd >= 0) close(f->fd);
    f->fd = -1;
}

bool imageFileRead(const ImageFile* f, void* buf, size_t len, uint64_t at)
{
    // Subtracting after the first test avoids at + len, which could wrap round.
    if (at > f->size || len > f->size - at) return false;
    if (!f->whole.empty() || f->size == 0) {
        memcpy(buf, f->whole.data() + at, len);
        return true;
    }
    size_t got = 0;
    while (got < len) {
        ssize_t n = pread(f->fd, static_cast<char*>(buf) + got, len - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        // End of file here means the file shrank since its size was taken.
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

bool volumeRead(const Volume* v, void* buf, size_t len, uint64_t at)
{
    if (at > v->length || len > v->length - at) return false;
    const DiskImage* d = v->disk;
    uint64_t pos = v->start + at;
    // The volume's own range may reach past the disk, so the disk position is checked as well.
    if (pos > d->length || len > d->length - pos) return false;
    char* out = static_cast<char*>(buf);
    // The extent holding pos: the last one that starts at or before it.
    auto it = std::upper_bound(d->extents.begin(), d->extents.end(), pos,
                               [](uint64_t p, const Extent& e) { return p < e.logical; });
    if (it == d->extents.begin()) return false;
    --it;
    while (len > 0) {
        if (it == d->extents.end()) return false;
        // An extent ends where the next begins; its `length` is not consulted. With extents at 0
        // and 1024, 100 bytes from 1000 are read as 24, then 76.
        uint64_t end = it + 1 == d->extents.end() ? d->length : (it + 1)->logical;
        uint64_t inside = pos - it->logical;
        size_t n = static_cast<size_t>(std::min<uint64_t>(len, end - pos));
        if (!imageFileRead(d->file, out, n, it->file + inside)) return false;
        out += n;
        pos += n;
        len -= n;
        ++it;
    }
    return true;
}

void rawImage(ImageFile* f, DiskImage* disk)
{
    disk->form = "raw";
    // Cannot fail, as offset 0 is never past the end.
    singleExtent(f, disk, 0, f->size);
}
