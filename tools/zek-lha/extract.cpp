// zek-lha e: extracts named members into the current directory, and only
// there. Each member is decoded by writeMember, checked against its CRC and
// only then put under its name; a failure leaves nothing under that name.
// Exit 0 when every member was written, 75 when one failed for lack of room
// (a full disk or the size limit), else 1.
#include <errno.h>
#include <fcntl.h>
#include <iconv.h>
#include <langinfo.h>
#include <locale.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "archive.h"
#include "listing.h"
#include "member_write.h"
#include "decoder_fault.h"
#include "member_file.h"
#include "core/codesets.h"
#include "core/sjis.h"
#include "core/utf8.h"

namespace {

// ---- Host names: member names are CP932; files get the host charset's form.

iconv_t toHost = reinterpret_cast<iconv_t>(-1);
bool passThrough = true;

void charsetInit()
{
    setlocale(LC_CTYPE, "");
    const char* locale = setlocale(LC_CTYPE, nullptr);
    const char* name = nl_langinfo(CODESET);
    std::string codeset = name ? name : "";
    // A C or POSIX locale (plain ASCII) counts as UTF-8, as it does for zek.
    if (!locale || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0 || isAsciiCodeset(codeset.c_str()))
        codeset = "UTF-8";
    passThrough = isShiftJisFamily(codeset.c_str());
    if (!passThrough) {
        toHost = iconv_open(codeset.c_str(), "CP932");
        if (toHost == reinterpret_cast<iconv_t>(-1)) passThrough = true;
    }
}

bool isAscii(const std::string& s)
{
    for (char c : s)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    return true;
}

// The host form of a CP932 name; a name with no host form keeps its bytes.
std::string hostForm(const std::string& cp932)
{
    if (passThrough || isAscii(cp932)) return cp932;
    iconv(toHost, nullptr, nullptr, nullptr, nullptr);
    std::string out(cp932.size() * 4 + 16, '\0');
    char* in = const_cast<char*>(cp932.data());
    size_t inLeft = cp932.size();
    char* dst = out.data();
    size_t dstLeft = out.size();
    if (iconv(toHost, &in, &inLeft, &dst, &dstLeft) == static_cast<size_t>(-1) ||
        iconv(toHost, nullptr, nullptr, &dst, &dstLeft) == static_cast<size_t>(-1))
        return cp932;
    out.resize(out.size() - dstLeft);
    return out;
}

std::string foldAscii(const std::string& s)
{
    std::string out = s;
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// What is said when the decoder crashes on the member being extracted.
std::string faultText;

// Writes the current member as `name` (host form). Empty text on success.
std::string extractCurrent(Archive* a, const std::string& name, bool* noRoom)
{
    time_t mtime = static_cast<time_t>(a->current->timestamp);
    return writeMember(
        name, a->current->length, mtime,
        [a](int fd) {
            decoderFaultArm(faultText.c_str(), memberDropTempNow);
            std::string why = archiveDecode(a, fd);
            decoderFaultDisarm();
            return why;
        },
        noRoom);
}

struct Request {
    std::string arg;      // as given
    std::string folded;   // its base part, case folded (CP932 rules)
    std::string hostFolded;
    bool done = false;
    bool ok = false;
};

// The name to write when the request names this member, else empty. A name
// too long for a listing line is also known by its listed (cut) form.
std::string matchedName(const Request& r, const std::string& storedPath)
{
    std::string forms[2] = {safeMemberName(storedPath, std::string::npos), safeMemberName(storedPath)};
    for (const std::string& form : forms) {
        if (form.empty()) continue;
        std::string host = hostForm(form);
        if (r.folded == foldCaseSjis(form) || r.hostFolded == foldAscii(host)) return host;
    }
    return "";
}

// The host form of a CP932 text for a message, character by character, so
// one byte without a host form ('?') leaves the rest readable.
std::string messageForm(const std::string& cp932)
{
    if (passThrough || isAscii(cp932)) return cp932;
    std::string out;
    for (size_t i = 0; i < cp932.size();) {
        unsigned char c = static_cast<unsigned char>(cp932[i]);
        size_t n = isLeadByte(c) && i + 1 < cp932.size() ? 2 : 1;
        std::string piece = cp932.substr(i, n);
        std::string host = c < 0x80 ? piece : hostForm(piece);
        out += host == piece && c >= 0x80 ? std::string("?") : host;
        i += n;
    }
    return out;
}

// `name` is a member's stored CP932 name, or a request that may already be
// in the host charset (a UTF-8 one is shown as it is). Nothing in a message
// reaches the terminal as a control.
std::string complaint(const char* archive, const std::string& name, const std::string& why)
{
    std::string shown = !passThrough && isUtf8(name.data(), name.size()) && !isAscii(name) ? name
                                                                        : messageForm(safeMemberName(name, std::string::npos));
    return "zek-lha: " + printableText(archive) + ": " + printableText(shown) + ": " + why + "\n";
}

void complain(const char* archive, const std::string& name, const std::string& why)
{
    fputs(complaint(archive, name, why).c_str(), stderr);
}

// ---- Stored members, without a decoder (see listing.h).

bool isStoredMethod(const char* method)
{
    return strcmp(method, "-lh0-") == 0 || strcmp(method, "-lz4-") == 0 || strcmp(method, "-pm0-") == 0;
}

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

// Copies the current (stored) member's bytes into fd; an empty text when
// they are all there and match the header's CRC.
std::string copyStored(Archive* a, int fd)
{
    const LHAFileHeader* h = a->current;
    if (a->nextHeader > a->size) return "cut short";
    static unsigned char buf[64 * 1024];
    uint16_t crc = 0;
    off_t at = a->dataStart;
    uint64_t left = h->length;
    while (left > 0) {
        size_t want = left < sizeof buf ? static_cast<size_t>(left) : sizeof buf;
        ssize_t n = archiveReadAt(a, buf, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return "cut short";
        crc = crc16(crc, buf, static_cast<size_t>(n));
        const unsigned char* p = buf;
        size_t rest = static_cast<size_t>(n);
        while (rest > 0) {
            ssize_t w = write(fd, p, rest);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return "write error";
            p += w;
            rest -= static_cast<size_t>(w);
        }
        at += n;
        left -= static_cast<uint64_t>(n);
    }
    return crc == h->crc ? "" : "CRC error";
}

Request requestFor(const char* arg)
{
    Request r;
    r.arg = arg;
    r.folded = foldCaseSjis(basePart(r.arg));
    r.hostFolded = foldAscii(basePart(r.arg));
    return r;
}

} // namespace

void extractSetup()
{
    charsetInit();
    memberCatchSignals();
}

std::string requestedName(const std::string& request, const std::string& storedPath)
{
    return matchedName(requestFor(request.c_str()), storedPath);
}

void extractComplain(const char* archive, const std::string& name, const std::string& why)
{
    complain(archive, name, why);
}

int extractStoredMember(const char* path, const char* member)
{
    // The host charset as a zek-lha started now would find it.
    static std::string lastLocale = "\n";
    std::string locale;
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) locale += std::string(getenv(v) ? getenv(v) : "") + "\n";
    if (locale != lastLocale) {
        if (toHost != reinterpret_cast<iconv_t>(-1)) iconv_close(toHost);
        toHost = reinterpret_cast<iconv_t>(-1);
        charsetInit();
        lastLocale = locale;
    }
    Request r = requestFor(member);
    Archive a;
    a.errFd = -1;
    if (!archiveOpen(&a, path)) return -1;
    int status = -1;
    while (const LHAFileHeader* h = archiveNext(&a)) {
        if (isDirectoryEntry(h)) continue;
        std::string name = matchedName(r, storedPathName(h));
        if (name.empty()) continue;
        // The first member of the name is the one `e` extracts. MacLHA's data
        // goes through the library's MacBinary decoder, in the program. The
        // size limit is measured now, as the program would; the program's own
        // limit on the file size is not set in this process.
        bool known = false;
        uint64_t limit = memberSizeLimitNow(&known);
        bool noRoom = false;
        if (isStoredMethod(h->compress_method) && h->os_type != LHA_OS_TYPE_MACOS &&
            h->length == h->compressed_length && known && h->length <= limit &&
            writeMember(name, h->length, static_cast<time_t>(h->timestamp),
                        [&a](int fd) { return copyStored(&a, fd); }, &noRoom, false)
                .empty())
            status = 0;
        break;
    }
    archiveClose(&a);
    return status;
}

int extractMembers(const char* path, char** names, int count)
{
    if (int status; extractOtherContainer(path, names, count, &status)) return status;
    charsetInit();
    memberCatchSignals();
    std::vector<Request> requests;
    for (int i = 0; i < count; ++i) requests.push_back(requestFor(names[i]));
    Archive a;
    if (!archiveOpen(&a, path)) return 1;

    size_t left = requests.size();
    bool full = false;   // a member failed for lack of room
    while (left > 0) {
        const LHAFileHeader* h = archiveNext(&a);
        if (!h) break;
        if (isDirectoryEntry(h)) continue;
        std::string stored = storedPathName(h);
        // Every request that names this member is answered by one write.
        bool tried = false, ok = false, noRoom = false;
        for (Request& r : requests) {
            if (r.done) continue;
            std::string name = matchedName(r, stored);
            if (name.empty()) continue;
            if (!tried) {
                faultText = complaint(path, stored, "the decoder crashed on the member's data "
                                                    "(damaged or hostile archive); nothing written");
                std::string why = extractCurrent(&a, name, &noRoom);
                ok = why.empty();
                if (noRoom) full = true;
                if (!ok) complain(path, stored, why);
                tried = true;
            }
            r.ok = ok;
            r.done = true;
            --left;
        }
    }
    int status = 0;
    bool none = left > 0 && a.end == ARCHIVE_NOT_LZH;
    if (left > 0 && a.end != ARCHIVE_CLEAN && a.end != ARCHIVE_MORE) {
        fprintf(stderr, "zek-lha: %s: %s\n", printableText(path).c_str(), archiveEndText(a.end));
        status = 1;
    }
    for (const Request& r : requests) {
        if (!r.done) complain(path, r.arg, "no such member in the archive");
        if (!r.ok) status = 1;
    }
    archiveClose(&a);
    return full ? EXIT_NO_ROOM : none ? EXIT_NOT_A_CONTAINER : status;
}
