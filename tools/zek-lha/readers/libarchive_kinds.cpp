// The other kinds libarchive reads: 7-Zip, RAR (4 and 5), CAB, tar and cpio
// archives (plain or compressed by gzip, bzip2, xz, compress, zstd or lzip),
// and a single compressed file, whose one member is named after the file
// without its compression suffix (GAME.FDI.GZ holds GAME.FDI). As for ZIP
// and ISO, the library is loaded when such a container is opened and reads
// it through our callbacks; only the decompressors linked into it run, never
// an outside program.
#include <string.h>
#include <strings.h>

#include <map>

#include "core/container_kinds.h"
#include "core/utf8.h"
#include "libarchive_api.h"
#include "reader.h"

namespace {

enum { KIND_7Z, KIND_RAR, KIND_CAB, KIND_TAR, KIND_COMPRESSED };

// Files remembered as hard links' possible targets (the reader caps the
// members of a container anyway; this bounds the memory they take).
constexpr size_t LINK_TARGETS_MAX = 200000;

// A file read before: which header (counted from 1) holds its data, and its size.
struct Stored {
    uint64_t header = 0, size = 0;
};

struct State : LibarchiveSource {
    int kind = KIND_TAR;
    bool sizeKnown = false;
    std::string rawName;   // the one member of a compressed file
    std::string method;    // of that member
    bool rawOnly = false;  // read as the one compressed file, never as a tar or cpio
    uint64_t headers = 0;  // read so far
    uint64_t linkedHeader = 0;   // the current member is a hard link to the file of that header
    std::map<std::string, Stored> files;   // by the path the library gives
};

// ---- Bids: each kind's signature.

bool bytesAt(const ContainerFile* f, size_t at, const char* sig, size_t n)
{
    return f->bytes.size() >= at + n && memcmp(f->bytes.data() + at, sig, n) == 0;
}

Bid sevenZipBid(const ContainerFile* f) { return bytesAt(f, 0, "7z\xBC\xAF\x27\x1C", 6) ? BID_SURE : BID_NONE; }

Bid rarBid(const ContainerFile* f)
{
    return bytesAt(f, 0, "Rar!\x1A\x07\x00", 7) || bytesAt(f, 0, "Rar!\x1A\x07\x01\x00", 8) ? BID_SURE : BID_NONE;
}

Bid cabBid(const ContainerFile* f) { return bytesAt(f, 0, "MSCF\0\0\0\0", 8) ? BID_SURE : BID_NONE; }

// A tar header: "ustar" at 257 (POSIX, GNU), or an old one whose checksum
// (the header's bytes summed, the field itself as blanks) matches.
bool tarHeader(const ContainerFile* f)
{
    if (f->bytes.size() < 512) return false;
    if (bytesAt(f, 257, "ustar", 5)) return true;
    const unsigned char* h = reinterpret_cast<const unsigned char*>(f->bytes.data());
    if (h[0] == 0) return false;
    unsigned sum = 0;
    for (size_t i = 0; i < 512; ++i) sum += (i >= 148 && i < 156) ? ' ' : h[i];
    unsigned stored = 0;
    size_t i = 148;
    while (i < 156 && h[i] == ' ') ++i;
    size_t digits = 0;
    for (; i < 156 && h[i] >= '0' && h[i] <= '7'; ++i, ++digits) stored = stored * 8 + (h[i] - '0');
    return digits > 0 && stored == sum;
}

// cpio's old binary header: the magic 070707 as a 16-bit word in either
// byte order, and a name that ends in NUL where its length says.
bool binaryCpioHeader(const ContainerFile* f)
{
    const unsigned char* h = reinterpret_cast<const unsigned char*>(f->bytes.data());
    if (f->bytes.size() < 28) return false;
    bool little = h[0] == 0xC7 && h[1] == 0x71, big = h[0] == 0x71 && h[1] == 0xC7;
    if (!little && !big) return false;
    size_t nameSize = little ? h[20] | h[21] << 8 : h[20] << 8 | h[21];
    return nameSize > 1 && 26 + nameSize <= f->bytes.size() && h[26 + nameSize - 1] == 0;
}

Bid tarBid(const ContainerFile* f)
{
    bool cpio = bytesAt(f, 0, "070707", 6) || bytesAt(f, 0, "070701", 6) || bytesAt(f, 0, "070702", 6) ||
                binaryCpioHeader(f);
    return cpio || tarHeader(f) ? BID_SURE : BID_NONE;
}

// The compressed stream's method, from its signature; null when none.
const char* compressionOf(const ContainerFile* f)
{
    if (bytesAt(f, 0, "\x1F\x8B\x08", 3)) return "-gz-";
    if (bytesAt(f, 0, "BZh", 3) && bytesAt(f, 4, "1AY&SY", 6)) return "-bz2-";
    if (bytesAt(f, 0, "\xFD" "7zXZ\0", 6)) return "-xz-";
    if (bytesAt(f, 0, "\x1F\x9D", 2)) return "-Z-";
    if (bytesAt(f, 0, "\x28\xB5\x2F\xFD", 4)) return "-zst-";
    if (bytesAt(f, 0, "LZIP", 4)) return "-lz-";
    return nullptr;
}

Bid compressedBid(const ContainerFile* f) { return compressionOf(f) ? BID_SURE : BID_NONE; }

// The name of a compressed file's one member: the file's own name without
// its compression suffix ("GAME.FDI.GZ" holds "GAME.FDI", "DATA.TGZ" a
// "DATA.TAR" when it holds no tar), as CP932.
std::string memberNameOf(const std::string& path)
{
    size_t slash = path.rfind('/');
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    size_t dot = base.rfind('.');
    if (dot != std::string::npos && dot > 0) {
        std::string ext = base.substr(dot + 1);
        static const char* const plain[] = {"gz", "bz2", "xz", "z", "zst", "lz", "lzma"};
        static const char* const tars[] = {"tgz", "taz", "tbz", "tbz2", "txz", "tzst"};
        for (const char* e : plain)
            if (strcasecmp(ext.c_str(), e) == 0) base.resize(dot);
        for (const char* e : tars)
            if (strcasecmp(ext.c_str(), e) == 0)
                base = base.substr(0, dot) + (ext[0] == 't' ? ".tar" : ".TAR");
    }
    return cp932FromUtf8(base);
}

// ---- The reader's operations.

// The library's reader over s->file, from its start, for s's kind.
void openReader(State* s, std::string* damage)
{
    Utf8Scope scope;
    s->pos = 0;
    s->reader = la.archive_read_new();
    if (!s->reader) {
        *damage = "out of memory";
        return;
    }
    struct archive* a = s->reader;
    switch (s->kind) {
    case KIND_7Z: la.archive_read_support_format_7zip(a); break;
    case KIND_RAR:
        la.archive_read_support_format_rar(a);
        la.archive_read_support_format_rar5(a);
        break;
    case KIND_CAB: la.archive_read_support_format_cab(a); break;
    default:
        if (!s->rawOnly) {
            la.archive_read_support_format_tar(a);
            la.archive_read_support_format_cpio(a);
        }
        // What no other format takes is the one compressed file.
        if (s->kind == KIND_COMPRESSED) la.archive_read_support_format_raw(a);
        la.archive_read_support_filter_gzip(a);
        la.archive_read_support_filter_bzip2(a);
        la.archive_read_support_filter_xz(a);
        la.archive_read_support_filter_lzma(a);
        la.archive_read_support_filter_compress(a);
        la.archive_read_support_filter_zstd(a);
        la.archive_read_support_filter_lzip(a);
        break;
    }
    la.archive_read_set_callback_data(a, static_cast<LibarchiveSource*>(s));
    la.archive_read_set_read_callback(a, libarchiveRead);
    la.archive_read_set_skip_callback(a, libarchiveSkip);
    la.archive_read_set_seek_callback(a, libarchiveSeek);
    if (la.archive_read_open1(a) != ARCHIVE_OK) {
        *damage = libarchiveError(s, "cannot be read");
        libarchiveDrop(s);
    }
}

void* kindOpen(ContainerFile* file, int kind, std::string* damage)
{
    State* s = new State;
    s->file = file;
    s->kind = kind;
    if (kind == KIND_COMPRESSED) {
        s->rawName = memberNameOf(file->name);
        const char* method = compressionOf(file);
        s->method = method ? method : "-raw-";
    }
    if (!loadLibarchive()) {
        *damage = "cannot load libarchive";
        return s;
    }
    openReader(s, damage);
    return s;
}

bool kindNext(void* state, Member* m, std::string* damage)
{
    State* s = static_cast<State*>(state);
    if (!s->reader) return false;
    Utf8Scope scope;
    while (true) {
        struct archive_entry* e = nullptr;
        int r = la.archive_read_next_header(s->reader, &e);
        // Zeros read as a tar archive with nothing in it: a compressed file of
        // zeros is then the one file it holds.
        if (r == ARCHIVE_EOF && s->kind == KIND_COMPRESSED && !s->rawOnly && s->headers == 0) {
            libarchiveDrop(s);
            s->rawOnly = true;
            openReader(s, damage);
            if (!s->reader) return false;
            continue;
        }
        if (r == ARCHIVE_EOF) return false;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            *damage = libarchiveError(s, "damaged");
            libarchiveDrop(s);
            return false;
        }
        s->headers++;
        if (la.archive_format(s->reader) == ARCHIVE_FORMAT_RAW) {
            // The size is known only once it is decompressed.
            m->name = s->rawName;
            m->packed = s->file->size;
            m->method = s->method;
            m->stamp = unixStampText(0);
            m->sizeUnknown = true;
            s->sizeKnown = false;
            return true;
        }
        // Directories, symbolic links and devices are passed over; a tar hard
        // link may come with no file type at all.
        unsigned type = la.archive_entry_filetype(e);
        if (type != AE_IFREG && !(type == 0 && la.archive_entry_hardlink(e))) continue;
        const char* utf8 = la.archive_entry_pathname_utf8(e);
        const char* raw = la.archive_entry_pathname(e);
        std::string libraryPath = raw ? raw : utf8 ? utf8 : "";
        std::string path = cp932FromUtf8(utf8 ? utf8 : raw ? raw : "");
        // tar and cpio come from Unix, where only '/' separates; the others
        // from DOS and Windows.
        bool unix = s->kind == KIND_TAR || s->kind == KIND_COMPRESSED;
        m->name = splitStoredPath(path, unix ? "/" : "\\/", &m->folders);
        uint64_t size = la.archive_entry_size(e) > 0 ? static_cast<uint64_t>(la.archive_entry_size(e)) : 0;
        s->sizeKnown = la.archive_entry_size_is_set(e) != 0;
        // A hard link comes without data: it holds the bytes of the file it
        // names, read before it.
        s->linkedHeader = 0;
        const char* target = la.archive_entry_hardlink(e);
        auto linked = target && size == 0 ? s->files.find(target) : s->files.end();
        if (type != AE_IFREG && linked == s->files.end()) continue;   // a link to what is not here
        if (linked != s->files.end()) {
            s->linkedHeader = linked->second.header;
            size = linked->second.size;
            s->sizeKnown = true;
        } else if (s->files.size() < LINK_TARGETS_MAX) {
            s->files[libraryPath] = Stored{s->headers, size};
        }
        m->size = size;
        m->packed = size;
        m->mtime = la.archive_entry_mtime(e);
        m->stamp = unixStampText(m->mtime);
        int format = la.archive_format(s->reader) & ARCHIVE_FORMAT_BASE_MASK;
        m->method = s->kind == KIND_7Z                   ? "-7z-"
                    : s->kind == KIND_RAR                ? "-rar-"
                    : s->kind == KIND_CAB                ? "-cab-"
                    : format == ARCHIVE_FORMAT_CPIO      ? "-cpio-"
                                                         : "-tar-";
        return true;
    }
}

