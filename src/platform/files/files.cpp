// Files and directories by DOS path. Text mode keeps the DOS line ends on
// disk (CR LF, Ctrl-Z as the end); nothing is ever written through a link.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <cerrno>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/files/drives.h"
#include "platform/files/files.h"
#include "platform/files/name_match.h"
#include "platform/platform.h"

struct DosFile {
    FILE* fp;
    bool text;
    bool ended;     // Ctrl-Z seen in text mode
    // Text-mode reads go through a buffer of their own that holds the bytes
    // read, cut at the Ctrl-Z; a line read takes its CRs out, a block read
    // those of what is left.
    char* textBuf = nullptr;
    size_t textPos = 0, textEnd = 0;
    std::string* memory = nullptr;   // the bytes a file in memory reads
};

namespace {

// Opens without following a final link and without blocking on a FIFO or a
// device; only regular files are accepted.
int openRegular(const std::string& host, int flags, int mode = 0666)
{
    int fd = open(host.c_str(), flags | O_NONBLOCK | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return fd;
}

enum { TEXT_BUFFER_SIZE = 64 * 1024 };

// Takes the CRs out of buf[0, len); returns the length left.
size_t dropCarriageReturns(char* buf, size_t len)
{
    char* end = buf + len;
    char* out = static_cast<char*>(memchr(buf, '\r', len));
    if (!out) return len;
    for (char* in = out; in < end;) {
        if (*in == '\r') {
            in++;
            continue;
        }
        char* cr = static_cast<char*>(memchr(in, '\r', static_cast<size_t>(end - in)));
        size_t run = static_cast<size_t>((cr ? cr : end) - in);
        memmove(out, in, run);
        out += run;
        in += run;
    }
    return static_cast<size_t>(out - buf);
}

// Reads more bytes behind what the buffer holds, cut at the Ctrl-Z; the CRs
// are still in them. False when nothing came (end of file, a read error, the
// Ctrl-Z or no room left).
bool textMore(DosFile* file)
{
    if (!file->textBuf) file->textBuf = new char[TEXT_BUFFER_SIZE];
    if (file->textPos == file->textEnd) file->textPos = file->textEnd = 0;
    while (!file->ended && file->textEnd < TEXT_BUFFER_SIZE) {
        char* at = file->textBuf + file->textEnd;
        size_t got = fread(at, 1, TEXT_BUFFER_SIZE - file->textEnd, file->fp);
        if (got == 0) return false;
        if (char* z = static_cast<char*>(memchr(at, 0x1A, got))) {
            got = static_cast<size_t>(z - at);
            file->ended = true;
        }
        file->textEnd += got;
        if (got > 0) return true;
    }
    return false;
}

// The first CR or LF in [p, end), or end.
const char* findLineBreak(const char* p, const char* end)
{
#if defined(__SSE2__)
    const __m128i cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
    for (; end - p >= 16; p += 16) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(block, cr), _mm_cmpeq_epi8(block, lf));
        if (unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit))) return p + std::countr_zero(mask);
    }
#endif
    for (; p < end; p++)
        if (*p == '\r' || *p == '\n') return p;
    return end;
}

// dosGetLine for a line the quick way cannot take: CRs elsewhere than before
// the LF, or the line running past the bytes read. The line is built at the
// front of what is left, its CRs taken out.
const char* textLineSlowly(DosFile* file, size_t limit, size_t* length)
{
    size_t out = 0;   // line bytes kept, at textPos
    size_t in = 0;    // bytes looked at
    for (;;) {
        char* from = file->textBuf + file->textPos;
        size_t have = file->textEnd - file->textPos;
        while (in < have && out < limit) {
            char c = from[in++];
            if (c == '\r') continue;
            from[out++] = c;
            if (c == '\n') break;
        }
        if (out == limit || (out > 0 && from[out - 1] == '\n')) {
            file->textPos += in;
            *length = out;
            return from;
        }
        // The line goes on past the buffer: it moves to the front, the rest comes behind.
        memmove(file->textBuf, from, out);
        file->textPos = 0;
        file->textEnd = out;
        in = out;
        if (!textMore(file)) {
            file->textPos = file->textEnd;
            *length = out;
            return out ? file->textBuf : nullptr;
        }
    }
}

