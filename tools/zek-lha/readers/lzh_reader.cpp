// The LZH reader: liblhasa parses the headers and decodes the data; this
// layer feeds it the archive file through our own input stream (so we know
// at every moment which offset the library has reached), tells a clean end
// from a broken one, and takes member names from the raw header bytes, since
// the library folds all-caps DOS names to lower case and splits Shift-JIS
// names at trail bytes that happen to be a backslash.
#include <lhasa.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "core/container_kinds.h"
#include "member_name.h"
#include "reader.h"

namespace {

// How reading the member headers ended.
enum ArchiveEnd {
    ARCHIVE_MORE,         // not ended yet
    ARCHIVE_CLEAN,        // end mark or end of file after a whole member
    ARCHIVE_TRUNCATED,    // the file ends inside a header or a member's data
    ARCHIVE_BAD_HEADER,   // a header that fails its checks
    ARCHIVE_NOT_LZH,      // no LZH header at the start
    ARCHIVE_READ_ERROR,   // the file could not be read
};

struct Archive {
    const ContainerFile* file = nullptr;
    uint64_t pos = 0;         // file offset of the next byte liblhasa reads
    bool shortRead = false;   // liblhasa asked for bytes beyond the end
    bool readError = false;
    LHAInputStream* stream = nullptr;
    LHAReader* reader = nullptr;
    LHAFileHeader* current = nullptr;
    uint64_t dataStart = 0;   // the current member's compressed data
    uint64_t nextHeader = 0;  // where the next header must begin
    int headers = 0;          // headers read so far
    ArchiveEnd end = ARCHIVE_MORE;
};

long readAt(const Archive* a, void* buf, size_t len, uint64_t at)
{
    return containerFileReadSome(a->file, buf, len, at);
}

// Fills the whole buffer unless the file ends; liblhasa treats anything
// shorter than asked for as the end.
int streamRead(void* handle, void* buf, size_t len)
{
    Archive* a = static_cast<Archive*>(handle);
    long n = readAt(a, buf, len, a->pos);
    if (n < 0) {
        a->readError = true;
        return -1;
    }
    if (static_cast<size_t>(n) < len) a->shortRead = true;
    a->pos += static_cast<uint64_t>(n);
    return static_cast<int>(n);
}

int streamSkip(void* handle, size_t bytes)
{
    Archive* a = static_cast<Archive*>(handle);
    uint64_t left = a->pos < a->file->size ? a->file->size - a->pos : 0;
    a->pos = bytes > left ? a->file->size : a->pos + bytes;
    return 1;
}

// The library's own reader strips the MacBinary header MacLHA puts before
// a member's data (OS type 'm') through this decoder; not in its public
// headers, but exported, and used here so that a member extracts exactly as
// the library's reader would give it.
extern "C" LHADecoder* lha_macbinary_passthrough(LHADecoder* decoder, LHAFileHeader* header);

const LHAInputStreamType STREAM_TYPE = {streamRead, streamSkip, nullptr};

// "-lh?-", "-lz?-" or "-pm?-" at offset 2.
bool headerSignature(const unsigned char* b) { return b[2] == '-' && b[6] == '-' && (b[3] == 'l' || b[3] == 'p'); }

// True when the file starts like an LZH, LArc or PMarc header, so a
// failure there is a damaged archive rather than some other file.
bool startsLikeHeader(const Archive* a)
{
    unsigned char b[7];
    if (readAt(a, b, sizeof b, 0) != static_cast<long>(sizeof b)) return false;
    return headerSignature(b);
}

uint32_t littleEndian(const uint8_t* p, size_t bytes)
{
    uint32_t v = 0;
    for (size_t i = bytes; i > 0; --i) v = (v << 8) | p[i - 1];
    return v;
}

// The stored path of the member: the level 0/1 name field, replaced by an
// extended "file name" header (type 1) when there is one, behind the folders
// of an extended "directory name" header (type 2, parts ending in 0xFF).
std::string storedPathName(const LHAFileHeader* h)
{
    const uint8_t* raw = h->raw_data;
    size_t len = h->raw_data_len;
    std::string name, folders;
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
        } else if (raw[off + field] == 2) {
            folders.assign(reinterpret_cast<const char*>(raw + off + field + 1), size - field - 1);
        }
        off += size;
    }
    if (!have && h->filename) name = h->filename;
    // Amiga archivers store a file comment after a NUL in the name field;
    // the name ends there, as it does for the library.
    size_t nul = name.find('\0');
    if (nul != std::string::npos) name.resize(nul);
    nul = folders.find('\0');
    if (nul != std::string::npos) folders.resize(nul);
    if (!folders.empty() && folders.back() != '\xFF' && folders.back() != '/' && folders.back() != '\\') folders += '\xFF';
    return folders + name;
}

