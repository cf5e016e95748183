// zek-lha: ISO 9660 images and ZIP archives, read with libarchive. The
// library is loaded only when such a container is opened: it brings a dozen
// shared libraries with it, and listing an LZH archive must stay quick to
// start. Member names are made CP932, as the listing wants them: a ZIP
// name is taken from its local header as stored (Shift-JIS unless the UTF-8
// flag or a Unicode path field says otherwise); ISO names come as UTF-8
// (Joliet, Rock Ridge) or plain ASCII.
#include ZEK_LIBARCHIVE_HEADER
#include ZEK_LIBARCHIVE_ENTRY_HEADER
#include <dlfcn.h>
#include <errno.h>
#include <iconv.h>
#include <locale.h>
#include <string.h>
#include <unistd.h>

#include "archive.h"
#include "container.h"
#include "listing.h"
#include "core/utf8.h"

namespace {

#define LA_FUNCTIONS(X)                                                                            \
    X(archive_read_new)                                                                            \
    X(archive_read_support_format_iso9660)                                                         \
    X(archive_read_support_format_zip)                                                             \
    X(archive_read_open_filename)                                                                  \
    X(archive_read_next_header)                                                                    \
    X(archive_read_data)                                                                           \
    X(archive_read_free)                                                                           \
    X(archive_read_header_position)                                                                \
    X(archive_error_string)                                                                        \
    X(archive_entry_pathname)                                                                      \
    X(archive_entry_pathname_utf8)                                                                 \
    X(archive_entry_filetype)                                                                      \
    X(archive_entry_size)                                                                          \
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
bool zipLocalHeader(const Container* c, int64_t at, std::string* name, uint64_t* packed)
{
    unsigned char h[30];
    if (at < 0 || !imageFileRead(&c->file, h, sizeof h, static_cast<uint64_t>(at)) ||
        memcmp(h, "PK\3\4", 4) != 0)
        return false;
    unsigned flags = le16(h + 6);
    uint32_t nameLength = le16(h + 26), extraLength = le16(h + 28);
    std::string stored(nameLength, '\0'), extra(extraLength, '\0');
    if (!imageFileRead(&c->file, stored.data(), nameLength, static_cast<uint64_t>(at) + 30) ||
        !imageFileRead(&c->file, extra.data(), extraLength, static_cast<uint64_t>(at) + 30 + nameLength))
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

std::string errorText(Container* c, const char* fallback)
{
    const char* e = la.archive_error_string(c->reader);
    return e && *e ? e : fallback;
}

} // namespace

bool refuseLibraryReaders = false;
bool libraryReaderWanted = false;

bool libarchiveOpen(Container* c, const char* path)
{
    if (refuseLibraryReaders) {
        libraryReaderWanted = true;
        c->damage = "read by the archiver child";
        return true;
    }
    if (!loadApi()) {
        c->damage = "cannot load libarchive";
        return true;
    }
    // The local headers of ZIP members are read straight from the file.
    if (c->kind == CONTAINER_ZIP && !imageFileOpen(&c->file, path)) {
        c->damage = strerror(errno);
        return true;
    }
    Utf8Scope scope;
    c->reader = la.archive_read_new();
    if (!c->reader) {
        c->damage = "out of memory";
        return true;
    }
    if (c->kind == CONTAINER_ZIP)
        la.archive_read_support_format_zip(c->reader);
    else
        la.archive_read_support_format_iso9660(c->reader);
    if (la.archive_read_open_filename(c->reader, path, 65536) != ARCHIVE_OK) {
        c->damage = errorText(c, "cannot be read");
        la.archive_read_free(c->reader);
        c->reader = nullptr;
    }
    return true;
}

bool libarchiveNext(Container* c, ContainerMember* m)
{
    if (!c->reader) return false;
    Utf8Scope scope;
    while (true) {
        struct archive_entry* e = nullptr;
        int r = la.archive_read_next_header(c->reader, &e);
        if (r == ARCHIVE_EOF) return false;
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) {
            c->damage = errorText(c, "damaged");
            la.archive_read_free(c->reader);
            c->reader = nullptr;
            return false;
        }
        if (la.archive_entry_filetype(e) != AE_IFREG) continue;   // directories, links
        *m = ContainerMember();
        std::string path;
        uint64_t size = la.archive_entry_size(e) > 0 ? static_cast<uint64_t>(la.archive_entry_size(e)) : 0;
        m->packed = size;
        bool local = c->kind == CONTAINER_ZIP &&
                     zipLocalHeader(c, la.archive_read_header_position(c->reader), &path, &m->packed);
        if (!local) {
            const char* utf8 = la.archive_entry_pathname_utf8(e);
            const char* raw = la.archive_entry_pathname(e);
            path = cp932FromUtf8(utf8 ? utf8 : raw ? raw : "");
        }
        m->name = path;   // the whole stored path: safeMemberName takes it apart
        m->size = size;
        m->mtime = la.archive_entry_mtime(e);
        m->stamp = unixStampText(m->mtime);
        m->method = c->kind == CONTAINER_ZIP ? "-zip-" : "-iso-";
        return true;
    }
}

std::string libarchiveWrite(Container* c, int fd)
{
    if (!c->reader) return "damaged";
    Utf8Scope scope;
    char buf[65536];
    while (true) {
        la_ssize_t n = la.archive_read_data(c->reader, buf, sizeof buf);
        if (n == 0) return "";
        if (n < 0) return errorText(c, "damaged");
        for (la_ssize_t done = 0; done < n;) {
            ssize_t k = write(fd, buf + done, static_cast<size_t>(n - done));
            if (k < 0 && errno == EINTR) continue;
            if (k <= 0) return std::string("write error: ") + strerror(errno);
            done += k;
        }
    }
}

void libarchiveClose(Container* c)
{
    if (c->reader) la.archive_read_free(c->reader);
    c->reader = nullptr;
}
