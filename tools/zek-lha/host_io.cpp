/*
 * Opens regular files, by path or by name next to another file, and moves bytes through
 * descriptors despite short transfers. Both ways of opening end in openRegularAt, whose descriptor
 * the caller owns and gives back with hostClose. Failures travel in errno, so cleanup on those
 * paths saves or sets it again.
 */
#include "host_io.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/sjis.h"

namespace {

int openRegularAt(int dir, const char* name, uint64_t* size)
{
    int fd = openat(dir, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat st;
    bool statted = fstat(fd, &st) == 0;
    if (!statted || !S_ISREG(st.st_mode)) {
        // Taken before close, which may change errno; a successful fstat leaves no error of its
        // own, hence EINVAL.
        int error = statted ? EINVAL : errno;
        close(fd);
        errno = error;
        return -1;
    }
    *size = static_cast<uint64_t>(st.st_size);
    return fd;
}

} // namespace

int hostOpenRegular(const char* path, uint64_t* size) { return openRegularAt(AT_FDCWD, path, size); }

int hostOpenBeside(const char* beside, const char* name, uint64_t* size)
{
    if (strchr(name, '/') || !*name) {
        errno = EINVAL;
        return -1;
    }
    const char* slash = strrchr(beside, '/');
    // "a/b.lzh" gives "a", "/b.lzh" keeps its slash and gives "/", "b.lzh" gives ".".
    std::string dirPath = slash ? std::string(beside, slash == beside ? 1 : static_cast<size_t>(slash - beside)) : ".";
    int dir = open(dirPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return -1;
    int fd = openRegularAt(dir, name, size);
    if (fd < 0 && errno == ENOENT) {
        // The name as another system spelled it: DOS and Windows ignore case.
        int listing = dup(dir);
        // closedir also closes the descriptor under it, so a duplicate is listed and dir stays
        // open for the second try.
        DIR* d = listing >= 0 ? fdopendir(listing) : nullptr;
        if (!d && listing >= 0) close(listing);
        std::string best;
        size_t length = strlen(name);
        while (d) {
            struct dirent* e = readdir(d);
            if (!e) break;
            // readdir's order is arbitrary; the smallest bytes win, so "A.LZH" is taken before
            // "a.lzh" when "a.LZH" is asked for.
            if (sameIgnoringCaseSjis(e->d_name, strlen(e->d_name), name, length) && (best.empty() || e->d_name < best))
                best = e->d_name;
        }
        if (d) closedir(d);
        errno = ENOENT;
        if (!best.empty()) fd = openRegularAt(dir, best.c_str(), size);
    }
    int error = errno;
    close(dir);
    errno = error;
    return fd;
}

ssize_t hostReadAt(int fd, void* buf, size_t len, uint64_t at)
{
    size_t got = 0;
    while (got < len) {
        ssize_t n = pread(fd, static_cast<char*>(buf) + got, len - got, static_cast<off_t>(at + got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

bool hostWriteAll(int fd, const void* buf, size_t len)
{
    const char* p = static_cast<const char*>(buf);
    while (len > 0) {
        ssize_t n = write(fd, p, len);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // A write of zero bytes sets no errno, and retrying it could loop forever.
            if (n == 0) errno = EIO;
            return false;
        }
        p += n;
        len -= static_cast<size_t>(n);
    }
    return true;
}

void hostClose(int fd)
{
    if (fd >= 0) close(fd);
}