const char* endText(ArchiveEnd end)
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

// The length of the level 0 header at `at` when it is a directory entry
// without a name, else 0. LHa for OS-9 and for Unix write one for each
// folder; it is well formed (its checksum holds) and holds no member, but
// the library refuses a level 0 header without a name.
uint64_t bareDirectoryEntry(const Archive* a, uint64_t at)
{
    unsigned char h[256 + 2];
    long got = readAt(a, h, 22, at);
    if (got != 22 || h[0] < 20 || memcmp(h + 2, "-lhd-", 5) != 0 || h[20] != 0 || h[21] != 0) return 0;
    if (littleEndian(h + 7, 4) != 0) return 0;
    size_t length = static_cast<size_t>(h[0]) + 2;
    if (readAt(a, h, length, at) != static_cast<long>(length)) return 0;
    unsigned sum = 0;
    for (size_t i = 2; i < length; ++i) sum += h[i];
    return (sum & 0xFF) == h[1] ? length : 0;
}

// Starts the library afresh at `at`, past headers it would refuse.
bool restartReader(Archive* a, uint64_t at)
{
    if (a->reader) lha_reader_free(a->reader);
    if (a->stream) lha_input_stream_free(a->stream);
    a->pos = at;
    a->stream = lha_input_stream_new(&STREAM_TYPE, a);
    a->reader = a->stream ? lha_reader_new(a->stream) : nullptr;
    if (a->reader) lha_reader_set_dir_policy(a->reader, LHA_READER_DIR_PLAIN);
    return a->reader != nullptr;
}

// The next header (directory entries included), or null at the end; then
// a->end tells why.
LHAFileHeader* nextHeader(Archive* a)
{
    a->current = nullptr;
    if (a->end != ARCHIVE_MORE) return nullptr;
    const uint64_t size = a->file->size;
    // Where the next header must start; a zero byte there is the end mark
    // (a zero first byte is never a header: writers pad level 2 headers to
    // avoid it), and whatever follows it is not ours to read.
    uint64_t at = a->headers > 0 ? a->nextHeader : 0;
    unsigned char first = 1;
    if (at > size) {
        a->end = ARCHIVE_TRUNCATED;
        return nullptr;
    }
    bool passed = false;
    while (at < size) {
        uint64_t length = bareDirectoryEntry(a, at);
        if (length == 0) break;
        at += length;
        a->headers++;
        a->nextHeader = at;
        passed = true;
    }
    if (passed && !restartReader(a, at)) {
        a->end = ARCHIVE_READ_ERROR;
        return nullptr;
    }
    // At the start only the one-byte empty archive counts: other files
    // may hold an archive further on (self-extracting ones do).
    if (at == size || (readAt(a, &first, 1, at) == 1 && first == 0 && (a->headers > 0 || size == 1))) {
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
    uint64_t left = a->pos < size ? size - a->pos : 0;
    a->nextHeader = h->compressed_length > left ? size + 1 : a->pos + h->compressed_length;
    return h;
}

// ---- The listing's fields.

std::string methodText(const char* method)
{
    std::string out;
    for (const char* p = method; *p; ++p) out += (*p > 0x20 && *p < 0x7F) ? *p : '?';
    return out;
}

// Level 0 and 1 headers hold the DOS date and time fields: shown as stored.
// Later levels hold a Unix time: shown in local time.
std::string stampText(const LHAFileHeader* h)
{
    if (h->header_level <= 1 && h->raw_data_len >= 19) {
        const uint8_t* p = h->raw_data + 15;
        return dosStampText(p[2] | (p[3] << 8), p[0] | (p[1] << 8));
    }
    return unixStampText(static_cast<time_t>(h->timestamp));
}

bool isStoredMethod(const char* method)
{
    return strcmp(method, "-lh0-") == 0 || strcmp(method, "-lz4-") == 0 || strcmp(method, "-pm0-") == 0;
}

// ---- Member data.

// The CRC every LZH header holds (polynomial 0xA001, reflected).
uint16_t crc16(uint16_t crc, const unsigned char* p, size_t n)
{
    static uint16_t table[256];
    if (table[1] == 0)
        for (unsigned i = 0; i < 256; ++i) {
            uint16_t c = static_cast<uint16_t>(i);
            for (int k = 0; k < 8; ++k) c = (c & 1) ? static_cast<uint16_t>((c >> 1) ^ 0xA001) : c >> 1;
            table[i] = c;
        }
    while (n--) crc = static_cast<uint16_t>((crc >> 8) ^ table[(crc ^ *p++) & 0xFF]);
    return crc;
}

const char CUT_SHORT[] = "data cut short (archive is truncated)";

// A stored member's bytes, copied as they are and checked against the
// header's CRC.
std::string copyStored(Archive* a, int fd)
{
    const LHAFileHeader* h = a->current;
    static unsigned char buf[64 * 1024];
    uint16_t crc = 0;
    uint64_t at = a->dataStart;
    uint64_t left = h->length;
    while (left > 0) {
        size_t want = left < sizeof buf ? static_cast<size_t>(left) : sizeof buf;
        long n = readAt(a, buf, want, at);
        if (n <= 0) return n < 0 ? "read error" : CUT_SHORT;
        crc = crc16(crc, buf, static_cast<size_t>(n));
        std::string why = writeMemberData(fd, buf, static_cast<size_t>(n));
        if (!why.empty()) return why;
        at += static_cast<uint64_t>(n);
        left -= static_cast<uint64_t>(n);
    }
    return crc == h->crc ? "" : "CRC error";
}

struct DataSource {
    Archive* archive;
    uint64_t pos;
    uint64_t left;
};

size_t dataRead(void* buf, size_t len, void* user)
{
    DataSource* s = static_cast<DataSource*>(user);
    if (len > s->left) len = static_cast<size_t>(s->left);
    long n = readAt(s->archive, buf, len, s->pos);
    if (n <= 0) return 0;
    s->pos += static_cast<uint64_t>(n);
    s->left -= static_cast<uint64_t>(n);
    return static_cast<size_t>(n);
}

// Decodes the current member into fd.
std::string decode(Archive* a, int fd)
{
    const LHAFileHeader* h = a->current;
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
        problem = writeMemberData(fd, buf, n);
        if (!problem.empty()) break;
    }
    if (problem.empty()) {
        if (lha_decoder_get_length(d) != h->length)
            problem = "data is damaged (length does not match)";
        else if (lha_decoder_get_crc(d) != h->crc)
            problem = "CRC error";
        // LHark wrote its own, different -lh7- under the same method name,
        // and nothing in the header tells it apart: such a member fails the
        // same way a damaged one does, so the message says both.
        if (!problem.empty() && std::strcmp(h->compress_method, "-lh7-") == 0)
            problem += ", or the -lh7- of LHark, which is not supported";
    }
    if (out != d) lha_decoder_free(out);
    lha_decoder_free(d);
    return problem;
}

