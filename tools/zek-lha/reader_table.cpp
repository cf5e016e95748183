// The table of readers: the head of a file is read once, each reader bids on
// it, and the surest bidder that takes the file reads it. A file no reader
// takes is reported by what its extension names, or else handed to the
// fallback reader (LZH, which finds an archive further on in a file, as in a
// self-extracting one).
#include "reader.h"

#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <algorithm>
#include <new>

#include "core/dos_stamps.h"
#include "core/sjis.h"
#include "host_io.h"

namespace {

// Most archives are small: one read brings in all their headers.
constexpr size_t HEAD_BYTES = 64 * 1024;

// Every member takes at least this many bytes of the container (a FAT
// directory entry 32, an ISO directory record 34, a ZIP central entry 46, an
// LZH header 22), so a reader that hands over more members than that allows
// is going round in circles; and no container has more than MEMBERS_MAX.
constexpr uint64_t MEMBER_BYTES_MIN = 16;
constexpr uint64_t MEMBERS_MAX = 1000000;

// Of two that are unsure, a disk image is tried before a ZIP found only by
// its end: a floppy that holds a ZIP as its last file ends like one. A set
// of D88 images is tried before the disk image it begins with.
const Reader* const READERS[] = {&LZH_READER,      &ISO_READER,      &D88_SET_READER, &DISK_IMAGE_READER, &ZIP_READER,
                                 &SFX_ZIP_READER,  &SEVENZIP_READER, &RAR_READER,        &CAB_READER,
                                 &TAR_READER,      &COMPRESSED_READER, &CUE_READER,        &CCD_READER,
                                 &MDS_READER,      &NRG_READER,       &ARJ_READER};

bool namedAs(const char* path, const char* const* extensions)
{
    const char* dot = strrchr(path, '.');
    if (!dot || strchr(dot, '/')) return false;
    for (const char* const* e = extensions; *e; ++e)
        if (strcasecmp(dot + 1, *e) == 0) return true;
    return false;
}

const char OUT_OF_MEMORY[] = "out of memory reading the container (damaged?)";

bool tryReader(Container* c, const Reader* r)
{
    std::string damage;
    void* state = nullptr;
    try {
        state = r->open(&c->file, r->format, &damage);
    } catch (const std::bad_alloc&) {
        // Taken, and said: no other reader should read it instead.
        c->damage = OUT_OF_MEMORY;
        c->ended = true;
        return true;
    }
    if (!state) return false;
    c->reader = r;
    c->state = state;
    c->damage = damage;
    return true;
}

// The file's bytes at `at`, through its track's sectors for a CD image.
long fileReadAt(const ContainerFile* f, void* buf, size_t len, uint64_t at)
{
    if (f->sectorBytes == 0) return hostReadAt(f->fd, buf, len, at);
    constexpr uint64_t USER = 2048;
    if (f->sectorBytes == USER && f->userOffset == 0) return hostReadAt(f->fd, buf, len, f->trackStart + at);
    long done = 0;
    while (len > 0) {
        uint64_t sector = at / USER, within = at % USER;
        size_t n = static_cast<size_t>(std::min<uint64_t>(len, USER - within));
        long got = hostReadAt(f->fd, buf, n, f->trackStart + sector * f->sectorBytes + f->userOffset + within);
        if (got < 0) return done > 0 ? done : -1;
        done += got;
        if (static_cast<size_t>(got) < n) break;
        buf = static_cast<char*>(buf) + n;
        len -= n;
        at += n;
    }
    return done;
}

bool readHead(Container* c, const char* path, std::string* why)
{
    ContainerFile* f = &c->file;
    f->name = path;
    f->fd = hostOpenRegular(path, &f->size);
    if (f->fd < 0) {
        *why = errno == EINVAL ? "not a regular file" : strerror(errno);
        return false;
    }
    containerFileReadHead(f);
    return true;
}

// A ZIP's end record in the last 64 KiB of a file named as a ZIP: an archive
// with something before it, or a damaged one, rather than a plain file.
bool endsAsZip(const ContainerFile* f)
{
    const uint64_t tail = std::min<uint64_t>(f->size, 22 + 65535);
    std::string bytes(static_cast<size_t>(tail), '\0');
    if (tail < 22 || !containerFileRead(f, bytes.data(), bytes.size(), f->size - tail)) return false;
    return bytes.find("PK\x05\x06") != std::string::npos;
}

} // namespace

