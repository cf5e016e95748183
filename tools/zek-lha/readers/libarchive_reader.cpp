// The ISO 9660 and ZIP reader, over libarchive. The library is loaded only
// when such a container is opened: it brings a dozen shared libraries with
// it, and listing an LZH archive must stay quick to start. It reads the
// container through our own callbacks, from the head already read. Member
// names are made CP932, as the listing wants them: a ZIP name is taken from
// its local header as stored (Shift-JIS unless the UTF-8 flag or a Unicode
// path field says otherwise); ISO names come as UTF-8 (Joliet, Rock Ridge) or
// plain ASCII, and only '/' separates their components. A ZIP is read through
// its central directory, as unzip reads it (after leading bytes too, as in a
// self-extractor), and front to back only when it has none that can be read.
#include <string.h>

#include <algorithm>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/container_kinds.h"
#include "core/utf8.h"
#include "disk_image.h"
#include "libarchive_api.h"
#include "reader.h"

namespace {

enum { FORMAT_ZIP, FORMAT_ISO };

// A kind no extension names: a program is tried as any kind it may carry.
const char* const NO_EXTENSIONS[] = {nullptr};

struct State : LibarchiveSource {
    int format = FORMAT_ZIP;
    bool sizeKnown = false;        // the current member declares its size
    bool streaming = false;        // the ZIP is read front to back
    uint64_t members = 0;          // handed over so far
    uint64_t headers = 0;          // entries the library has read, directories too
    // The last file whose data the image holds, and the member being read
    // when it is a hard link to it (an ISO file sharing that one's extent).
    uint64_t dataHeader = 0, dataSize = 0;
    bool link = false;
    // Of each member the central directory names: where its local header
    // ends (where the library stands once it has read it) and begins.
    std::vector<std::pair<uint64_t, uint64_t>> localHeaders;
    // An ISO image's file paths so far: one met again means the library is
    // reading a directory again (a file at extent 0 makes it loop so).
    std::unordered_set<std::string> seen;
};


// A ZIP member's name and packed size from its local header.
bool zipLocalHeader(const ContainerFile* f, int64_t at, std::string* name, uint64_t* packed)
{
    unsigned char h[30];
    if (at < 0 || !containerFileRead(f, h, sizeof h, static_cast<uint64_t>(at)) || memcmp(h, "PK\3\4", 4) != 0)
        return false;
    unsigned flags = le16(h + 6);
    uint32_t nameLength = le16(h + 26), extraLength = le16(h + 28);
    std::string stored(nameLength, '\0'), extra(extraLength, '\0');
    if (!containerFileRead(f, stored.data(), nameLength, static_cast<uint64_t>(at) + 30) ||
        !containerFileRead(f, extra.data(), extraLength, static_cast<uint64_t>(at) + 30 + nameLength))
        return false;
    if (!(flags & 0x08) && le32(h + 18) != 0xFFFFFFFFu) *packed = le32(h + 18);
    *name = flags & 0x800 ? cp932FromUtf8(stored) : stored;
    // A Unicode path field (0x7075) holds the UTF-8 form of the name.
    const unsigned char* e = reinterpret_cast<const unsigned char*>(extra.data());
    for (size_t i = 0; i + 4 <= extra.size();) {
        unsigned id = le16(e + i), size = le16(e + i + 2);
        if (i + 4 + size > extra.size()) break;
        if (id == 0x7075 && size > 5 && e[i + 4] == 1)
            *name = cp932FromUtf8(std::string(reinterpret_cast<const char*>(e + i + 9), size - 5));
        i += 4 + size;
    }
    return true;
}

// ---- A ZIP's central directory, found from its end record.

enum { ZIP_END_SIZE = 22, ZIP_TAIL_MAX = 0xFFFF + ZIP_END_SIZE, ZIP_CENTRAL_SIZE = 46 };

struct ZipEnd {
    uint64_t directoryAt = 0;    // where the central directory begins in the file
    uint64_t directorySize = 0;
    uint64_t shift = 0;          // bytes before the archive: its offsets are that much short
    uint64_t entries = 0;
};

// The last end record in the tail whose central directory lies just before
// it (a stored ZIP member has an end record of its own, further on in its
// data); with a Zip64 locator its Zip64 record there instead.
bool findZipEnd(const ContainerFile* f, ZipEnd* end)
{
    uint64_t tail = std::min<uint64_t>(f->size, ZIP_TAIL_MAX);
    std::string bytes(static_cast<size_t>(tail), '\0');
    if (tail < ZIP_END_SIZE || !containerFileRead(f, bytes.data(), bytes.size(), f->size - tail)) return false;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(bytes.data());
    // From the end back, a 'P' at a time (memrchr): a tail of zeros or of
    // text costs next to nothing.
    for (size_t left = bytes.size() - ZIP_END_SIZE + 1; left > 0;) {
        const void* p = memrchr(b, 'P', left);
        if (!p) break;
        size_t i = static_cast<size_t>(static_cast<const unsigned char*>(p) - b);
        left = i;
        if (memcmp(b + i, "PK\5\6", 4) != 0) continue;
        uint64_t at = f->size - tail + i;
        uint64_t size = le32(b + i + 12), offset = le32(b + i + 16), entries = le16(b + i + 10);
        uint64_t recordAt = at;   // what the central directory runs up to
        if (i >= 20 && memcmp(b + i - 20, "PK\6\7", 4) == 0) {
            unsigned char z[56];
            recordAt = at - 20 - sizeof z;   // a Zip64 record without extensible data
            if (at < 20 + sizeof z || !containerFileRead(f, z, sizeof z, recordAt) || memcmp(z, "PK\6\6", 4) != 0)
                continue;
            entries = le32(z + 32) | static_cast<uint64_t>(le32(z + 36)) << 32;
            size = le32(z + 40) | static_cast<uint64_t>(le32(z + 44)) << 32;
            offset = le32(z + 48) | static_cast<uint64_t>(le32(z + 52)) << 32;
        }
        if (size > recordAt || offset > recordAt - size) continue;
        unsigned char sig[4];
        if (size > 0 && (!containerFileRead(f, sig, 4, recordAt - size) || memcmp(sig, "PK\1\2", 4) != 0)) continue;
        end->directoryAt = recordAt - size;
        end->directorySize = size;
        end->shift = recordAt - size - offset;
        end->entries = entries;
        return true;
    }
    return false;
}

// Where each member's local header begins and ends, by the central
// directory. Entries past a broken one are left out; the library says what
// is wrong with the directory.
void readLocalHeaders(State* s)
{
    ZipEnd end;
    if (!findZipEnd(s->file, &end)) return;
    std::string dir(static_cast<size_t>(end.directorySize), '\0');
    if (!containerFileRead(s->file, dir.data(), dir.size(), end.directoryAt)) return;
    const unsigned char* d = reinterpret_cast<const unsigned char*>(dir.data());
    for (size_t at = 0; at + ZIP_CENTRAL_SIZE <= dir.size() && memcmp(d + at, "PK\1\2", 4) == 0;) {
        const unsigned char* e = d + at;
        size_t nameLength = le16(e + 28), extraLength = le16(e + 30), commentLength = le16(e + 32);
        if (at + ZIP_CENTRAL_SIZE + nameLength + extraLength + commentLength > dir.size()) break;
        uint64_t local = le32(e + 42);
        if (local == 0xFFFFFFFFu) {
            // The Zip64 field holds, in order, the sizes given as 0xFFFFFFFF, then the offset.
            const unsigned char* x = e + ZIP_CENTRAL_SIZE + nameLength;
            for (size_t i = 0; i + 4 <= extraLength;) {
                size_t fieldSize = le16(x + i + 2);
                if (i + 4 + fieldSize > extraLength) break;
                if (le16(x + i) == 1) {
                    size_t skip = (le32(e + 24) == 0xFFFFFFFFu ? 8 : 0) + (le32(e + 20) == 0xFFFFFFFFu ? 8 : 0);
                    if (skip + 8 <= fieldSize)
                        local = le32(x + i + 4 + skip) | static_cast<uint64_t>(le32(x + i + 8 + skip)) << 32;
                    break;
                }
                i += 4 + fieldSize;
            }
        }
        at += ZIP_CENTRAL_SIZE + nameLength + extraLength + commentLength;
        unsigned char h[30];
        if (local > s->file->size - end.shift) continue;
        local += end.shift;
        if (!containerFileRead(s->file, h, sizeof h, local) || memcmp(h, "PK\3\4", 4) != 0) continue;
        s->localHeaders.emplace_back(local + 30 + le16(h + 26) + le16(h + 28), local);
    }
    std::sort(s->localHeaders.begin(), s->localHeaders.end());
}

// Where the local header of the member the library has just read begins:
// found by where it ends; front to back, the library's own position tells.
int64_t localHeaderOf(const State* s)
{
    uint64_t ends = static_cast<uint64_t>(la.archive_filter_bytes(s->reader, 0));
    auto it = std::lower_bound(s->localHeaders.begin(), s->localHeaders.end(), std::make_pair(ends, uint64_t{0}));
    if (it != s->localHeaders.end() && it->first == ends) return static_cast<int64_t>(it->second);
    return s->streaming ? la.archive_read_header_position(s->reader) : -1;
}

// ---- The reader's operations.

// A ZIP begins with a signature, or (after a self-extractor's stub or other
// leading bytes) ends with an end record whose central directory is there.
Bid zipBid(const ContainerFile* head)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(head->bytes.data());
    if (head->bytes.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
        ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8)))
        return BID_SURE;
    if (!head->lateLook) return BID_LATER;
    ZipEnd end;
    return findZipEnd(head, &end) && end.entries > 0 ? BID_MAYBE : BID_NONE;
}

