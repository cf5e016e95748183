// Files and directories by DOS path. Text mode keeps the DOS line ends on
// disk (CR LF, Ctrl-Z as the end); nothing is ever written through a link.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cstdint>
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
    char* rawBuf = nullptr;   // the bytes as read, before the CRs are taken out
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

// Copies in[0, len) to `out` without its CRs; returns the bytes written. Sixteen
// bytes at a time where they hold at most two CRs (three overlapping stores
// close the gaps); `out` needs room for len bytes, and is written no further.
size_t copyWithoutCarriageReturns(char* out, const char* in, size_t len)
{
    char* start = out;
    const char* end = in + len;
#if defined(__SSE2__)
    // 48 bytes left: the shifted loads reach 34 bytes on, the stores 32.
    const __m128i cr = _mm_set1_epi8('\r');
    while (end - in >= 48) {
        __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in));
        unsigned crs = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, cr)));
        unsigned second = crs & (crs - 1);
        if (second & (second - 1)) {   // three or more
            for (int k = 0; k < 16; k++) {
                *out = in[k];
                out += in[k] != '\r';
            }
            in += 16;
            continue;
        }
        // With fewer than two CRs the missing ones count as standing at 16
        // and 17: their stores fall behind the bytes kept.
        int at1 = std::countr_zero(crs | 0x10000u), at2 = std::countr_zero(second | 0x20000u);
        __m128i after1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at1 + 1));
        __m128i after2 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at2 + 1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out), block);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at1), after1);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + at2 - 1), after2);
        out += 16 - (crs != 0) - (second != 0);
        in += 16;
    }
#endif
    for (; in < end; in++) {
        *out = *in;
        out += *in != '\r';
    }
    return static_cast<size_t>(out - start);
}

// Reads more text behind what the buffer holds: the bytes as delivered, CRs
// taken out, cut at the Ctrl-Z. False when nothing came (end of file, a read
// error, the Ctrl-Z or no room left).
bool textMore(DosFile* file)
{
    if (!file->textBuf) file->textBuf = new char[TEXT_BUFFER_SIZE];
    if (!file->rawBuf) file->rawBuf = new char[TEXT_BUFFER_SIZE];
    while (!file->ended && file->textEnd < TEXT_BUFFER_SIZE) {
        size_t got = fread(file->rawBuf, 1, TEXT_BUFFER_SIZE - file->textEnd, file->fp);
        if (got == 0) return false;
        if (char* z = static_cast<char*>(memchr(file->rawBuf, 0x1A, got))) {
            got = static_cast<size_t>(z - file->rawBuf);
            file->ended = true;
        }
        got = copyWithoutCarriageReturns(file->textBuf + file->textEnd, file->rawBuf, got);
        file->textEnd += got;
        if (got > 0) return true;
    }
    return false;
}

// Refills the text buffer once it is used up; false at the end of the text.
bool textFill(DosFile* file)
{
    if (file->textPos < file->textEnd) return true;
    file->textPos = file->textEnd = 0;
    return textMore(file);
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

const char* dosGetLine(DosFile* file, size_t limit, size_t* length)
{
    if (limit == 0) return nullptr;
    if (!file->text) {
        // Binary reads have no buffer of their own: one for whole lines.
        if (!file->textBuf) file->textBuf = new char[TEXT_BUFFER_SIZE + 1];
        limit = std::min<size_t>(limit, TEXT_BUFFER_SIZE);
        if (!fgets(file->textBuf, static_cast<int>(limit + 1), file->fp)) return nullptr;
        *length = strlen(file->textBuf);
        return file->textBuf;
    }
    limit = std::min<size_t>(limit, TEXT_BUFFER_SIZE);
    if (!file->textBuf) file->textBuf = new char[TEXT_BUFFER_SIZE];
    size_t looked = 0;   // bytes from textPos on already known to hold no '\n'
    for (;;) {
        const char* from = file->textBuf + file->textPos;
        size_t have = file->textEnd - file->textPos;
        size_t look = std::min(have, limit);
        const char* nl = static_cast<const char*>(memchr(from + looked, '\n', look - looked));
        if (nl || have >= limit) {
            size_t take = nl ? static_cast<size_t>(nl - from) + 1 : look;
            file->textPos += take;
            *length = take;
            return from;
        }
        looked = look;
        // The line goes on past the buffer: what is left moves to the front.
        if (file->textPos > 0) {
            memmove(file->textBuf, from, have);
            file->textPos = 0;
            file->textEnd = have;
        }
        if (!textMore(file)) {
            if (have == 0) return nullptr;
            file->textPos = file->textEnd;
            *length = have;
            return file->textBuf;
        }
    }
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
    delete[] file->rawBuf;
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
