/*
 * Binds libarchive's functions into the table `la` at run time and feeds the library from a
 * ContainerFile through callbacks that share one position, the source's `pos`. loadLibarchive has
 * to succeed before anything that calls through `la`, whose pointers start out null. A read starts
 * at `pos` and moves it on, while a skip or seek changes it without reading. Member data then goes
 * from the library to a descriptor, and failures come back as text, with an empty string for
 * success.
 */
#include "libarchive_api.h"

#include <dlfcn.h>
#include <iconv.h>
#include <stdio.h>

#include "core/utf8.h"

LibarchiveApi la;

bool loadLibarchive()
{
    static int state = 0;   // 0 not tried, 1 loaded, -1 missing
    if (state != 0) return state > 0;
    // Set before the attempt, so that every early return below is remembered as a failure and
    // later calls don't try again.
    state = -1;
    void* lib = dlopen("libarchive.so.13", RTLD_NOW | RTLD_LOCAL);
    if (!lib) lib = dlopen("libarchive.so", RTLD_NOW | RTLD_LOCAL);
    if (!lib) return false;
#define LIBARCHIVE_LOAD(name)                                                                      \
    la.name = reinterpret_cast<decltype(&::name)>(dlsym(lib, #name));                              \
    if (!la.name) return false;
    LIBARCHIVE_FUNCTIONS(LIBARCHIVE_LOAD)
#undef LIBARCHIVE_LOAD
    state = 1;
    return true;
}

la_ssize_t libarchiveRead(struct archive*, void* source, const void** buffer)
{
    LibarchiveSource* s = static_cast<LibarchiveSource*>(source);
    // The library gets a pointer into s->block, not a copy: the next read overwrites those bytes.
    long n = containerFileReadSome(s->file, s->block, sizeof s->block, s->pos);
    *buffer = s->block;
    if (n < 0) return -1;
    s->pos += static_cast<uint64_t>(n);
    return n;
}

la_int64_t libarchiveSkip(struct archive*, void* source, la_int64_t request)
{
    LibarchiveSource* s = static_cast<LibarchiveSource*>(source);
    uint64_t left = s->pos < s->file->size ? s->file->size - s->pos : 0;
    // Clamped to what is left: at 900 of 1000 bytes, a request for 300 moves 100 and returns 100.
    uint64_t n = request < 0 ? 0 : static_cast<uint64_t>(request) > left ? left : static_cast<uint64_t>(request);
    s->pos += n;
    return static_cast<la_int64_t>(n);
}

la_int64_t libarchiveSeek(struct archive*, void* source, la_int64_t offset, int whence)
{
    LibarchiveSource* s = static_cast<LibarchiveSource*>(source);
    int64_t base = whence == SEEK_SET ? 0 : whence == SEEK_CUR ? static_cast<int64_t>(s->pos)
                                                               : static_cast<int64_t>(s->file->size);
    int64_t to = base + offset;
    if (to < 0) return ARCHIVE_FATAL;
    s->pos = static_cast<uint64_t>(to);
    return to;
}

std::string libarchiveError(const LibarchiveSource* s, const char* fallback)
{
    const char* e = la.archive_error_string(s->reader);
    return e && *e ? e : fallback;
}

void libarchiveDrop(LibarchiveSource* s)
{
    if (s->reader) la.archive_read_free(s->reader);
    s->reader = nullptr;
}

std::string libarchiveCopyData(LibarchiveSource* s, int fd, bool sizeKnown, uint64_t size)
{
    char buf[65536];
    uint64_t written = 0;
    while (true) {
        la_ssize_t n = la.archive_read_data(s->reader, buf, sizeof buf);
        if (n == 0) break;
        if (n < 0) return libarchiveError(s, "damaged");
        std::string why = writeMemberData(fd, buf, static_cast<size_t>(n));
        if (!why.empty()) return why;
        written += static_cast<uint64_t>(n);
        // Ends an overlong member early; the block that passed the size is already written, and
        // the check below reports the mismatch.
        if (sizeKnown && written > size) break;
    }
    // The library gives what it finds: a member whose data is missing
    // comes out short, without an error.
    if (sizeKnown && written != size) return "data is damaged (length does not match)";
    return "";
}

std::string cp932FromUtf8(const std::string& utf8)
{
    bool ascii = true;
    for (char ch : utf8)
        if (static_cast<unsigned char>(ch) >= 0x80) ascii = false;
    if (ascii || !isUtf8(utf8.data(), utf8.size())) return utf8;
    static iconv_t cd = iconv_open("CP932", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) return utf8;
    // The descriptor is kept between calls, so any state left by an earlier conversion is reset
    // first.
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    std::string out(utf8.size() * 2 + 8, '\0');
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* dst = out.data();
    if (iconv(cd, &in, &inLeft, &dst, &outLeft) == static_cast<size_t>(-1)) return utf8;
    // Cuts off the unused room: one three-byte kana gets a 14-byte buffer, leaves 12 and yields 2.
    out.resize(out.size() - outLeft);
    return out;
}

std::string libarchiveCopyAtHeader(LibarchiveSource* s, uint64_t read, uint64_t header, int fd, uint64_t size)
{
    // With `read` 2 and `header` 5, two headers are passed over and the fifth one's data is
    // copied; a `read` already at `header` copies nothing and gives "damaged".
    while (s->reader && read < header) {
        struct archive_entry* e = nullptr;
        int r = la.archive_read_next_header(s->reader, &e);
        if (r != ARCHIVE_OK && r != ARCHIVE_WARN) break;
        if (++read == header) return libarchiveCopyData(s, fd, true, size);
    }
    return "damaged";
}