bool textWrite(const char* text, size_t len, DosFile* file)
{
    for (size_t i = 0; i < len; i++) {
        if (text[i] == '\n' && putc_unlocked('\r', file->fp) == EOF) return false;
        if (putc_unlocked(text[i], file->fp) == EOF) return false;
    }
    return true;
}

}  // namespace

int openForWriting(const std::string& host, bool truncate, bool append, int mode)
{
    int fd = openRegular(host, O_WRONLY | O_CREAT | O_NOFOLLOW | (append ? O_APPEND : 0), mode);
    if (fd < 0 || !truncate) return fd;
    // An empty file is left alone: on ext4 truncating even an empty file
    // makes its close write the data out at once and its deletion discard
    // the blocks, which costs more than listing a small archive.
    struct stat st;
    if (fstat(fd, &st) != 0 || (st.st_size != 0 && ftruncate(fd, 0) != 0)) {
        close(fd);
        return -1;
    }
    return fd;
}

DosFile* dosOpen(const char* path, int mode, const DosFound* found)
{
    bool writing = mode == DOS_APPEND_TEXT || mode == DOS_WRITE_BINARY;
    HostPath hp;
    {
        FoundScope scope(found);
        if (!resolveDosPath(path, writing, &hp)) return nullptr;
    }
    int fd;
    if (writing) {
        fd = openForWriting(hp.host, mode == DOS_WRITE_BINARY, mode == DOS_APPEND_TEXT);
    } else {
        fd = openRegular(hp.host, O_RDONLY);
    }
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, writing ? (mode == DOS_APPEND_TEXT ? "a" : "w") : "r");
    if (!fp) {
        close(fd);
        return nullptr;
    }
    return new DosFile{fp, mode == DOS_READ_TEXT || mode == DOS_APPEND_TEXT, false};
}

DosFile* openTextInMemory(std::string text)
{
    if (text.empty()) return nullptr;
    std::string* memory = new std::string(std::move(text));
    FILE* fp = fmemopen(memory->data(), memory->size(), "r");
    if (!fp) {
        delete memory;
        return nullptr;
    }
    DosFile* file = new DosFile{fp, true, false};
    file->memory = memory;
    return file;
}

DosFile* openHostForReading(const std::string& host, bool text)
{
    int fd = openRegular(host, O_RDONLY);
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, "r");
    if (!fp) {
        close(fd);
        return nullptr;
    }
    return new DosFile{fp, text, false};
}

namespace {

// Files "NAME.PID.XXXXXX" that dosCreateBeside made for runs that no longer
// live (killed while writing) are removed; those of living runs are theirs.
void removeLeftCopies(const std::string& host)
{
    size_t slash = host.rfind('/');
    std::string dir = slash == 0 ? "/" : host.substr(0, slash);
    std::string prefix = host.substr(slash + 1) + ".";
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (strncmp(n, prefix.c_str(), prefix.size()) != 0) continue;
        char* end;
        long pid = strtol(n + prefix.size(), &end, 10);
        if (end == n + prefix.size() || *end != '.' || strlen(end + 1) != 6 || pid <= 0) continue;
        if (kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        unlinkat(dirfd(d), n, 0);
    }
    closedir(d);
}

}  // namespace

DosFile* dosCreateBeside(const char* path, char* created, size_t size)
{
    HostPath hp;
    if (!resolveDosPath(path, true, &hp) || hp.rel.empty()) return nullptr;
    removeLeftCopies(hp.host);
    // A name of this run's own, so that runs at the same time never write
    // into one file; created new, never through a link.
    std::string host = hp.host + "." + std::to_string(getpid()) + ".XXXXXX";
    int fd = mkostemp(host.data(), O_CLOEXEC);
    if (fd < 0) return nullptr;
    size_t slash = hp.rel.rfind('/');
    std::string rel = (slash == std::string::npos ? "" : hp.rel.substr(0, slash + 1)) + host.substr(host.rfind('/') + 1);
    std::string dos = dosPathOf(hp.drive, rel);
    FILE* fp = fdopen(fd, "w");
    if (!fp || dos.empty() || dos.size() + 1 > size) {
        if (fp)
            fclose(fp);
        else
            close(fd);
        unlink(host.c_str());
        return nullptr;
    }
    memcpy(created, dos.c_str(), dos.size() + 1);
    return new DosFile{fp, false, false};
}

