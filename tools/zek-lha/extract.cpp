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
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "archive.h"
#include "member_write.h"
#include "member_file.h"

namespace {

// ---- Host names: member names are CP932; files get the host charset's form.

iconv_t toHost = reinterpret_cast<iconv_t>(-1);
bool passThrough = true;

bool isShiftJisFamily(std::string codeset)
{
    for (char& c : codeset) c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    static const char* const NAMES[] = {"SHIFT_JIS", "SHIFT-JIS", "SJIS", "CP932", "WINDOWS-31J",
                                        "MS932", "MS_KANJI", "CSSHIFTJIS", "SHIFT_JISX0213",
                                        "IBM-943"};
    for (const char* n : NAMES)
        if (codeset == n) return true;
    return false;
}

void charsetInit()
{
    setlocale(LC_CTYPE, "");
    const char* locale = setlocale(LC_CTYPE, nullptr);
    const char* name = nl_langinfo(CODESET);
    std::string codeset = name ? name : "";
    // A C or POSIX locale (plain ASCII) counts as UTF-8, as it does for zek.
    if (!locale || strcmp(locale, "C") == 0 || strcmp(locale, "POSIX") == 0 || codeset.empty() ||
        codeset == "ANSI_X3.4-1968" || strcasecmp(codeset.c_str(), "ASCII") == 0 ||
        strcasecmp(codeset.c_str(), "US-ASCII") == 0)
        codeset = "UTF-8";
    passThrough = isShiftJisFamily(codeset);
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

// Writes the current member as `name` (host form). Empty text on success.
std::string extractCurrent(Archive* a, const std::string& name, bool* noRoom)
{
    time_t mtime = static_cast<time_t>(a->current->timestamp);
    return writeMember(name, a->current->length, mtime, [a](int fd) { return archiveDecode(a, fd); },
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

bool isUtf8(const std::string& s)
{
    for (size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// The host form of a CP932 text for a message, character by character, so
// one byte without a host form ('?') leaves the rest readable.
std::string messageForm(const std::string& cp932)
{
    if (passThrough || isAscii(cp932)) return cp932;
    std::string out;
    for (size_t i = 0; i < cp932.size();) {
        unsigned char c = static_cast<unsigned char>(cp932[i]);
        size_t n = isSjisLead(c) && i + 1 < cp932.size() ? 2 : 1;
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
void complain(const char* archive, const std::string& name, const std::string& why)
{
    std::string shown = !passThrough && isUtf8(name) && !isAscii(name) ? name
                                                                        : messageForm(safeMemberName(name, std::string::npos));
    fprintf(stderr, "zek-lha: %s: %s: %s\n", printableText(archive).c_str(), printableText(shown).c_str(),
            why.c_str());
}

} // namespace

void extractSetup()
{
    charsetInit();
    memberCatchSignals();
}

std::string requestedName(const std::string& request, const std::string& storedPath)
{
    Request r;
    r.arg = request;
    r.folded = foldCaseSjis(basePart(r.arg));
    r.hostFolded = foldAscii(basePart(r.arg));
    return matchedName(r, storedPath);
}

void extractComplain(const char* archive, const std::string& name, const std::string& why)
{
    complain(archive, name, why);
}

int extractMembers(const char* path, char** names, int count)
{
    if (int status; extractOtherContainer(path, names, count, &status)) return status;
    charsetInit();
    memberCatchSignals();
    std::vector<Request> requests;
    for (int i = 0; i < count; ++i) {
        Request r;
        r.arg = names[i];
        r.folded = foldCaseSjis(basePart(r.arg));
        r.hostFolded = foldAscii(basePart(r.arg));
        requests.push_back(r);
    }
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
    if (left > 0 && a.end != ARCHIVE_CLEAN && a.end != ARCHIVE_MORE) {
        fprintf(stderr, "zek-lha: %s: %s\n", printableText(path).c_str(), archiveEndText(a.end));
        status = 1;
    }
    for (const Request& r : requests) {
        if (!r.done) complain(path, r.arg, "no such member in the archive");
        if (!r.ok) status = 1;
    }
    archiveClose(&a);
    return full ? EXIT_NO_ROOM : status;
}
