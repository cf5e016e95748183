// zek-lha e: extracts named members into the current directory, and only
// there. Each member is decoded into a fresh temporary file (created with
// O_EXCL|O_NOFOLLOW, so never through a link), checked against its CRC and
// only then renamed onto its name; a failure leaves nothing under that name.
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

// ---- Temporary file, removed again if a signal ends us half-way.

char tempPath[64];
volatile sig_atomic_t haveTemp = 0;

void onSignal(int sig)
{
    if (haveTemp) unlink(tempPath);
    signal(sig, SIG_DFL);
    raise(sig);
}

void catchSignals()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE}) sigaction(sig, &sa, nullptr);
    // Past the file size limit, write() fails and we clean up, rather than die.
    signal(SIGXFSZ, SIG_IGN);
}

int createTemp()
{
    static unsigned counter = 0;
    for (int tries = 0; tries < 100; ++tries) {
        snprintf(tempPath, sizeof tempPath, ".zek-lha.%ld.%u.tmp", static_cast<long>(getpid()),
                 counter++);
        int fd = open(tempPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) {
            haveTemp = 1;
            return fd;
        }
        if (errno != EEXIST) return -1;
    }
    errno = EEXIST;
    return -1;
}

void dropTemp()
{
    if (haveTemp) unlink(tempPath);
    haveTemp = 0;
}

// Why a file cannot be written under `name` in the current directory, or
// an empty text when it can (nothing there, or a regular file to replace).
std::string refusal(const std::string& name)
{
    if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
        return "unusable file name";
    struct stat st;
    if (lstat(name.c_str(), &st) != 0) return errno == ENOENT ? "" : strerror(errno);
    if (S_ISLNK(st.st_mode)) return "refusing to write through a symbolic link";
    if (S_ISDIR(st.st_mode)) return "a directory of that name exists";
    if (!S_ISREG(st.st_mode)) return "not a regular file";
    return "";
}

// Writes a member as `name` (host form): `decode` fills the temporary file,
// which is renamed onto the name only when it succeeded. Empty text on
// success, else why not.
std::string writeMember(const std::string& name, const std::function<std::string(int)>& decode, time_t mtime)
{
    std::string why = refusal(name);
    if (!why.empty()) return why;
    int fd = createTemp();
    if (fd < 0) return std::string("cannot create a temporary file: ") + strerror(errno);
    why = decode(fd);
    if (why.empty() && mtime != 0) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = mtime;
        times[1].tv_nsec = 0;
        futimens(fd, times);
    }
    if (close(fd) != 0 && why.empty()) why = std::string("write error: ") + strerror(errno);
    // Checked again: the name may have changed while we decoded; rename
    // itself replaces a link rather than following it.
    if (why.empty()) why = refusal(name);
    if (why.empty() && rename(tempPath, name.c_str()) != 0) why = strerror(errno);
    if (why.empty())
        haveTemp = 0;
    else
        dropTemp();
    return why;
}

// Writes the current member as `name` (host form). Empty text on success.
std::string extractCurrent(Archive* a, const std::string& name)
{
    return writeMember(name, [a](int fd) { return archiveDecode(a, fd); },
                       static_cast<time_t>(a->current->timestamp));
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
    catchSignals();
}

std::string extractWrite(const std::string& name, const std::function<std::string(int)>& decode, time_t mtime)
{
    return writeMember(name, decode, mtime);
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
    catchSignals();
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
    while (left > 0) {
        const LHAFileHeader* h = archiveNext(&a);
        if (!h) break;
        if (isDirectoryEntry(h)) continue;
        std::string stored = storedPathName(h);
        // Every request that names this member is answered by one write.
        bool tried = false, ok = false;
        for (Request& r : requests) {
            if (r.done) continue;
            std::string name = matchedName(r, stored);
            if (name.empty()) continue;
            if (!tried) {
                std::string why = extractCurrent(&a, name);
                ok = why.empty();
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
    return status;
}