char* dosGets(char* buf, int size, DosFile* file)
{
    if (size <= 0) return nullptr;
    if (!file->text) return fgets(buf, size, file->fp);
    size_t n = 0;
    size_t room = static_cast<size_t>(size - 1);
    while (n < room) {
        size_t take;
        const char* line = dosGetLine(file, room - n, &take);
        if (!line) break;
        memcpy(buf + n, line, take);
        n += take;
        if (line[take - 1] == '\n') break;
    }
    if (n == 0) return nullptr;
    buf[n] = 0;
    return buf;
}

const char* dosGetLine(DosFile* file, size_t limit, size_t* length)
{
    if (limit == 0) return nullptr;
    limit = std::min<size_t>(limit, TEXT_BUFFER_SIZE);
    if (!file->text) {
        // Binary reads have no buffer of their own: one for whole lines.
        if (!file->textBuf) file->textBuf = new char[TEXT_BUFFER_SIZE + 1];
        if (!fgets(file->textBuf, static_cast<int>(limit + 1), file->fp)) return nullptr;
        *length = strlen(file->textBuf);
        return file->textBuf;
    }
    if (file->textPos == file->textEnd && !textMore(file)) return nullptr;
    // The quick way: a line with no CR, or with one just before its LF, whose
    // end has been read. The CR becomes the line's LF where it stands.
    char* from = file->textBuf + file->textPos;
    size_t have = file->textEnd - file->textPos;
    size_t look = std::min(have, limit);
    size_t at = static_cast<size_t>(findLineBreak(from, from + look) - from);
    if (at == look && have >= limit) {   // a long line: its first `limit` bytes
        file->textPos += limit;
        *length = limit;
        return from;
    }
    if (at < look && from[at] == '\n') {
        file->textPos += at + 1;
        *length = at + 1;
        return from;
    }
    if (at < look && at + 1 < have && from[at + 1] == '\n') {
        from[at] = '\n';
        file->textPos += at + 2;
        *length = at + 1;
        return from;
    }
    return textLineSlowly(file, limit, length);
}

int dosPuts(const char* text, DosFile* file)
{
    if (file->text) return textWrite(text, strlen(text), file) ? 0 : -1;
    return fputs(text, file->fp) == EOF ? -1 : 0;
}

long dosRead(void* buf, long size, DosFile* file)
{
    if (size <= 0) return 0;
    if (!file->text) {
        size_t n = fread(buf, 1, static_cast<size_t>(size), file->fp);
        return (n == 0 && ferror(file->fp)) ? -1 : static_cast<long>(n);
    }
    char* out = static_cast<char*>(buf);
    size_t n = 0;
    size_t want = static_cast<size_t>(size);
    while (n < want) {
        if (file->textPos == file->textEnd && !textMore(file)) break;
        char* from = file->textBuf + file->textPos;
        file->textEnd = file->textPos + dropCarriageReturns(from, file->textEnd - file->textPos);
        size_t take = std::min(want - n, file->textEnd - file->textPos);
        memcpy(out + n, file->textBuf + file->textPos, take);
        n += take;
        file->textPos += take;
    }
    return (n == 0 && ferror(file->fp)) ? -1 : static_cast<long>(n);
}

long dosWrite(const void* buf, long size, DosFile* file)
{
    if (size <= 0) return 0;
    if (file->text) return textWrite(static_cast<const char*>(buf), size, file) ? size : -1;
    size_t n = fwrite(buf, 1, static_cast<size_t>(size), file->fp);
    return n == static_cast<size_t>(size) ? size : -1;
}