// ---- The reader's operations.

Bid lzhBid(const ContainerFile* head)
{
    const std::string& b = head->bytes;
    return b.size() >= 7 && headerSignature(reinterpret_cast<const unsigned char*>(b.data())) ? BID_SURE
                                                                                             : BID_FALLBACK;
}

void* lzhOpen(ContainerFile* file, int, std::string* damage)
{
    Archive* a = new Archive;
    a->file = file;
    a->stream = lha_input_stream_new(&STREAM_TYPE, a);
    a->reader = a->stream ? lha_reader_new(a->stream) : nullptr;
    if (!a->reader) {
        *damage = "out of memory";
        a->end = ARCHIVE_READ_ERROR;
        return a;
    }
    lha_reader_set_dir_policy(a->reader, LHA_READER_DIR_PLAIN);
    return a;
}

bool lzhNext(void* state, Member* m, std::string* damage)
{
    Archive* a = static_cast<Archive*>(state);
    while (const LHAFileHeader* h = nextHeader(a)) {
        // Directory entries (which also carry Unix links) are not members.
        if (strcmp(h->compress_method, LHA_COMPRESS_TYPE_DIR) == 0) continue;
        m->name = splitStoredPath(storedPathName(h), "\\/\xFF", &m->folders);
        m->size = h->length;
        m->packed = h->compressed_length;
        m->stamp = stampText(h);
        m->mtime = static_cast<time_t>(h->timestamp);
        m->method = methodText(h->compress_method);
        m->stored = isStoredMethod(h->compress_method) && h->os_type != LHA_OS_TYPE_MACOS &&
                    h->length == h->compressed_length;
        return true;
    }
    if (a->end != ARCHIVE_CLEAN && a->end != ARCHIVE_MORE) *damage = endText(a->end);
    return false;
}

std::string lzhWrite(void* state, const Member& m, int fd)
{
    Archive* a = static_cast<Archive*>(state);
    if (!a->current) return "no member";
    if (a->nextHeader > a->file->size) return CUT_SHORT;
    return m.stored ? copyStored(a, fd) : decode(a, fd);
}

void lzhClose(void* state)
{
    Archive* a = static_cast<Archive*>(state);
    if (a->reader) lha_reader_free(a->reader);
    if (a->stream) lha_input_stream_free(a->stream);
    delete a;
}

} // namespace

extern const Reader LZH_READER = {"LZH archive", LZH_EXTENSIONS, "not an LZH archive", 0, true,
                                  lzhBid,        lzhOpen,             lzhNext,              lzhWrite,
                                  lzhClose};
