// Reading an archive with liblhasa through our own input stream, so that we
// know at every moment which file offset the library has reached.
#include "archive.h"

#include <errno.h>
#include <stdarg.h>
#include <fcntl.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>

#include "core/sjis.h"

namespace {

// Fills the whole buffer unless the file ends; liblhasa treats anything
// shorter than asked for as the end.
int streamRead(void* handle, void* buf, size_t len)
{
    Archive* a = static_cast<Archive*>(handle);
    size_t got = 0;
    while (got < len) {
        ssize_t n = archiveReadAt(a, static_cast<char*>(buf) + got, len - got, a->pos);
        if (n < 0) {
            if (errno == EINTR) continue;
            a->readError = true;
            return got > 0 ? static_cast<int>(got) : -1;
        }
        if (n == 0) {
            a->shortRead = true;
            break;
        }
        got += static_cast<size_t>(n);
        a->pos += n;
    }
    return static_cast<int>(got);
}

int streamSkip(void* handle, size_t bytes)
{
    Archive* a = static_cast<Archive*>(handle);
    uint64_t left = a->pos < a->size ? static_cast<uint64_t>(a->size - a->pos) : 0;
    a->pos = bytes > left ? a->size : a->pos + static_cast<off_t>(bytes);
    return 1;
}

// The library's own reader strips the MacBinary header MacLHA puts before
// a member's data (OS type 'm') through this decoder; not in its public
// headers, but exported, and used here so that a member extracts exactly as
// the library's reader would give it.
extern "C" LHADecoder* lha_macbinary_passthrough(LHADecoder* decoder, LHAFileHeader* header);

const LHAInputStreamType STREAM_TYPE = {streamRead, streamSkip, nullptr};

bool readByte(Archive* a, off_t at, unsigned char* out)
{
    return archiveReadAt(a, out, 1, at) == 1;
}

// True when the file starts like an LZH header ("-lh?-" at offset 2), so a
// failure there is a damaged archive rather than some other file.
bool startsLikeHeader(Archive* a)
{
    unsigned char b[7];
    if (archiveReadAt(a, b, sizeof b, 0) != static_cast<ssize_t>(sizeof b)) return false;
    return b[2] == '-' && b[6] == '-' && b[3] == 'l';
}

uint32_t littleEndian(const uint8_t* p, size_t bytes)
{
    uint32_t v = 0;
    for (size_t i = bytes; i > 0; --i) v = (v << 8) | p[i - 1];
    return v;
}

}  // namespace

// The file name field of the header: the level 0/1 name field, replaced by an
// extended "file name" header (type 1) when there is one.
std::string storedPathName(const LHAFileHeader* h)
{
    const uint8_t* raw = h->raw_data;
    size_t len = h->raw_data_len;
    std::string name;
    bool have = false;
    size_t off = 0, field = 2;
    switch (h->header_level) {
    case 0:
    case 1:
        if (len >= 22 && 22u + raw[21] <= len) {
            name.assign(reinterpret_cast<const char*>(raw + 22), raw[21]);
            have = true;
        }
        off = h->header_level == 1 && len > 0 ? raw[0] : len;
        break;
    case 2:
        off = 24;
        break;
    case 3:
        off = 28;
        field = 4;
        break;
    default:
        off = len;
        break;
    }
    while (off + field <= len) {
        size_t size = littleEndian(raw + off, field);
        if (size == 0 || size < field + 1 || size > len - off) break;
        if (raw[off + field] == 1) {
            name.assign(reinterpret_cast<const char*>(raw + off + field + 1), size - field - 1);
            have = true;
        }
        off += size;
    }
    if (!have && h->filename) name = h->filename;
    // Amiga archivers store a file comment after a NUL in the name field;
    // the name ends there, as it does for the library.
    size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    return name;
}

namespace {

struct DataSource {
    Archive* archive;
    off_t pos;
    uint64_t left;
};

size_t dataRead(void* buf, size_t len, void* user)
{
    DataSource* s = static_cast<DataSource*>(user);
    if (len > s->left) len = static_cast<size_t>(s->left);
    size_t got = 0;
    while (got < len) {
        ssize_t n = archiveReadAt(s->archive, static_cast<char*>(buf) + got, len - got, s->pos);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
        s->pos += n;
    }
    s->left -= got;
    return got;
}

bool writeAll(int fd, const uint8_t* p, size_t n)
{
    while (n > 0) {
        ssize_t w = write(fd, p, n);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        p += w;
        n -= static_cast<size_t>(w);
    }
    return true;
}

// Most archives are small; one read brings in all their headers.
constexpr size_t HEAD_BYTES = 64 * 1024;

} // namespace

ssize_t archiveReadAt(Archive* a, void* buf, size_t len, off_t at)
{
    if (at >= 0 && static_cast<uint64_t>(at) < a->head.size()) {
        size_t n = a->head.size() - static_cast<size_t>(at);
        if (n > len) n = len;
        memcpy(buf, a->head.data() + at, n);
        return static_cast<ssize_t>(n);
    }
    return pread(a->fd, buf, len, at);
}

void archiveSay(const Archive* a, const char* format, ...)
{
    if (a->errFd < 0) return;
    char text[1024];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    dprintf(a->errFd, "zek-lha: %s\n", text);
}

