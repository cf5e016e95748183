// A file handed out of the program: its bytes on standard output, or a copy
// in a host directory that never replaces an entry there and never appears
// half-written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>

#include "platform/files/drives.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

bool writeWhole(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// DOS_COPY_OK, or which side failed.
int copyBytes(int in, int out)
{
    char buf[64 * 1024];
    for (;;) {
        ssize_t n = read(in, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return DOS_COPY_NO_SOURCE;
        if (n == 0) return DOS_COPY_OK;
        if (!writeWhole(out, buf, static_cast<size_t>(n))) return DOS_COPY_WRITE_FAILED;
    }
}

int targetFd = -1;   // the directory copies go into, opened when it was named

int copyInto(int in, int dirFd, const std::string& name)
{
    struct stat st;
    if (fstatat(dirFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) return DOS_COPY_EXISTS;
    std::string temp;
    int out = -1;
    for (int attempt = 0; attempt < 100 && out < 0; attempt++) {
        temp = ".zek-copy." + std::to_string(getpid()) + "." + std::to_string(attempt);
        out = openat(dirFd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (out < 0 && errno != EEXIST) break;
    }
    if (out < 0) return DOS_COPY_WRITE_FAILED;
    int status = copyBytes(in, out);
    if (close(out) != 0 && status == DOS_COPY_OK) status = DOS_COPY_WRITE_FAILED;
    if (status == DOS_COPY_OK && renameat2(dirFd, temp.c_str(), dirFd, name.c_str(), RENAME_NOREPLACE) != 0) {
        if (errno == EEXIST) {
            status = DOS_COPY_EXISTS;
        } else if ((errno == EINVAL || errno == ENOSYS) && linkat(dirFd, temp.c_str(), dirFd, name.c_str(), 0) == 0) {
            // No exchange-free rename on this file system: a link never replaces either.
        } else {
            status = errno == EEXIST ? DOS_COPY_EXISTS : DOS_COPY_WRITE_FAILED;
        }
    }
    unlinkat(dirFd, temp.c_str(), 0);   // gone once renamed; else whatever was written
    return status;
}

}  // namespace

int dosCopyTarget(const char* hostDir)
{
    if (targetFd >= 0) close(targetFd);
    targetFd = -1;
    if (!hostDir) return 0;
    // The converted form first, then the bytes as typed (a raw Shift-JIS name).
    for (const std::string& form : {cp932ToHost(hostDir), std::string(hostDir)}) {
        if (form.empty()) continue;
        targetFd = open(fromStartDirectory(form).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (targetFd >= 0) return 0;
    }
    return -1;
}

int dosCopyOut(const char* path, int intoTarget)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp)) return DOS_COPY_NO_SOURCE;
    int in = open(hp.host.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    struct stat st;
    if (in < 0) return DOS_COPY_NO_SOURCE;
    if (fstat(in, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(in);
        return DOS_COPY_NO_SOURCE;
    }
    fcntl(in, F_SETFL, fcntl(in, F_GETFL) & ~O_NONBLOCK);
    int status;
    if (!intoTarget) {
        status = copyBytes(in, STDOUT_FILENO);
        if (status == DOS_COPY_WRITE_FAILED && errno == EPIPE) {
            pipeConsoleOutputGone();   // as other tools end when their reader goes
            status = DOS_COPY_OUTPUT_GONE;
        }
    } else if (targetFd < 0) {
        status = DOS_COPY_NO_TARGET;
    } else {
        status = copyInto(in, targetFd, hp.host.substr(hp.host.rfind('/') + 1));
    }
    close(in);
    return status;
}