// A program (DOS or Windows, or a Unix one as Info-ZIP's unzipsfx makes)
// with a ZIP archive after its code: its end record, without a comment, ends
// the file. The library's seekable reader finds the archive from there.
Bid sfxZipBid(const ContainerFile* head)
{
    const std::string& b = head->bytes;
    if (b.size() < 4 || (b.compare(0, 2, "MZ") != 0 && b.compare(0, 4, "\x7f" "ELF") != 0)) return BID_NONE;
    unsigned char end[22];
    if (head->size < sizeof end || !containerFileRead(head, end, sizeof end, head->size - sizeof end)) return BID_NONE;
    return memcmp(end, "PK\5\6", 4) == 0 && end[20] == 0 && end[21] == 0 ? BID_SURE : BID_NONE;
}

Bid isoBid(const ContainerFile* head)
{
    unsigned char cd[5];
    return containerFileRead(head, cd, sizeof cd, 0x8001) && memcmp(cd, "CD001", 5) == 0 ? BID_SURE : BID_NONE;
}

// The root directory of every volume descriptor (the primary one, Joliet's)
// lies inside the file; the library lists an image whose root lies past the
// end as empty, without a word.
bool isoRootsInside(const ContainerFile* f)
{
    for (uint64_t at = 0x8000; at < 0x8000 + 32 * 2048; at += 2048) {
        unsigned char d[2048];
        if (!containerFileRead(f, d, sizeof d, at) || memcmp(d + 1, "CD001", 5) != 0) return true;
        if (d[0] == 255) return true;
        if (d[0] != 1 && d[0] != 2) continue;
        uint64_t block = le16(d + 128), extent = le32(d + 156 + 2), length = le32(d + 156 + 10);
        if (block == 0) block = 2048;
        if (extent * block > f->size || length > f->size - extent * block) return false;
    }
    return true;
}

