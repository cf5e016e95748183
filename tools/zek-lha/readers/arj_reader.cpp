// The ARJ reader. No library reads ARJ, so the headers are parsed here (the
// format is small and public: a main header, then one local header per
// entry, each checked by its CRC-32), which gives every name as its bytes
// stand and never reads another program's listing. Only the data of a
// compressed member is left to Debian's arj program, run as a bounded child
// (outside_program.h) that is told which entry by its number (-#), never by
// a name it would read as a wildcard, a switch or a list file, and writes it
// to a pipe; what comes back is checked against the header's size and
// CRC-32. Stored members are copied by our own code. Without arj on PATH an
// ARJ archive cannot be read, and it counts as a plain file.
#include <errno.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "core/container_kinds.h"
#include "outside_program.h"
#include "reader.h"

extern const char ARJ_PROGRAM_MISSING[] = "an ARJ archive, but the arj program is not on PATH to read it";

namespace {

constexpr unsigned char ARJ_ID0 = 0x60, ARJ_ID1 = 0xEA;
constexpr size_t BASIC_HEADER_MAX = 2600;   // the format's own bound
constexpr size_t FIXED_FIELDS = 30;         // before the name, in every header

// Header flags and entry types.
enum {
    FLAG_GARBLED = 0x01,
    FLAG_VOLUME = 0x04,    // continued in the next volume
    FLAG_EXTFILE = 0x08,   // continued from the previous one
};
enum { TYPE_BINARY = 0, TYPE_TEXT = 1, TYPE_MAIN = 2 };
enum { HOST_UNIX = 2 };

uint32_t le(const unsigned char* p, int bytes)
{
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | p[i];
    return v;
}

uint32_t crc32Update(uint32_t crc, const unsigned char* p, size_t n)
{
    static uint32_t table[256];
    if (table[1] == 0)
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            table[i] = c;
        }
    crc = ~crc;
    while (n--) crc = (crc >> 8) ^ table[(crc ^ *p++) & 0xFF];
    return ~crc;
}

// One header as read: its fields, and where it and its data lie.
struct Header {
    unsigned char fields[BASIC_HEADER_MAX];
    size_t size = 0;           // of the basic header
    std::string name;
    uint64_t dataStart = 0;
    uint64_t next = 0;         // where the next header starts
};

enum ReadResult { HEADER_OK, HEADER_END, HEADER_BAD, HEADER_TRUNCATED, HEADER_READ_ERROR };

// The header at `at`: the id, the basic header and its CRC, the name, then
// the extended headers (each with its own CRC), which are skipped.
ReadResult readHeader(const ContainerFile* f, uint64_t at, Header* h)
{
    unsigned char start[4];
    long got = containerFileReadSome(f, start, sizeof start, at);
    if (got < 0) return HEADER_READ_ERROR;
    if (got < 2) return HEADER_TRUNCATED;
    if (start[0] != ARJ_ID0 || start[1] != ARJ_ID1) return HEADER_BAD;
    if (got < 4) return HEADER_TRUNCATED;
    h->size = le(start + 2, 2);
    if (h->size == 0) return HEADER_END;
    if (h->size > BASIC_HEADER_MAX || h->size < FIXED_FIELDS) return HEADER_BAD;
    unsigned char crc[4];
    if (!containerFileRead(f, h->fields, h->size, at + 4) || !containerFileRead(f, crc, 4, at + 4 + h->size))
        return HEADER_TRUNCATED;
    if (crc32Update(0, h->fields, h->size) != le(crc, 4)) return HEADER_BAD;
    size_t first = h->fields[0];
    if (first < FIXED_FIELDS || first > h->size) return HEADER_BAD;
    const char* name = reinterpret_cast<const char*>(h->fields + first);
    const void* nul = memchr(name, '\0', h->size - first);
    if (!nul) return HEADER_BAD;
    h->name.assign(name, static_cast<const char*>(nul) - name);
    uint64_t pos = at + 4 + h->size + 4;
    for (int extended = 0;; ++extended) {
        unsigned char size[2];
        if (!containerFileRead(f, size, 2, pos)) return HEADER_TRUNCATED;
        pos += 2;
        uint32_t n = le(size, 2);
        if (n == 0) break;
        // Each costs at least 6 bytes of the file, so the file bounds them;
        // no writer puts more than a few.
        if (extended >= 64) return HEADER_BAD;
        pos += n + 4;
        if (pos > f->size) return HEADER_TRUNCATED;
    }
    h->dataStart = pos;
    return HEADER_OK;
}

