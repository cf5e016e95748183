// Files and directories by DOS path. Text mode keeps the DOS line ends on
// disk (CR LF, Ctrl-Z as the end); nothing is ever written through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/drives.h"
#include "platform/files.h"
#include "platform/platform.h"

struct DosFile {
    FILE* fp;
    bool text;
    bool ended;     // Ctrl-Z seen in text mode
    // Text-mode reads go through a buffer of their own that holds the bytes
    // as they are delivered: CRs taken out, cut at the Ctrl-Z.
    char* textBuf = nullptr;
    size_t textPos = 0, textEnd = 0;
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

// Refills the text buffer once it is used up; false at the end of the text
// (end of file, a read error or the Ctrl-Z).
bool textFill(DosFile* file)
{
    if (file->textPos < file->textEnd) return true;
    file->textPos = file->textEnd = 0;
    while (!file->ended) {
        if (!file->textBuf) file->textBuf = new char[TEXT_BUFFER_SIZE];
        size_t got = fread(file->textBuf, 1, TEXT_BUFFER_SIZE, file->fp);
        if (got == 0) return false;
        if (char* z = static_cast<char*>(memchr(file->textBuf, 0x1A, got))) {
            got = static_cast<size_t>(z - file->textBuf);
            file->ended = true;
        }
        file->textEnd = dropCarriageReturns(file->textBuf, got);
        if (file->textEnd > 0) return true;
    }
    return false;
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

DosFile* dosOpen(const char* path, int mode)
{
    bool writing = mode == DOS_APPEND_TEXT || mode == DOS_WRITE_BINARY;
    HostPath hp;
    if (!resolveDosPath(path, writing, &hp)) return nullptr;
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

char* dosGets(char* buf, int size, DosFile* file)
{
    if (size <= 0) return nullptr;
    if (!file->text) return fgets(buf, size, file->fp);
    size_t n = 0;
    size_t room = static_cast<size_t>(size - 1);
    while (n < room && textFill(file)) {
        const char* from = file->textBuf + file->textPos;
        size_t take = std::min(room - n, file->textEnd - file->textPos);
        const char* nl = static_cast<const char*>(memchr(from, '\n', take));
        if (nl) take = static_cast<size_t>(nl - from) + 1;
        memcpy(buf + n, from, take);
        n += take;
        file->textPos += take;
        if (nl) break;
    }
    if (n == 0) return nullptr;
    buf[n] = 0;
    return buf;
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
    while (n < want && textFill(file)) {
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
    struct stat st;
    if (lstat(hp.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return -1;
    // As on DOS, a drive's current directory (or one above it) stays.
    const std::string& cur = driveEntry(hp.drive)->cur;
    if (cur == hp.rel || cur.compare(0, hp.rel.size() + 1, hp.rel + "/") == 0) return -1;
    return rmdir(hp.host.c_str()) == 0 ? 0 : -1;
}

int dosDeleteFile(const char* path)
{
    HostPath hp;
    if (!resolveDosPath(path, false, &hp) || hp.rel.empty()) return -1;
    struct stat st;
    if (lstat(hp.host.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return -1;
    return unlink(hp.host.c_str()) == 0 ? 0 : -1;
}