bool archiveOpen(Archive* a, const char* path)
{
    // Non-blocking, so that a FIFO named as an archive cannot hang us.
    a->fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (a->fd < 0) {
        archiveSay(a, "%s: %s", printableText(path).c_str(), strerror(errno));
        return false;
    }
    struct stat st;
    if (fstat(a->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        archiveSay(a, "%s: not a regular file", printableText(path).c_str());
        archiveClose(a);
        return false;
    }
    a->size = st.st_size;
    a->head.resize(static_cast<uint64_t>(a->size) < HEAD_BYTES ? static_cast<size_t>(a->size) : HEAD_BYTES);
    size_t got = 0;
    while (got < a->head.size()) {
        ssize_t n = pread(a->fd, a->head.data() + got, a->head.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        got += static_cast<size_t>(n);
    }
    a->head.resize(got);
    a->stream = lha_input_stream_new(&STREAM_TYPE, a);
    a->reader = a->stream ? lha_reader_new(a->stream) : nullptr;
    if (!a->reader) {
        archiveSay(a, "out of memory");
        archiveClose(a);
        return false;
    }
    lha_reader_set_dir_policy(a->reader, LHA_READER_DIR_PLAIN);
    return true;
}

LHAFileHeader* archiveNext(Archive* a)
{
    a->current = nullptr;
    if (a->end != ARCHIVE_MORE) return nullptr;
    // Where the next header must start; a zero byte there is the end mark
    // (a zero first byte is never a header: writers pad level 2 headers to
    // avoid it), and whatever follows it is not ours to read.
    off_t at = a->headers > 0 ? a->nextHeader : 0;
    unsigned char first = 1;
    if (at > a->size) {
        a->end = ARCHIVE_TRUNCATED;
        return nullptr;
    }
    // At the start only the one-byte empty archive counts: other files
    // may hold an archive further on (self-extracting ones do).
    if (at == a->size || (readByte(a, at, &first) && first == 0 && (a->headers > 0 || a->size == 1))) {
        a->end = ARCHIVE_CLEAN;
        return nullptr;
    }
    a->shortRead = false;
    LHAFileHeader* h = lha_reader_next_file(a->reader);
    if (!h) {
        if (a->readError)
            a->end = ARCHIVE_READ_ERROR;
        else if (a->headers == 0 && !startsLikeHeader(a))
            a->end = ARCHIVE_NOT_LZH;
        else
            a->end = a->shortRead ? ARCHIVE_TRUNCATED : ARCHIVE_BAD_HEADER;
        return nullptr;
    }
    a->headers++;
    a->current = h;
    a->dataStart = a->pos;
    uint64_t left = a->pos < a->size ? static_cast<uint64_t>(a->size - a->pos) : 0;
    a->nextHeader = h->compressed_length > left ? a->size + 1
                                                : a->pos + static_cast<off_t>(h->compressed_length);
    return h;
}

void archiveClose(Archive* a)
{
    if (a->reader) lha_reader_free(a->reader);
    if (a->stream) lha_input_stream_free(a->stream);
    if (a->fd >= 0) close(a->fd);
    a->reader = nullptr;
    a->stream = nullptr;
    a->fd = -1;
}

const char* archiveEndText(ArchiveEnd end)
{
    switch (end) {
    case ARCHIVE_MORE:
    case ARCHIVE_CLEAN: return "";
    case ARCHIVE_TRUNCATED: return "archive is truncated";
    case ARCHIVE_BAD_HEADER: return "bad member header (damaged archive)";
    case ARCHIVE_NOT_LZH: return "not an LZH archive";
    case ARCHIVE_READ_ERROR: return "read error";
    }
    return "";
}

std::string archiveDecode(Archive* a, int fd)
{
    const LHAFileHeader* h = a->current;
    if (!h) return "no member";
    if (a->nextHeader > a->size) return "data cut short (archive is truncated)";
    LHADecoderType* type = lha_decoder_for_name(const_cast<char*>(h->compress_method));
    if (!type) return "unknown compression method " + printableText(h->compress_method);
    DataSource src{a, a->dataStart, h->compressed_length};
    LHADecoder* d = lha_decoder_new(type, dataRead, &src, h->length);
    if (!d) return "out of memory";
    // Length and CRC are those of the whole decoded stream, MacBinary
    // header included; only the data fork is written.
    LHADecoder* out = d;
    if (h->os_type == LHA_OS_TYPE_MACOS) {
        out = lha_macbinary_passthrough(d, const_cast<LHAFileHeader*>(h));
        if (!out) {
            lha_decoder_free(d);
            return "data is damaged (MacBinary header cut short)";
        }
    }
    static uint8_t buf[64 * 1024];
    std::string problem;
    for (;;) {
        size_t n = lha_decoder_read(out, buf, sizeof buf);
        if (n == 0) break;
        if (fd >= 0 && !writeAll(fd, buf, n)) {
            problem = std::string("write error: ") + strerror(errno);
            break;
        }
    }
    if (problem.empty()) {
        if (lha_decoder_get_length(d) != h->length)
            problem = "data is damaged (length does not match)";
        else if (lha_decoder_get_crc(d) != h->crc)
            problem = "CRC error";
    }
    if (out != d) lha_decoder_free(out);
    lha_decoder_free(d);
    return problem;
}

bool isDirectoryEntry(const LHAFileHeader* h)
{
    return strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0;
}

std::string foldCaseSjis(const std::string& s)
{
    std::string out = s;
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        if (isLeadByte(c) && i + 1 < out.size())
            ++i;
        else if (c >= 'a' && c <= 'z')
            out[i] = static_cast<char>(c - 'a' + 'A');
    }
    return out;
}