// The library over the container from its start: for a ZIP, through its
// central directory where it finds one (else front to back), or, with
// `streaming`, front to back only.
bool openReader(State* s, bool streaming, std::string* damage)
{
    libarchiveDrop(s);
    s->pos = 0;
    s->streaming = streaming;
    s->reader = la.archive_read_new();
    if (!s->reader) {
        *damage = "out of memory";
        return false;
    }
    if (s->format == FORMAT_ZIP && streaming)
        la.archive_read_support_format_zip_streamable(s->reader);
    else if (s->format == FORMAT_ZIP)
        la.archive_read_support_format_zip(s->reader);
    else
        la.archive_read_support_format_iso9660(s->reader);
    la.archive_read_set_callback_data(s->reader, static_cast<LibarchiveSource*>(s));
    la.archive_read_set_read_callback(s->reader, libarchiveRead);
    la.archive_read_set_skip_callback(s->reader, libarchiveSkip);
    if (!streaming) la.archive_read_set_seek_callback(s->reader, libarchiveSeek);
    if (la.archive_read_open1(s->reader) != ARCHIVE_OK) {
        *damage = libarchiveError(s, "cannot be read");
        libarchiveDrop(s);
        return false;
    }
    return true;
}

void* laOpen(ContainerFile* file, int format, std::string* damage)
{
    State* s = new State;
    s->file = file;
    s->format = format;
    if (format == FORMAT_ISO && !isoRootsInside(file)) {
        // Said, and what the library still finds is listed.
        *damage = "the image is cut short (its root directory lies past the end)";
    }
    if (!loadLibarchive()) {
        *damage = "cannot load libarchive";
        return s;
    }
    if (format == FORMAT_ZIP) readLocalHeaders(s);
    Utf8Scope scope;
    if (!openReader(s, false, damage) && format == FORMAT_ZIP) {
        damage->clear();
        openReader(s, true, damage);
    }
    return s;
}