bool containerOpen(Container* c, const char* path, std::string* why, bool inProcessOnly)
{
    if (!readHead(c, path, why)) return false;
    Bid bids[sizeof READERS / sizeof READERS[0]];
    for (size_t i = 0; i < sizeof READERS / sizeof READERS[0]; ++i) bids[i] = READERS[i]->bid(&c->file);
    for (Bid level : {BID_SURE, BID_MAYBE})
        for (size_t i = 0; i < sizeof READERS / sizeof READERS[0]; ++i) {
            if (level == BID_MAYBE && bids[i] == BID_LATER) {
                c->file.lateLook = true;
                bids[i] = READERS[i]->bid(&c->file);
                c->file.lateLook = false;
            }
            if (bids[i] == level) {
                if (inProcessOnly && !READERS[i]->inProcess) {
                    c->leftToChild = true;
                    return true;
                }
                if (tryReader(c, READERS[i])) return true;
            }
        }
    for (const Reader* r : READERS)
        if (namedAs(path, r->extensions) && r != &LZH_READER) {
            c->damage = r->mismatch;
            // Said, and damage, not a plain file's one quiet line.
            if (r == &ZIP_READER && endsAsZip(&c->file)) c->damage += " at its start, though it ends as one (damaged)";
            return true;
        }
    for (size_t i = 0; i < sizeof READERS / sizeof READERS[0]; ++i)
        if (bids[i] == BID_FALLBACK && tryReader(c, READERS[i])) return true;
    c->damage = LZH_READER.mismatch;
    return true;
}

bool containerIsNone(const Container* c)
{
    if (c->members != 0) return false;
    if (c->reader) return c->damage == c->reader->mismatch || c->damage == ARJ_PROGRAM_MISSING;
    for (const Reader* r : READERS)
        if (c->damage == r->mismatch) return true;
    return false;
}

bool containerNext(Container* c, Member* m)
{
    if (!c->reader || c->ended) return false;
    uint64_t holding = std::max(c->file.size, c->file.memberBytes);
    if (c->members >= std::min(MEMBERS_MAX, holding / MEMBER_BYTES_MIN + 16)) {
        c->damage = "more members than the container can hold (damaged)";
        return false;
    }
    *m = Member();
    std::string damage;
    bool more = false;
    try {
        more = c->reader->next(c->state, m, &damage);
    } catch (const std::bad_alloc&) {
        damage = OUT_OF_MEMORY;
        more = false;
    }
    if (!damage.empty() && c->damage.empty()) c->damage = damage;
    if (more)
        c->members++;
    else
        c->ended = true;
    return more;
}

std::string containerWrite(Container* c, const Member& m, int fd)
{
    if (!c->reader || !c->state) return "no member";
    try {
        return c->reader->write(c->state, m, fd);
    } catch (const std::bad_alloc&) {
        return OUT_OF_MEMORY;
    }
}

void containerClose(Container* c)
{
    if (c->reader && c->state) c->reader->close(c->state);
    c->reader = nullptr;
    c->state = nullptr;
    hostClose(c->file.fd);
    c->file.fd = -1;
}

long containerFileReadSome(const ContainerFile* f, void* buf, size_t len, uint64_t at)
{
    // A read that starts in the head and goes on past it is whole: readers
    // (and liblhasa's decoders) take a short read for the end of the file.
    long done = 0;
    if (at < f->bytes.size()) {
        size_t n = std::min<size_t>(len, f->bytes.size() - static_cast<size_t>(at));
        memcpy(buf, f->bytes.data() + at, n);
        done = static_cast<long>(n);
        buf = static_cast<char*>(buf) + n;
        len -= n;
        at += n;
    }
    if (at >= f->size || len == 0) return done;
    long n = fileReadAt(f, buf, std::min<uint64_t>(len, f->size - at), at);
    if (n < 0) return done > 0 ? done : -1;
    return done + n;
}

