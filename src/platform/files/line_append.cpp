// Line files: the catalogue grows by whole lines only. Lines gather in a
// buffer and leave it in single appended writes, each beginning with the
// file's head line (the directory line its entries belong to), so a signal,
// a crash or a second writer never tears a line or files it under another
// run's directory. A half line that a crash left at the end is ended first.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>

#include "platform/files/drives.h"
#include "platform/files/line_files.h"
#include "platform/platform.h"

struct DosLineFile {
    int fd = -1;
    char buf[64 * 1024];
    std::atomic<size_t> len{0};        // whole lines, ready to go out
    std::atomic<bool> onlyHead{false}; // the buffer holds nothing but the carried head
    std::string head;                  // "X:\...\r\n"
    bool failed = false;
};

namespace {

DosLineFile* openFile;   // the one a signal writes out

bool writeWhole(int fd, const char* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Whole lines appended: a write cut short (a full disk, a file-size limit)
// is cut back to the last line it ended, so the file never holds a torn line.
// Async-signal-safe.
bool appendLines(int fd, const char* p, size_t n)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    size_t done = 0;
    while (done < n) {
        ssize_t w = write(fd, p + done, n - done);
        if (w <= 0) break;
        done += static_cast<size_t>(w);
    }
    if (done == n) return true;
    size_t keep = done;
    while (keep > 0 && p[keep - 1] != '\n') keep--;
    if (keep < done) (void)!ftruncate(fd, st.st_size + static_cast<off_t>(keep));
    return false;
}

// A crash may have left a line without its end: it is ended, so the next
// directory line starts a line of its own. A DOS end-of-file byte (Ctrl-Z) at
// the end goes first, as a DOS append in text mode dropped it: readers stop
// there, and lines written after it would never be read.
bool endHalfLine(int fd)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    off_t size = st.st_size;
    char last = '\n';
    while (size > 0) {
        if (pread(fd, &last, 1, size - 1) != 1) return false;
        if (last != '\x1A') break;
        size--;
        last = '\n';
    }
    if (size < st.st_size && ftruncate(fd, size) != 0) return false;
    if (size == 0 || last == '\n') return true;
    return last == '\r' ? writeWhole(fd, "\n", 1) : writeWhole(fd, "\r\n", 2);
}

// Sends the buffer out in one write (signals held off meanwhile, so one
// arriving never writes it twice) and starts the next with the head line.
bool flushLines(DosLineFile* file)
{
    if (file->failed) return false;
    size_t len = file->len.load();
    if (len == 0 || file->onlyHead.load()) return true;
    sigset_t all, old;
    sigfillset(&all);
    sigprocmask(SIG_BLOCK, &all, &old);
    flock(file->fd, LOCK_EX);   // another writer's short write never splits ours
    bool ok = appendLines(file->fd, file->buf, len);
    flock(file->fd, LOCK_UN);
    if (ok) {
        memcpy(file->buf, file->head.data(), file->head.size());
        file->len.store(file->head.size());
        file->onlyHead.store(!file->head.empty());
    } else {
        file->failed = true;
        file->len.store(0);
    }
    sigprocmask(SIG_SETMASK, &old, nullptr);
    return ok;
}

}  // namespace

DosLineFile* dosOpenLines(const char* path)
{
    HostPath hp;
    if (!resolveDosPath(path, true, &hp)) return nullptr;
    // Read as well as appended: the last byte tells a half line.
    int fd = open(hp.host.c_str(), O_RDWR | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
    if (fd < 0) return nullptr;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return nullptr;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    flock(fd, LOCK_EX);
    bool ok = endHalfLine(fd);
    flock(fd, LOCK_UN);
    if (!ok) {
        close(fd);
        return nullptr;
    }
    DosLineFile* file = new DosLineFile;
    file->fd = fd;
    openFile = file;
    return file;
}

int dosAppendLine(DosLineFile* file, const char* line, int isHead)
{
    if (!file || file->failed) return -1;
    size_t n = strlen(line);
    if (isHead) {
        if (file->onlyHead.load()) {   // the carried head gives way to the new one
            file->len.store(0);
            file->onlyHead.store(false);
        }
        file->head.assign(line, n);
        file->head += "\r\n";
    }
    if (file->len.load() + n + 2 > sizeof file->buf) {
        if (!flushLines(file)) return -1;
        if (isHead) {
            file->len.store(0);
            file->onlyHead.store(false);
        }
    }
    size_t at = file->len.load();
    if (at + n + 2 > sizeof file->buf) {   // longer than any line the program writes
        file->failed = true;
        return -1;
    }
    memcpy(file->buf + at, line, n);
    memcpy(file->buf + at + n, "\r\n", 2);
    file->onlyHead.store(false);
    file->len.store(at + n + 2);   // the line counts once it is whole
    return 0;
}

int dosCloseLines(DosLineFile* file)
{
    if (!file) return -1;
    bool ok = flushLines(file);
    if (close(file->fd) != 0) ok = false;
    if (openFile == file) openFile = nullptr;
    ok = ok && !file->failed;
    delete file;
    return ok ? 0 : -1;
}

void dosDiscardLines(DosLineFile* file)
{
    if (!file) return;
    close(file->fd);
    if (openFile == file) openFile = nullptr;
    delete file;
}

void lineFilesOnSignal()
{
    DosLineFile* file = openFile;
    if (!file || file->failed || file->onlyHead.load()) return;
    size_t len = file->len.load();
    if (len > 0) appendLines(file->fd, file->buf, len);
    file->len.store(0);
    file->failed = true;   // nothing more goes out after this
}

namespace {

void onFault(int sig)
{
    lineFilesOnSignal();
    signal(sig, SIG_DFL);
    raise(sig);   // delivered when this handler returns
}

}  // namespace

void lineFilesCatchSignals()
{
    // A file-size limit is a failed write, not the end of the program.
    signal(SIGXFSZ, SIG_IGN);
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sa.sa_handler = onFault;
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_DFL) sigaction(sig, &sa, nullptr);   // an ignored one stays ignored
    }
}