bool laNext(void* state, Member* m, std::string* damage)
{
    State* s = static_cast<State*>(state);
    if (!s->reader) return false;
    Utf8Scope scope;
    while (true) {
        struct archive_entry* e = nullptr;
        int r = la.archive_read_next_header(s->reader, &e);
        if (r == ARCHIVE_EOF) return false;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            // A central directory that cannot be read: the ZIP front to back.
            std::string ignored;
            if (s->format == FORMAT_ZIP && !s->streaming && s->members == 0 && openReader(s, true, &ignored)) continue;
            *damage = libarchiveError(s, "damaged");
            libarchiveDrop(s);
            return false;
        }
        s->headers++;
        if (la.archive_entry_filetype(e) != AE_IFREG) continue;   // directories, links
        std::string path;
        uint64_t size = la.archive_entry_size(e) > 0 ? static_cast<uint64_t>(la.archive_entry_size(e)) : 0;
        // The library hands over a file that shares the extent of the one
        // before it as a link without data: it holds that one's bytes.
        s->link = s->format == FORMAT_ISO && la.archive_entry_hardlink(e) && s->dataHeader > 0;
        if (s->link) {
            size = s->dataSize;
        } else {
            s->dataHeader = s->headers;
            s->dataSize = size;
        }
        m->packed = size;
        bool local = s->format == FORMAT_ZIP && zipLocalHeader(s->file, localHeaderOf(s), &path, &m->packed);
        if (!local) {
            const char* utf8 = la.archive_entry_pathname_utf8(e);
            const char* raw = la.archive_entry_pathname(e);
            path = cp932FromUtf8(utf8 ? utf8 : raw ? raw : "");
        }
        if (s->format == FORMAT_ISO && !s->seen.insert(path).second) {
            *damage = "a directory is read again and again (damaged)";
            libarchiveDrop(s);
            return false;
        }
        // ISO names are components between '/': a '\\' (Rock Ridge allows
        // it) is part of one.
        m->name = splitStoredPath(path, s->format == FORMAT_ZIP ? "\\/\xFF" : "/", &m->folders);
        s->sizeKnown = s->link || la.archive_entry_size_is_set(e) != 0;
        m->size = size;
        m->mtime = la.archive_entry_mtime(e);
        m->stamp = unixStampText(m->mtime);
        m->method = s->format == FORMAT_ZIP ? "-zip-" : "-iso-";
        s->members++;
        return true;
    }
}

// A hard link's bytes: those of the file it shares its extent with, read by
// a second pass of the library up to that file.
std::string writeLinked(const State* s, const Member& m, int fd)
{
    State other;
    other.file = s->file;
    other.format = s->format;
    std::string damage;
    if (!openReader(&other, false, &damage)) return damage;
    std::string failed = libarchiveCopyAtHeader(&other, other.headers, s->dataHeader, fd, m.size);
    libarchiveDrop(&other);
    return failed;
}

std::string laWrite(void* state, const Member& m, int fd)
{
    State* s = static_cast<State*>(state);
    if (!s->reader) return "damaged";
    Utf8Scope scope;
    if (s->link) return writeLinked(s, m, fd);
    return libarchiveCopyData(s, fd, s->sizeKnown, m.size);
}

void laClose(void* state)
{
    State* s = static_cast<State*>(state);
    libarchiveDrop(s);
    delete s;
}

} // namespace

extern const Reader ZIP_READER = {"ZIP archive", ZIP_EXTENSIONS, "not a ZIP archive", FORMAT_ZIP, false, zipBid,
                                  laOpen,        laNext,         laWrite,             laClose};
extern const Reader SFX_ZIP_READER = {"self-extracting ZIP archive", NO_EXTENSIONS, "not a ZIP archive", FORMAT_ZIP,
                                      false, sfxZipBid, laOpen, laNext, laWrite, laClose};
extern const Reader ISO_READER = {"ISO 9660 image", ISO_EXTENSIONS, "not an ISO 9660 image", FORMAT_ISO, false, isoBid,
                                  laOpen,           laNext,         laWrite,                 laClose};