bool containerFileRead(const ContainerFile* f, void* buf, size_t len, uint64_t at)
{
    if (at > f->size || len > f->size - at) return false;
    if (at + len <= f->bytes.size()) {
        memcpy(buf, f->bytes.data() + at, len);
        return true;
    }
    return fileReadAt(f, buf, len, at) == static_cast<long>(len);
}

void containerFileReadHead(ContainerFile* f)
{
    f->bytes.resize(std::min<uint64_t>(f->size, HEAD_BYTES));
    long got = fileReadAt(f, f->bytes.data(), f->bytes.size(), 0);
    f->bytes.resize(got > 0 ? static_cast<size_t>(got) : 0);
    // A small file that shrank is as long as what was read of it.
    if (f->size <= HEAD_BYTES) f->size = f->bytes.size();
}

bool containerFileLoad(ContainerFile* f, uint64_t max)
{
    if (f->bytes.size() >= f->size) return true;
    if (f->size > max) return false;
    std::string data(static_cast<size_t>(f->size), '\0');
    long got = fileReadAt(f, data.data(), data.size(), 0);
    if (got < 0) return false;
    data.resize(static_cast<size_t>(got));
    f->bytes = std::move(data);
    f->size = f->bytes.size();
    return true;
}

std::string splitStoredPath(const std::string& path, const char* separators, std::vector<std::string>* folders)
{
    size_t start = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(path[i]);
        if (isLeadByte(c) && i + 1 < path.size() && path[i + 1] != '/') {
            ++i;
            continue;
        }
        if (c != 0 && strchr(separators, c)) {
            if (folders && i > start) folders->push_back(path.substr(start, i - start));
            start = i + 1;
        }
    }
    return path.substr(start);
}

std::string dosStampText(unsigned date, unsigned time)
{
    if (date == 0 && time == 0) return "---------- --------";
    char buf[64];
    DosDateTime d = decodeDosStamp(date, time);
    snprintf(buf, sizeof buf, "%04u-%02u-%02u %02u:%02u:%02u", d.year, d.month, d.day, d.hour, d.minute, d.second);
    return buf;
}

std::string unixStampText(time_t t)
{
    struct tm tm;
    if (t == 0 || !localtime_r(&t, &tm)) return "---------- --------";
    char buf[64];
    snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
             tm.tm_hour, tm.tm_min, tm.tm_sec);
    return buf;
}

time_t dosStampTime(unsigned date, unsigned time)
{
    if (date == 0) return 0;
    DosDateTime d = decodeDosStamp(date, time);
    struct tm tm = {};
    tm.tm_year = static_cast<int>(d.year) - 1900;
    tm.tm_mon = static_cast<int>(d.month) - 1;
    tm.tm_mday = static_cast<int>(d.day);
    tm.tm_hour = static_cast<int>(d.hour);
    tm.tm_min = static_cast<int>(d.minute);
    tm.tm_sec = static_cast<int>(d.second);
    // As UTC, then moved by the zone's offset at that moment: mktime would
    // look at the zone file again for every member listed.
    time_t asUtc = timegm(&tm);
    if (asUtc == static_cast<time_t>(-1)) return 0;
    time_t t = asUtc;
    for (int pass = 0; pass < 2; ++pass) {   // the offset of the moment found, not of its UTC reading
        struct tm local;
        if (!localtime_r(&t, &local)) return 0;
        t = asUtc - local.tm_gmtoff;
    }
    return t;
}

std::string writeMemberData(int fd, const void* buf, size_t len)
{
    if (hostWriteAll(fd, buf, len)) return "";
    return std::string("write error: ") + strerror(errno);
}