int dosClose(DosFile* file)
{
    if (!file) return -1;
    bool failed = ferror(file->fp) != 0;
    if (fclose(file->fp) != 0) failed = true;
    delete[] file->textBuf;
    delete file->memory;
    delete file;
    return failed ? -1 : 0;
}

int dosMkDir(const char* path)
{
    HostPath hp;
    if (!resolveDosPath(path, true, &hp) || hp.rel.empty()) return -1;
    return mkdir(hp.host.c_str(), 0777) == 0 ? 0 : -1;
}

int dosRmDir(const char* path)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp) || hp.rel.empty()) return -1;
    // rmdir itself refuses a file or a link (ENOTDIR): no stat first.
    // As on DOS, a drive's current directory (or one above it) stays.
    const std::string& cur = driveEntry(hp.drive)->cur;
    if (cur == hp.rel || cur.compare(0, hp.rel.size() + 1, hp.rel + "/") == 0) return -1;
    if (rmdir(hp.host.c_str()) != 0) return -1;
    drivesDirectoryRemoved(hp.drive, hp.rel);
    return 0;
}

int dosDeleteFile(const char* path)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp) || hp.rel.empty()) return -1;
    // unlink never removes a directory on Linux (EISDIR, root included),
    // and removes a link itself: no stat first.
    return unlink(hp.host.c_str()) == 0 ? 0 : -1;
}

int dosDirHoldsOnly(const char* path, const char* except)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp)) return 0;
    int fd = open(hp.host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return 0;
    // The entries read straight: a directory stream would cost two fcntl more.
    alignas(8) char buf[4096];
    int only = 1;
    for (;;) {
        long n = syscall(SYS_getdents64, fd, buf, sizeof buf);
        if (n <= 0) {
            if (n < 0) only = 0;
            break;
        }
        for (long at = 0; at < n && only;) {
            const dirent64* e = reinterpret_cast<const dirent64*>(buf + at);
            const char* name = e->d_name;
            if (strcmp(name, ".") != 0 && strcmp(name, "..") != 0 && strcmp(name, except) != 0) only = 0;
            at += e->d_reclen;
        }
        if (!only) break;
    }
    close(fd);
    return only;
}

int dosFileStampOf(DosFile* file, DosStamp* stamp)
{
    struct stat st;
    if (fstat(fileno(file->fp), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
    stampOf(st, stamp);
    return 0;
}

DosFile* dosOpenForGrowing(const char* path)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp)) return nullptr;
    int fd = openRegular(hp.host, O_RDWR | O_NOFOLLOW);
    if (fd < 0) return nullptr;
    FILE* fp = fdopen(fd, "r+");
    if (!fp) {
        close(fd);
        return nullptr;
    }
    flock(fd, LOCK_EX);   // released by the close
    return new DosFile{fp, false, false};
}

int dosFlush(DosFile* file) { return fflush(file->fp) == 0 ? 0 : -1; }

int dosTruncateFile(DosFile* file, unsigned long long size)
{
    if (fflush(file->fp) != 0 || ftruncate(fileno(file->fp), static_cast<off_t>(size)) != 0) return -1;
    return fseeko(file->fp, 0, SEEK_END) == 0 ? 0 : -1;
}

long dosReadAt(DosFile* file, unsigned long long offset, void* buf, long size)
{
    if (size <= 0) return 0;
    ssize_t got = pread(fileno(file->fp), buf, static_cast<size_t>(size), static_cast<off_t>(offset));
    return got < 0 ? -1 : static_cast<long>(got);
}

// For reading a file's bytes in large blocks (the content search): no
// buffering of our own, no more calls than the reads need.
int dosOpenRaw(const char* path)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp)) return -1;
    // O_NONBLOCK keeps a FIFO from blocking the open; it means nothing for
    // the regular file that is all this accepts.
    int fd = open(hp.host.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return -1;
    }
    return fd;
}

long dosReadRaw(int handle, void* buf, long size)
{
    for (;;) {
        ssize_t got = read(handle, buf, static_cast<size_t>(size));
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -1;
    }
}

void dosCloseRaw(int handle)
{
    if (handle >= 0) close(handle);
}
