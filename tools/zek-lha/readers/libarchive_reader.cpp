// The ISO 9660 and ZIP reader, over libarchive. The library is loaded only
// when such a container is opened: it brings a dozen shared libraries with
// it, and listing an LZH archive must stay quick to start. It reads the
// container through our own callbacks, from the head already read. Member
// names are made CP932, as the listing wants them: a ZIP name is taken from
// its local header as stored (Shift-JIS unless the UTF-8 flag or a Unicode
// path field says otherwise); ISO names come as UTF-8 (Joliet, Rock Ridge) or
// plain ASCII, and only '/' separates their components.
#include ZEK_LIBARCHIVE_HEADER
#include ZEK_LIBARCHIVE_ENTRY_HEADER
#include <dlfcn.h>
#include <iconv.h>
#include <locale.h>
#include <string.h>

#include <string>
#include <unordered_set>

#include "core/container_kinds.h"
#include "core/utf8.h"
#include "disk_image.h"
#include "reader.h"

namespace {

enum { FORMAT_ZIP, FORMAT_ISO };

// A kind no extension names: a program is tried as any kind it may carry.
const char* const NO_EXTENSIONS[] = {nullptr};

#define LA_FUNCTIONS(X)                                                                            \
    X(archive_read_new)                                                                            \
    X(archive_read_support_format_iso9660)                                                         \
    X(archive_read_support_format_zip)                                                             \
    X(archive_read_set_callback_data)                                                              \
    X(archive_read_set_read_callback)                                                              \
    X(archive_read_set_seek_callback)                                                              \
    X(archive_read_set_skip_callback)                                                              \
    X(archive_read_open1)                                                                          \
    X(archive_read_next_header)                                                                    \
    X(archive_read_data)                                                                           \
    X(archive_read_free)                                                                           \
    X(archive_read_header_position)                                                                \
    X(archive_error_string)                                                                        \
    X(archive_entry_pathname)                                                                      \
    X(archive_entry_pathname_utf8)                                                                 \
    X(archive_entry_filetype)                                                                      \
    X(archive_entry_size)                                                                          \
    X(archive_entry_size_is_set)                                                                   \
    X(archive_entry_mtime)

struct Api {
#define LA_FIELD(name) decltype(&::name) name = nullptr;
    LA_FUNCTIONS(LA_FIELD)
#undef LA_FIELD
};

Api la;

bool loadApi()
{
    static int state = 0;   // 0 not tried, 1 loaded, -1 missing
    if (state != 0) return state > 0;
    state = -1;
    void* lib = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libarchive.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
#define LA_LOAD(name)                                                                              \
    la.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                              \
    if (!la.name) return false;
    LA_FUNCTIONS(LA_LOAD)
#undef LA_LOAD
    state = 1;
    return true;
}

struct State {
    ContainerFile* file = nullptr;
    int format = FORMAT_ZIP;
    struct archive* reader = nullptr;
    uint64_t pos = 0;              // where the library reads next
    bool sizeKnown = false;        // the current member declares its size
    // An ISO image's file paths so far: one met again means the library is
    // reading a directory again (a file at extent 0 makes it loop so).
    std::unordered_set<std::string> seen;
    char block[64 * 1024];
};

// ---- The library reads the container through these.

la_ssize_t onRead(struct archive*, void* data, const void** buffer)
{
    State* s = static_cast<State*>(data);
    long n = containerFileReadSome(s->file, s->block, sizeof s->block, s->pos);
    *buffer = s->block;
    if (n < 0) return -1;
    s->pos += static_cast<uint64_t>(n);
    return n;
}

la_int64_t onSkip(struct archive*, void* data, la_int64_t request)
{
    State* s = static_cast<State*>(data);
    uint64_t left = s->pos < s->file->size ? s->file->size - s->pos : 0;
    uint64_t n = request < 0 ? 0 : static_cast<uint64_t>(request) > left ? left : static_cast<uint64_t>(request);
    s->pos += n;
    return static_cast<la_int64_t>(n);
}

la_int64_t onSeek(struct archive*, void* data, la_int64_t offset, int whence)
{
    State* s = static_cast<State*>(data);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->pos)
                                                               : static_cast<int64_t>(s->file->size);
    int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    s->pos = static_cast<uint64_t>(to);
    return to;
}

// The CP932 form of a UTF-8 name; the bytes unchanged when it has none.
std::string cp932FromUtf8(const std::string& utf8)
{
    bool ascii = true;
    for (char ch : utf8)
        if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
    if (ascii || !isUtf8(utf8.data(), utf8.size())) return utf8;
    static iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* dst = out.data();
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) return utf8;
    out.resize(out.size() - outLeft);
    return out;
}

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

// libarchive turns Joliet's UTF-16 names into the locale's multibyte form:
// while it works, that form is UTF-8, whatever the user's locale.
struct Utf8Scope {
    locale_t old = nullptr;
    Utf8Scope()
    {
        static locale_t utf8 = newlocale(LC_CTYPE_MASK, "C.UTF-8", nullptr);
        if (utf8) old = uselocale(utf8);
    }
    ~Utf8Scope()
    {
        if (old) uselocale(old);
    }
};

