// libarchive, loaded at run time when a container it reads is opened (it
// brings a dozen shared libraries with it, and listing an LZH archive must
// stay quick to start), and what its readers share: the callbacks through
// which it reads a container from our own file, and names made CP932.
#pragma once

#include ZEK_LIBARCHIVE_HEADER
#include ZEK_LIBARCHIVE_ENTRY_HEADER
#include <locale.h>

#include <string>

#include "reader.h"

#define LIBARCHIVE_FUNCTIONS(X) \
    X(archive_read_new) \
    X(archive_read_support_format_iso9660) \
    X(archive_read_support_format_zip) \
    X(archive_read_support_format_zip_streamable) \
    X(archive_filter_bytes) \
    X(archive_read_set_callback_data) \
    X(archive_read_set_read_callback) \
    X(archive_read_set_seek_callback) \
    X(archive_read_set_skip_callback) \
    X(archive_read_open1) \
    X(archive_read_next_header) \
    X(archive_read_data) \
    X(archive_read_free) \
    X(archive_read_header_position) \
    X(archive_error_string) \
    X(archive_entry_pathname) \
    X(archive_entry_pathname_utf8) \
    X(archive_entry_filetype) \
    X(archive_entry_hardlink) \
    X(archive_entry_size) \
    X(archive_entry_size_is_set) \
    X(archive_entry_mtime) \
    X(archive_read_support_format_7zip) \
    X(archive_read_support_format_rar) \
    X(archive_read_support_format_rar5) \
    X(archive_read_support_format_cab) \
    X(archive_read_support_format_tar) \
    X(archive_read_support_format_cpio) \
    X(archive_read_support_format_raw) \
    X(archive_read_support_filter_gzip) \
    X(archive_read_support_filter_bzip2) \
    X(archive_read_support_filter_xz) \
    X(archive_read_support_filter_lzma) \
    X(archive_read_support_filter_compress) \
    X(archive_read_support_filter_zstd) \
    X(archive_read_support_filter_lzip) \
    X(archive_format)

struct LibarchiveApi {
#define LIBARCHIVE_FIELD(name) decltype(&::name) name = nullptr;
    LIBARCHIVE_FUNCTIONS(LIBARCHIVE_FIELD)
#undef LIBARCHIVE_FIELD
};

extern LibarchiveApi la;

// Loads the library once; false when it or one of its functions is missing.
bool loadLibarchive();

// Where the library reads a container: our file, its place in it, and the
// library's reader over it.
struct LibarchiveSource {
    ContainerFile* file = nullptr;
    uint64_t pos = 0;   // where the library reads next
    struct archive* reader = nullptr;
    char block[64 * 1024];
};

// The library's own words for its last error, or `fallback`.
std::string libarchiveError(const LibarchiveSource* s, const char* fallback);
// Frees the reader, if any.
void libarchiveDrop(LibarchiveSource* s);
// The current member's data into `fd`; a member that declares its size must
// come out at that size.
std::string libarchiveCopyData(LibarchiveSource* s, int fd, bool sizeKnown, uint64_t size);
// A hard link's bytes, from a second reader over the same file: it reads on
// from header `read` (those already read) to header `header` (counted from
// 1), the file the link shares its data with, and copies its `size` bytes.
std::string libarchiveCopyAtHeader(LibarchiveSource* s, uint64_t read, uint64_t header, int fd, uint64_t size);

// The callbacks, given a LibarchiveSource as their data.
la_ssize_t libarchiveRead(struct archive*, void* source, const void** buffer);
la_int64_t libarchiveSkip(struct archive*, void* source, la_int64_t request);
la_int64_t libarchiveSeek(struct archive*, void* source, la_int64_t offset, int whence);

// The CP932 form of a UTF-8 name; the bytes unchanged when it has none (a tar
// or cpio archive made on a Shift-JIS system stores those).
std::string cp932FromUtf8(const std::string& utf8);

// libarchive turns UTF-16 names (Joliet, 7-Zip, RAR 5) into the locale's
// multibyte form: while this stands, that form is UTF-8, whatever the user's
// locale.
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
    Utf8Scope(const Utf8Scope&) = delete;
    Utf8Scope& operator=(const Utf8Scope&) = delete;
};