// A main header at the very start, whole and with its CRC right.
bool mainHeaderAt0(const ContainerFile* f, uint64_t* next)
{
    Header h;
    if (readHeader(f, 0, &h) != HEADER_OK || h.fields[6] != TYPE_MAIN) return false;
    *next = h.dataStart;
    return true;
}

struct Archive {
    const ContainerFile* file = nullptr;
    std::string arj;          // the program, for compressed members
    uint64_t pos = 0;         // the next header
    unsigned entry = 0;       // local headers read so far: arj's number of the last
    bool ended = false;
    Header current;
    bool haveCurrent = false;
};

const char* const TRUNCATED = "archive is truncated";
const char* const BAD_HEADER = "bad member header (damaged archive)";
const char CUT_SHORT[] = "data cut short (archive is truncated)";

bool isUnixTime(const Header& h) { return h.fields[3] == HOST_UNIX; }

// ---- Member data.

struct Sink {
    int fd;
    uint64_t expected;
    uint64_t written;
    uint32_t crc;
    std::string problem;
};

bool take(Sink* s, const char* data, size_t n)
{
    if (n > s->expected - s->written) {
        s->problem = "data is damaged (length does not match)";
        return false;
    }
    s->crc = crc32Update(s->crc, reinterpret_cast<const unsigned char*>(data), n);
    s->written += n;
    s->problem = writeMemberData(s->fd, data, n);
    return s->problem.empty();
}

std::string checked(const Sink& s, uint32_t crc)
{
    if (!s.problem.empty()) return s.problem;
    if (s.written != s.expected) return "data is damaged (length does not match)";
    return s.crc == crc ? "" : "CRC error";
}

std::string copyStored(Archive* a, const Header& h, int fd)
{
    Sink s{fd, le(h.fields + 16, 4), 0, 0, ""};
    static char buf[64 * 1024];
    uint64_t at = h.dataStart;
    while (s.written < s.expected) {
        size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof buf, s.expected - s.written));
        long n = containerFileReadSome(a->file, buf, want, at);
        if (n <= 0) return n < 0 ? "read error" : CUT_SHORT;
        if (!take(&s, buf, static_cast<size_t>(n))) break;
        at += static_cast<uint64_t>(n);
    }
    return checked(s, le(h.fields + 20, 4));
}

// arj reads the archive through a link in a directory of our own to the
// descriptor we hold (so it reads the file we parsed, whatever its name
// holds), finds the entry by its number, and writes it to its descriptor 3.
std::string decodeThroughArj(Archive* a, const Header& h, int fd)
{
    std::string dir = makePrivateDirectory(".zek-arj.");
    if (dir.empty()) return std::string("cannot make a directory for the arj program: ") + strerror(errno);
    if (symlink("/proc/self/fd/4", (dir + "/a.arj").c_str()) != 0) {
        std::string why = std::string("cannot make a directory for the arj program: ") + strerror(errno);
        removePrivateDirectory(dir);
        return why;
    }
    // -+: no switches from ARJ_SW; -i: no progress; -y: every query
    // answered yes (standard input is /dev/null besides).
    std::vector<std::string> argv = {a->arj, "e", "-+", "-i", "-y", "-#", "a.arj", std::to_string(a->entry),
                                     "-jw/dev/fd/3"};
    Sink s{fd, le(h.fields + 16, 4), 0, 0, ""};
    std::string problem = runBoundedProgram(argv, dir, a->file->fd,
                                            [&s](const char* data, size_t n) { return take(&s, data, n); });
    removePrivateDirectory(dir);
    // Data that passes both checks is the member's, whatever arj said; data
    // that fails is refused with what arj said beside it (a timeout, a crash).
    std::string result = checked(s, le(h.fields + 20, 4));
    if (!result.empty() && s.problem.empty() && !problem.empty()) result += "; " + problem;
    return result;
}

// ---- The reader's operations.

