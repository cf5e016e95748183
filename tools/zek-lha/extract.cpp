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
    std::string folded;   // its base part, case folded (CP932 rules)
    std::string hostFolded;
    bool done = false;
    bool ok = false;
};

// The name to write when the request names the member stored as `stored`
// (one name component), else empty. A name too long for a listing line is
// also known by its listed (cut) form.
std::string matchedName(const Request& r, const std::string& stored)
{
    std::string forms[2] = {safeMemberName(stored, std::string::npos), safeMemberName(stored)};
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

Request requestFor(const char* arg)
{
    Request r;
    r.arg = arg;
    r.folded = foldCaseSjis(basePart(r.arg));
    r.hostFolded = foldAscii(basePart(r.arg));
    return r;
}

// The member's data through its reader into the file writeMember made; a
// crash there (a library or a decoder run on hostile data) fails the member.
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
    Container c;
    std::string why;
    int status = -1;
    if (containerOpen(&c, path, &why, true)) {
        Member m;
        while (containerNext(&c, &m)) {
            std::string name = matchedName(r, m.name);
            if (name.empty()) continue;
            // The first member of the name is the one `e` extracts. The size
            // limit is measured now, as the program would; the program's own
            // limit on the file size is not set in this process.
            bool known = false;
            uint64_t limit = memberSizeLimitNow(&known);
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
    return status;
}

int extractMembers(const char* path, char** names, int count)
{
    charsetInit();
    memberCatchSignals();
    std::vector<Request> requests;
    for (int i = 0; i < count; ++i) requests.push_back(requestFor(names[i]));
    Container c;
    std::string why;
    if (!containerOpen(&c, path, &why)) {
        sayAbout(path, why);
        containerClose(&c);
        return 1;
    }
    size_t left = requests.size();
    bool full = false;   // a member failed for lack of room
    Member m;
    while (left > 0 && containerNext(&c, &m)) {
        // Every request that names this member is answered by one write.
        bool tried = false, ok = false, noRoom = false;
        for (Request& r : requests) {
            if (r.done) continue;
            std::string name = matchedName(r, m.name);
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
            --left;
        }
    }
    int status = 0;
    if (left > 0 && !c.damage.empty()) {
        sayAbout(path, c.damage);
        status = 1;
    }
    for (const Request& r : requests) {
        if (!r.done) complain(path, basePart(r.arg), "no such member in the archive");
        if (!r.ok) status = 1;
    }
    containerClose(&c);
    return full ? EXIT_NO_ROOM : status;
}