void kindClose(void* state);

// A hard link's bytes: those of the file it names, read by a second pass of
// the library up to that file's header.
std::string writeLinked(const State* s, const Member& m, int fd)
{
    std::string damage;
    State* other = static_cast<State*>(kindOpen(s->file, s->kind, &damage));
    std::string failed =
        damage.empty() ? libarchiveCopyAtHeader(other, other->headers, s->linkedHeader, fd, m.size) : damage;
    kindClose(other);
    return failed;
}

std::string kindWrite(void* state, const Member& m, int fd)
{
    State* s = static_cast<State*>(state);
    if (!s->reader) return "damaged";
    Utf8Scope scope;
    if (s->linkedHeader) return writeLinked(s, m, fd);
    return libarchiveCopyData(s, fd, s->sizeKnown, m.size);
}

void kindClose(void* state)
{
    State* s = static_cast<State*>(state);
    libarchiveDrop(s);
    delete s;
}

} // namespace

extern const Reader SEVENZIP_READER = {"7-Zip archive", SEVENZIP_EXTENSIONS, "not a 7-Zip archive", KIND_7Z, false,
                                       sevenZipBid,     kindOpen,            kindNext,              kindWrite, kindClose};
extern const Reader RAR_READER = {"RAR archive", RAR_EXTENSIONS, "not a RAR archive", KIND_RAR, false,
                                  rarBid,        kindOpen,       kindNext,            kindWrite, kindClose};
extern const Reader CAB_READER = {"CAB archive", CAB_EXTENSIONS, "not a CAB archive", KIND_CAB, false,
                                  cabBid,        kindOpen,       kindNext,            kindWrite, kindClose};
extern const Reader TAR_READER = {"tar or cpio archive", TAR_EXTENSIONS, "not a tar or cpio archive", KIND_TAR, false,
                                  tarBid,                kindOpen,       kindNext,                    kindWrite, kindClose};
extern const Reader COMPRESSED_READER = {"compressed file", COMPRESSED_EXTENSIONS, "not a compressed file",
                                         KIND_COMPRESSED,   false,                 compressedBid,
                                         kindOpen,          kindNext,              kindWrite,
                                         kindClose};