// The id and a plausible header size: an ARJ archive, whole or damaged.
bool startsLikeArj(const ContainerFile* f)
{
    const std::string& b = f->bytes;
    if (b.size() < 4 || static_cast<unsigned char>(b[0]) != ARJ_ID0 || static_cast<unsigned char>(b[1]) != ARJ_ID1)
        return false;
    size_t size = static_cast<unsigned char>(b[2]) | static_cast<unsigned char>(b[3]) << 8;
    return size >= FIXED_FIELDS && size <= BASIC_HEADER_MAX;
}

// Sure with a whole main header; a damaged one is tried after the kinds
// that only opening tells, and then says it is damaged.
Bid arjBid(const ContainerFile* f)
{
    if (!startsLikeArj(f)) return BID_NONE;
    uint64_t next;
    return mainHeaderAt0(f, &next) ? BID_SURE : BID_MAYBE;
}

void* arjOpen(ContainerFile* file, int, std::string* damage)
{
    if (!startsLikeArj(file)) return nullptr;
    Archive* a = new Archive;
    a->file = file;
    a->arj = programOnPath("arj");
    if (!mainHeaderAt0(file, &a->pos)) {
        *damage = "bad archive header (damaged archive)";
        a->ended = true;
    } else if (a->arj.empty()) {
        *damage = ARJ_PROGRAM_MISSING;
        a->ended = true;
    }
    return a;
}

bool arjNext(void* state, Member* m, std::string* damage)
{
    Archive* a = static_cast<Archive*>(state);
    a->haveCurrent = false;
    while (!a->ended) {
        Header& h = a->current;
        ReadResult r = readHeader(a->file, a->pos, &h);
        if (r != HEADER_OK) {
            a->ended = true;
            if (r == HEADER_TRUNCATED) *damage = TRUNCATED;
            if (r == HEADER_BAD) *damage = BAD_HEADER;
            if (r == HEADER_READ_ERROR) *damage = "read error";
            return false;
        }
        a->entry++;
        uint64_t packed = le(h.fields + 12, 4);
        uint64_t left = h.dataStart < a->file->size ? a->file->size - h.dataStart : 0;
        h.next = packed > left ? a->file->size + 1 : h.dataStart + packed;
        a->pos = h.next;
        // Folders, volume and chapter labels are not members.
        unsigned type = h.fields[6];
        if (type != TYPE_BINARY && type != TYPE_TEXT) continue;
        // Stored paths use '/'; those written on DOS may hold '\\' too.
        m->name = splitStoredPath(h.name, isUnixTime(h) ? "/" : "/\\", &m->folders);
        m->size = le(h.fields + 16, 4);
        m->packed = packed;
        uint32_t stamp = le(h.fields + 8, 4);
        if (isUnixTime(h)) {
            m->mtime = static_cast<time_t>(stamp);
            m->stamp = unixStampText(m->mtime);
        } else {
            m->mtime = dosStampTime(stamp >> 16, stamp & 0xFFFF);
            m->stamp = dosStampText(stamp >> 16, stamp & 0xFFFF);
        }
        unsigned method = h.fields[5];
        char text[16];
        snprintf(text, sizeof text, "-arj%u-", method);
        m->method = text;
        unsigned flags = h.fields[4];
        m->stored = method == 0 && !(flags & (FLAG_GARBLED | FLAG_VOLUME | FLAG_EXTFILE)) && m->size == packed;
        a->haveCurrent = true;
        return true;
    }
    return false;
}

std::string arjWrite(void* state, const Member& m, int fd)
{
    Archive* a = static_cast<Archive*>(state);
    if (!a->haveCurrent) return "no member";
    const Header& h = a->current;
    if (h.next > a->file->size) return CUT_SHORT;
    unsigned flags = h.fields[4];
    if (flags & FLAG_GARBLED) return "encrypted member (garbled with a password)";
    if (flags & (FLAG_VOLUME | FLAG_EXTFILE)) return "member split across the volumes of a multi-volume archive";
    if (m.stored) return copyStored(a, h, fd);
    if (h.fields[5] > 4) return "unknown compression method " + m.method;
    if (a->arj.empty()) return ARJ_PROGRAM_MISSING;
    return decodeThroughArj(a, h, fd);
}

void arjClose(void* state) { delete static_cast<Archive*>(state); }

} // namespace

extern const Reader ARJ_READER = {"ARJ archive", ARJ_EXTENSIONS, "not an ARJ archive", 0, true,
                                  arjBid,        arjOpen,        arjNext,              arjWrite,
                                  arjClose};
