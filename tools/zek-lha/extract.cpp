// zek-lha e: extracts named members of any container into the current
// directory, and only there: base names, ASCII case ignored, the first of two
// same-named members. Each member is written by its reader through
// writeMember, checked (size, CRC) and only then put under its name; a
// failure leaves nothing under that name. Exit 0 when every member was
// written, 75 when one failed for lack of room (a full disk or the size
// limit), else 1.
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

#include "decoder_fault.h"
#include "listing.h"
#include "member_file.h"
#include "member_name.h"
#include "reader.h"
#include "core/codesets.h"
#include "core/container_kinds.h"
#include "core/sjis.h"
#include "core/utf8.h"

namespace {

// ---- Host names: member names are CP932; files get the host charset's form.

iconv_t toHost = reinterpret_cast<iconv_t>(-1);
bool passThrough = true;

void charsetInit()
{
    // Again for each extraction in one process (zek's, or a long-running
    // archiver): the converter made last time goes first.
    if (toHost != reinterpret_cast<iconv_t>(-1)) iconv_close(toHost);
    toHost = reinterpret_cast<iconv_t>(-1);
    passThrough = true;
    setlocale(LC_CTYPE, "");
    // A C or POSIX locale (plain ASCII) counts as UTF-8, as it does for zek.
    std::string codeset = conversionCodeset(nl_langinfo(CODESET));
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

// Upper-cases ASCII letters that are not Shift-JIS trail bytes.
std::string foldCaseSjis(const std::string& s)
{
    std::string out = s;
    upcaseSjis(out.data(), out.size());
    return out;
}

// A host name's ASCII letters upper-cased (no byte of a UTF-8 sequence is ASCII).
std::string foldAscii(const std::string& s)
{
    std::string out = s;
    for (char& c : out) c = static_cast<char>(upcaseAsciiByte(static_cast<unsigned char>(c)));
    return out;
}

// What is said when the decoder crashes on the member being extracted.
std::string faultText;

struct Request {
    std::string arg;      // as given
    std::string written;               // the host name it was written under
    std::vector<std::string> folders;  // of the member written
    std::string folded;   // its path ('/' as '\\'), case folded (CP932 rules)
    std::string hostFolded;
    std::string baseFolded, hostBaseFolded;   // its base part, likewise
    bool hasFolder = false;
    bool done = false;
    bool ok = false;
};

// How a request is matched: by the member's path in the container's folders
// (GAME2\\README.TXT is that member, README.TXT the one at the top), or, for
// a name without folders that no path matched (a catalogue written before
// folders were kept), by the base name alone.
enum Match { BY_PATH, BY_BASE };

// The name to write (the member's base name, in the host charset) when the
// request names member `m`, else empty. A name too long for a listing line
// of old is also known by its cut form.
std::string matchedName(const Request& r, const Member& m, Match how)
{
    std::string base = safeMemberName(m.name, std::string::npos);
    if (base.empty()) return "";
    std::string forms[2];
    if (how == BY_PATH) {
        forms[0] = memberPath(m.folders, m.name);
        if (forms[0] == base) forms[1] = safeMemberName(m.name);
    } else {
        if (r.hasFolder) return "";
        forms[0] = base;
        forms[1] = safeMemberName(m.name);
    }
    for (const std::string& form : forms) {
        if (form.empty()) continue;
        const std::string& folded = how == BY_PATH ? r.folded : r.baseFolded;
        const std::string& hostFolded = how == BY_PATH ? r.hostFolded : r.hostBaseFolded;
        if (folded == foldCaseSjis(form) || hostFolded == foldAscii(hostForm(form))) return hostForm(base);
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

// `shown` is a member's stored CP932 name component, or a request that may
// already be in the host charset (a UTF-8 one is shown as it is). Nothing in
// a message reaches the terminal as a control.
std::string complaint(const char* archive, const std::string& shown, const std::string& why)
{
    std::string text = !passThrough && isUtf8(shown.data(), shown.size()) && !isAscii(shown)
                           ? shown
                           : messageForm(safeMemberName(shown, std::string::npos));
    return "zek-lha: " + printableText(archive) + ": " + printableText(text) + ": " + printableText(why) + "\n";
}

void complain(const char* archive, const std::string& shown, const std::string& why)
{
    fputs(complaint(archive, shown, why).c_str(), stderr);
}

void sayAbout(const char* archive, const std::string& what)
{
    fputs(("zek-lha: " + printableText(archive) + ": " + printableText(what) + "\n").c_str(), stderr);
}

// `path` with each '/' as '\\' (a trail byte 0x5C stays as it is).
std::string backslashed(const std::string& path)
{
    std::string out = path;
    for (size_t i = 0; i < out.size(); ++i) {
        if (isLeadByte(static_cast<unsigned char>(out[i])) && i + 1 < out.size())
            ++i;
        else if (out[i] == '/')
            out[i] = '\\';
    }
    return out;
}

// A path asked for, its folders taken as the listing takes a member's: empty
// and "." ones dropped, each made safe (`safe`: CP932 rules; else only ".."
// as "__", for a request in the host charset).
std::string listedForm(const std::string& path, bool safe)
{
    std::vector<std::string> parts;
    size_t start = 0;
    for (size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && isLeadByte(static_cast<unsigned char>(path[i])) && i + 1 < path.size()) {
            ++i;
            continue;
        }
        if (i < path.size() && path[i] != '\\') continue;
        parts.push_back(path.substr(start, i - start));
        start = i + 1;
    }
    std::string out;
    for (size_t k = 0; k < parts.size(); ++k) {
        const std::string& p = parts[k];
        bool last = k + 1 == parts.size();
        if (!last && (p.empty() || p == ".")) continue;
        // The name itself is taken as given: "..", "." or "D:X" asked for
        // names no member (each is listed by its safe form).
        if (last) {
            out += p;
            break;
        }
        out += (safe ? safeMemberName(p, std::string::npos) : (p == ".." ? "__" : p)) + "\\";
    }
    return out;
}

Request requestFor(const char* arg)
{
    Request r;
    r.arg = arg;
    std::string asked = backslashed(arg);
    std::string path = listedForm(asked, true);
    std::string base = basePart(path);
    r.folded = foldCaseSjis(path);
    std::string hostPath = listedForm(asked, false);
    r.hostFolded = foldAscii(hostPath);
    r.baseFolded = foldCaseSjis(base);
    r.hostBaseFolded = foldAscii(basePart(hostPath));
    r.hasFolder = base.size() != path.size();
    return r;
}

// The member's data through its reader into the file writeMember made; a
// crash there (a library or a decoder run on hostile data) fails the member.
// A name with the extension of a CD image's descriptor (folded).
bool namesCdDescriptor(const std::string& folded)
{
    size_t dot = folded.rfind('.');
    if (dot == std::string::npos) return false;
    for (const char* const* e = CD_IMAGE_EXTENSIONS; *e; ++e)
        if (strcasecmp(folded.c_str() + dot + 1, *e) == 0 && strcmp(*e, "NRG") != 0) return true;
    return false;
}

std::string fillFrom(Container* c, const Member& m, int fd)
{
    decoderFaultArm(faultText.c_str(), memberDropTempNow);
    std::string why = containerWrite(c, m, fd);
    decoderFaultDisarm();
    return why;
}

// The host charset as a zek-lha started now would find it.
void charsetRefresh()
{
    static std::string lastLocale = "\n";
    std::string locale;
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG"}) locale += std::string(getenv(v) ? getenv(v) : "") + "\n";
    if (locale == lastLocale) return;
    charsetInit();
    lastLocale = locale;
}

} // namespace

int extractStoredMember(const char* path, const char* member)
{
    charsetRefresh();
    Request r = requestFor(member);
    // A CD image's descriptor brings its track file along: the archiver's work.
    if (namesCdDescriptor(r.baseFolded)) return -1;
    int status = -1;
    bool found = false;
    for (Match how : {BY_PATH, BY_BASE}) {
    if (found || (how == BY_BASE && r.hasFolder)) break;
    Container c;
    std::string why;
    if (containerOpen(&c, path, &why, true)) {
        Member m;
        while (containerNext(&c, &m)) {
            std::string name = matchedName(r, m, how);
            if (name.empty()) continue;
            found = true;
            // The first member of the name is the one `e` extracts. The size
            // limit is measured now, as the program would; the program's own
            // limit on the file size is not set in this process.
            // A packed member is the child's: nothing to measure for it.
            bool known = false;
            uint64_t limit = m.stored ? memberSizeLimitNow(&known) : 0;
            bool noRoom = false;
            if (m.stored && known && m.size <= limit &&
                writeMember(name, m.size, m.mtime, [&c, &m](int fd) { return containerWrite(&c, m, fd); }, &noRoom,
                            false)
                    .empty())
                status = 0;
            break;
        }
    }
    containerClose(&c);
    }
    return status;
}

namespace {

// The track files of the CD image descriptors just written, asked for in
// the descriptor's folder of the same container (a name the container lacks
// is the descriptor's listing's message, not this extraction's).
std::vector<Request> companionsOf(const std::vector<Request>& requests)
{
    std::vector<Request> companions;
    for (const Request& r : requests) {
        if (!r.ok || !namesCdDescriptor(r.written)) continue;
        std::string track = cdTrackFileOf(r.written.c_str());
        if (track.empty()) continue;
        Request c = requestFor(memberPath(r.folders, track).c_str());
        if (foldAscii(hostForm(safeMemberName(track, std::string::npos))) == foldAscii(r.written)) continue;
        companions.push_back(c);
    }
    return companions;
}

// The requests' members written; with `companions`, quietly: a member
// missing is no failure.
int extractRequests(const char* path, std::vector<Request>& requests, bool companions)
{
    size_t left = requests.size();
    bool full = false;   // a member failed for lack of room
    int status = 0;
    std::string damage;
    bool none = false;   // the file holds no container of any kind
    for (Match how : {BY_PATH, BY_BASE}) {
    size_t wanted = 0;
    for (const Request& r : requests) wanted += !r.done && (how == BY_PATH || !r.hasFolder);
    if (wanted == 0) continue;
    Container c;
    std::string why;
    if (!containerOpen(&c, path, &why)) {
        sayAbout(path, why);
        containerClose(&c);
        return 1;
    }
    Member m;
    while (wanted > 0 && containerNext(&c, &m)) {
        // Every request that names this member is answered by one write.
        bool tried = false, ok = false, noRoom = false;
        for (Request& r : requests) {
            if (r.done) continue;
            std::string name = matchedName(r, m, how);
            if (name.empty()) continue;
            if (!tried) {
                faultText = complaint(path, m.name, "the decoder crashed on the member's data "
                                                    "(damaged or hostile archive); nothing written");
                std::string failed = writeMember(name, m.size, m.mtime,
                                                 [&c, &m](int fd) { return fillFrom(&c, m, fd); }, &noRoom);
                ok = failed.empty();
                if (noRoom) full = true;
                if (!ok) complain(path, m.name, failed);
                tried = true;
            }
            r.ok = ok;
            r.done = true;
            if (ok) {
                r.written = name;
                r.folders = m.folders;
            }
            --left;
            --wanted;
        }
    }
    if (wanted > 0 && !c.damage.empty()) damage = c.damage;
    if (wanted > 0 && containerIsNone(&c)) none = true;
    containerClose(&c);
    }
    if (companions) return full ? EXIT_NO_ROOM : 0;
    // Damage is said once, when it may have hidden a member still wanted.
    if (left > 0 && !damage.empty()) {
        sayAbout(path, damage);
        status = 1;
    }
    for (const Request& r : requests) {
        if (!r.done) complain(path, r.arg, "no such member in the archive");
        if (!r.ok) status = 1;
    }
    return full ? EXIT_NO_ROOM : none ? EXIT_NOT_A_CONTAINER : status;
}

} // namespace

int extractMembers(const char* path, char** names, int count)
{
    charsetInit();
    memberCatchSignals();
    std::vector<Request> requests;
    for (int i = 0; i < count; ++i) requests.push_back(requestFor(names[i]));
    int status = extractRequests(path, requests, false);
    std::vector<Request> companions = companionsOf(requests);
    if (companions.empty() || status == EXIT_NO_ROOM) return status;
    int more = extractRequests(path, companions, true);
    return more == EXIT_NO_ROOM ? more : status;
}
