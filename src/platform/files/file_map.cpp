// Stamps, replacement of whole files and true names, for the catalogue's
// index and the work area.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>

#include "platform/files/drives.h"
#include "platform/files/files.h"
#include "platform/platform.h"

// Looks up a file by its DOS path and moves one file over another. Each path is first resolved to
// a host path, which the system calls then work on; no descriptor stays open between calls. A
// stamp pairs the size with the modification time, and a failed path call returns -1.
void stampOf(const struct stat& st, DosStamp* stamp)
{
    stamp->size = static_cast<unsigned long long>(st.st_size);
    stamp->seconds = st.st_mtim.tv_sec;
    stamp->nanoseconds = st.st_mtim.tv_nsec;
}

unsigned long long dosClockNow()
{
    struct timespec now;
    clock_gettime(CLOCK_REALTIME, &now);
    return static_cast<unsigned long long>(now.tv_sec) * 1000000000ull + static_cast<unsigned long long>(now.tv_nsec);
}

int dosFileStamp(const char* path, DosStamp* stamp)
{
    HostPath hp;
    struct stat st;
    // lstat sees a link itself, so a link fails the regular-file test.
    if (!resolveDosPath(path, false, &hp) || lstat(hp.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    stampOf(st, stamp);
    return 0;
}

long dosReadEnds(const char* path, void* head, long headSize, void* tail, long tailSize)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp) || headSize < 0 || tailSize < 0) return -1;
    int fd = open(hp.host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    long got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) {
        ssize_t n = pread(fd, head, static_cast<size_t>(headSize), 0);
        got = n < 0 ? -1 : static_cast<long>(n);
        // With headSize 64 and tailSize 16, a 100-byte file has its tail read at offset 84; a
        // 40-byte one is already whole in head, so its tail is copied from head + 24. A file
        // shorter than tailSize leaves tail untouched, yet its count is still returned.
        if (got >= 0 && st.st_size > headSize && st.st_size >= tailSize) {
            if (pread(fd, tail, static_cast<size_t>(tailSize), st.st_size - tailSize) != tailSize) got = -1;
        } else if (got >= tailSize) {
            memcpy(tail, static_cast<char*>(head) + got - tailSize, static_cast<size_t>(tailSize));
        }
    }
    close(fd);
    return got;
}

int dosReplaceFile(const char* from, const char* to)
{
    HostPath a, b;
    if (!resolveDosPath(from, false, &a) || !resolveDosPath(to, true, &b)) return -1;
    struct stat st;
    if (lstat(a.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    // A missing target is fine; an existing directory or link is refused.
    if (lstat(b.host.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) return -1;
    return rename(a.host.c_str(), b.host.c_str()) == 0 ? 0 : -1;
}

int dosTrueName(const char* path, char* out, size_t size)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp)) return -1;
    std::string dos = dosPathOf(hp.drive, hp.rel);
    // The extra byte is the ending NUL.
    if (dos.empty() || dos.size() + 1 > size) return -1;
    memcpy(out, dos.c_str(), dos.size() + 1);
    return 0;
}