std::string errorText(const State* s, const char* fallback)
{
    const char* e = la.archive_error_string(s->reader);
    return e && *e ? e : fallback;
}

void dropReader(State* s)
{
    if (s->reader) la.archive_read_free(s->reader);
    s->reader = nullptr;
}

// ---- The reader's operations.

Bid zipBid(const ContainerFile* head)
{
    const unsigned char* b = reinterpret_cast<const unsigned char*>(head->bytes.data());
    return head->bytes.size() >= 4 && b[0] == 'P' && b[1] == 'K' &&
                   ((b[2] == 3 && b[3] == 4) || (b[2] == 5 && b[3] == 6) || (b[2] == 7 && b[3] == 8))
               ? BID_SURE
               : BID_NONE;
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

void* laOpen(ContainerFile* file, int format, std::string* damage)
{
    State* s = new State;
    s->file = file;
    s->format = format;
    if (format == FORMAT_ISO && !isoRootsInside(file)) {
        // Said, and what the library still finds is listed.
        *damage = "the image is cut short (its root directory lies past the end)";
    }
    if (!loadApi()) {
        *damage = "cannot load libarchive";
        return s;
    }
    Utf8Scope scope;
    s->reader = la.archive_read_new();
    if (!s->reader) {
        *damage = "out of memory";
        return s;
    }
    if (format == FORMAT_ZIP)
        la.archive_read_support_format_zip(s->reader);
    else
        la.archive_read_support_format_iso9660(s->reader);
    la.archive_read_set_callback_data(s->reader, s);
    la.archive_read_set_read_callback(s->reader, onRead);
    la.archive_read_set_skip_callback(s->reader, onSkip);
    la.archive_read_set_seek_callback(s->reader, onSeek);
    if (la.archive_read_open1(s->reader) != ARCHIVE_OK) {
        *damage = errorText(s, "cannot be read");
        dropReader(s);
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
            *damage = errorText(s, "damaged");
            dropReader(s);
            return false;
        }
        if (la.archive_entry_filetype(e) != AE_IFREG) continue;   // directories, links
        std::string path;
        uint64_t size = la.archive_entry_size(e) > 0 ? static_cast<uint64_t>(la.archive_entry_size(e)) : 0;
        m->packed = size;
        bool local = s->format == FORMAT_ZIP &&
                     zipLocalHeader(s->file, la.archive_read_header_position(s->reader), &path, &m->packed);
        if (!local) {
            const char* utf8 = la.archive_entry_pathname_utf8(e);
            const char* raw = la.archive_entry_pathname(e);
            path = cp932FromUtf8(utf8 ? utf8 : raw ? raw : "");
        }
        if (s->format == FORMAT_ISO && !s->seen.insert(path).second) {
            *damage = "a directory is read again and again (damaged)";
            dropReader(s);
            return false;
        }
        // ISO names are components between '/': a '\\' (Rock Ridge allows
        // it) is part of one.
        m->name = splitStoredPath(path, s->format == FORMAT_ZIP ? "\\/\xFF" : "/", &m->folders);
        s->sizeKnown = la.archive_entry_size_is_set(e) != 0;
        m->size = size;
        m->mtime = la.archive_entry_mtime(e);
        m->stamp = unixStampText(m->mtime);
        m->method = s->format == FORMAT_ZIP ? "-zip-" : "-iso-";
        return true;
    }
}

std::string laWrite(void* state, const Member& m, int fd)
{
    State* s = static_cast<State*>(state);
    if (!s->reader) return "damaged";
    Utf8Scope scope;
    char buf[65536];
    uint64_t written = 0;
    while (true) {
        la_ssize_t n = la.archive_read_data(s->reader, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) return errorText(s, "damaged");
        std::string why = writeMemberData(fd, buf, static_cast<size_t>(n));
        if (!why.empty()) return why;
        written += static_cast<uint64_t>(n);
        if (s->sizeKnown && written > m.size) break;
    }
    // The library gives what it finds: a member whose data is missing
    // comes out short, without an error.
    if (s->sizeKnown && written != m.size) return "data is damaged (length does not match)";
    return "";
}

void laClose(void* state)
{
    State* s = static_cast<State*>(state);
    dropReader(s);
    delete s;
}

} // namespace

extern const Reader ZIP_READER = {"ZIP archive", ZIP_EXTENSIONS, "not a ZIP archive", FORMAT_ZIP, false, zipBid,
                                  laOpen,        laNext,         laWrite,             laClose};
extern const Reader SFX_ZIP_READER = {"self-extracting ZIP archive", NO_EXTENSIONS, "not a ZIP archive", FORMAT_ZIP,
                                      false, sfxZipBid, laOpen, laNext, laWrite, laClose};
extern const Reader ISO_READER = {"ISO 9660 image", ISO_EXTENSIONS, "not an ISO 9660 image", FORMAT_ISO, false, isoBid,
                                  laOpen,           laNext,         laWrite,                 laClose};
