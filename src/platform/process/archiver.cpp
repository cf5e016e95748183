// The archiver's calls: listing an archive and extracting its members. Our
// own zek-lha's listing of an LZH archive or a disk image is made in this
// process, in memory (its code is linked in), and a stored member is copied
// here; everything else, the decoders and the library-backed readers (ISO,
// ZIP), runs in the archiver child (archiver_child.h), bounded. Any other
// archiver runs as a process per command, directly, so that no name from a
// disk or an archive can change what runs.
#include <fcntl.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/process/archiver_child.h"
#include "platform/host/charset.h"
#include "platform/console/console_backend.h"
#include "platform/files/drives.h"
#include "platform/host/exit.h"
#include "platform/files/files.h"
#include "platform/files/name_match.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "platform/process/process.h"
#include "listing.h"
#include "member_name.h"

namespace {

std::string archiverProgram()
{
    const char* named = getenv("ZEK_LHA");
    if (named && *named) return named;
    // Where the program lies does not change: looked up once, not per archive.
    static const std::string besideUs = [] {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return std::string();
        std::string path(exe, static_cast<size_t>(n));
        return path.substr(0, path.rfind('/') + 1) + "zek-lha";
    }();
    if (!besideUs.empty() && access(besideUs.c_str(), X_OK) == 0) return besideUs;
    return "zek-lha";   // along PATH
}

// The file a program name stands for: itself when it holds a '/', else the
// first executable of that name along PATH.
std::string programFile(const std::string& program)
{
    if (program.find('/') != std::string::npos) return program;
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// True when the archiver is a zek-lha built from the listing code linked
// into this program: its file bears the mark with the same digest. Any
// other program (a wrapper, another archiver, an older zek-lha) is run. The
// answer is kept while the file stays the same.
bool isOwnArchiver(const std::string& program)
{
    static std::string lastProgram;
    static struct stat lastStat;
    static bool lastAnswer = false;
    std::string file = programFile(program);
    struct stat st;
    // Only what could run as the archiver stands in for it.
    if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(file.c_str(), X_OK) != 0)
        return false;
    if (file == lastProgram && st.st_dev == lastStat.st_dev && st.st_ino == lastStat.st_ino &&
        st.st_size == lastStat.st_size && st.st_mtim.tv_sec == lastStat.st_mtim.tv_sec &&
        st.st_mtim.tv_nsec == lastStat.st_mtim.tv_nsec)
        return lastAnswer;
    bool own = false;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && st.st_size > 0 && st.st_size < (64 << 20)) {
        size_t size = static_cast<size_t>(st.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // Put together here, so that zek's own file never holds it whole.
            std::string mark = std::string(ZEK_LHA_MARK_PREFIX) + ZEK_LHA_LISTING_ID;
            own = memmem(map, size, mark.data(), mark.size()) != nullptr;
            munmap(map, size);
        }
    }
    if (fd >= 0) close(fd);
    lastProgram = file;
    lastStat = st;
    lastAnswer = own;
    return own;
}

// The archiver and whether it is our own, settled once per run for each
// ZEK_LHA and PATH: not looked up again for every archive.
struct ArchiverChoice {
    bool known = false;
    std::string named, path;   // ZEK_LHA and PATH it was settled for
    std::string program;
    bool own = false;
};
ArchiverChoice choice;

const ArchiverChoice& archiverNow()
{
    const char* named = getenv("ZEK_LHA");
    const char* path = getenv("PATH");
    std::string n = named ? named : "", p = path ? path : "";
    if (!choice.known || choice.named != n || choice.path != p) {
        choice.program = archiverProgram();
        choice.own = isOwnArchiver(choice.program);
        choice.named = n;
        choice.path = p;
        choice.known = true;
    }
    return choice;
}

// Without the archiver every archive would look empty and no member could be
// extracted; the screens carry on as for a broken archive, so say why at exit.
void noteArchiverMissing(const std::string& program)
{
    exitNoteProblem("cannot run the archiver " + program + ": " + strerror(errno) +
                    " (set ZEK_LHA to the zek-lha program)");
}

// The host path of an archive named by a DOS path; a missing archive keeps
// its name, so the archiver itself reports it.
bool archiveHostPath(const char* archive, std::string* host)
{
    HostPath hp;
    if (!resolveDosPath(archive, true, &hp)) return false;
    *host = hp.host;
    return true;
}

}  // namespace

namespace {

// The zone a child started now would read: a time zone named by TZ is
// taken up again only when TZ changes (tzset looks at the zone file each time).
void followTimeZone()
{
    static std::string last = "\x01";
    const char* tz = getenv("TZ");
    std::string now = tz ? tz : "\x02";
    if (now != last) tzset();
    last = now;
}

// While our own code reads an archive here, an unset TZ names the host's
// zone file itself: the library's mktime, which converts every DOS time,
// then finds the zone unchanged rather than looking at the file again for
// each member. Children never see it.
struct ZoneKept {
    bool set = false;
    ZoneKept()
    {
        followTimeZone();
        if (!getenv("TZ")) set = setenv("TZ", ":/etc/localtime", 1) == 0;
    }
    ~ZoneKept()
    {
        if (set) unsetenv("TZ");
    }
};

// The caller's question while a listing is made here: asked when an Esc is
// among the keys typed, as while the child works.
int (*hereAskStop)();

bool stopAskedHere()
{
    consoleTakeInput();
    return consoleEscapeTyped() && hereAskStop();
}

// Lists in this process, into memory; false when the container is one that
// only a library reads, which the child lists instead. Esc stays live while
// it reads: a large disk image takes a while.
bool listHere(const std::string& host, int* status, std::string* listing, std::string* messages, int (*askStop)())
{
    ZoneKept zone;
    hereAskStop = askStop;
    *status = listArchiveText(host.c_str(), true, listing, messages, askStop ? stopAskedHere : nullptr);
    return *status != LISTING_LEFT_TO_CHILD;
}

// The archiver's reason from its first line of complaint, without the
// "zek-lha: PATH: " it begins with, as CP932 without controls.
void reasonOf(const std::string& messages, const std::string& host, char* out, size_t size)
{
    if (!out || size == 0) return;
    out[0] = '\0';
    std::string line = messages.substr(0, messages.find('\n'));
    for (const std::string& prefix : {std::string("zek-lha: "), printableText(host) + ": "})
        if (line.compare(0, prefix.size(), prefix) == 0) line.erase(0, prefix.size());
    std::string text = hostToCp932(withoutControls(line));
    snprintf(out, size, "%s", text.c_str());
}

int noRoomOr(int status) { return status == LHA_STATUS_NO_ROOM ? DOS_LHA_NO_ROOM : status; }

}  // namespace

// What the core has drawn is on the terminal before anything is listed or
// extracted, however long that takes.
int dosRunLhaListing(const char* archive, DosFile** listingFile, char* message, size_t size, int (*askStop)())
{
    *listingFile = nullptr;
    if (message && size) message[0] = '\0';
    consoleFlush();
    std::string host;
    const DriveEntry* entry = driveEntry(currentDrive());
    if (!entry || !archiveHostPath(archive, &host)) return -1;
    const std::string& program = archiverNow().program;
    bool own = archiverNow().own;
    std::string listing, messages, fault;
    int status;
    bool here = own && listHere(host, &status, &listing, &messages, askStop);
    if (here && status == LISTING_STOPPED) status = ARCHIVER_STOPPED;
    if (!here) {
        listing.clear();
        messages.clear();
        ArchiverOutput output;
        output.listing = &listing;
        output.messages = &messages;
        errno = 0;
        status = runArchiver(program, own, {"l", host}, hostPathOf(currentDrive(), entry->cur), &output, &fault,
                             askStop);
        if (status == ARCHIVER_NOT_RUN) {
            noteArchiverMissing(program);
            return -1;
        }
        if (status == ARCHIVER_FAULT || status == ARCHIVER_STOPPED) messages = "zek-lha: " + fault + "\n";
    }
    *listingFile = openTextInMemory(std::move(listing));
    if (status != 0) reasonOf(messages, host, message, size);
    if (status == ARCHIVER_STOPPED) return DOS_LHA_STOPPED;
    return noRoomOr(status < 0 ? 1 : status);
}

int dosRunLhaList(const char* archive, const char* listFile)
{
    HostPath list;
    if (!resolveDosPath(listFile, true, &list)) return -1;
    int out = openForWriting(list.host, true, false);
    if (out < 0) return (errno == ENOSPC || errno == EDQUOT) ? DOS_LHA_NO_ROOM : -1;
    DosFile* listing = nullptr;
    int status = dosRunLhaListing(archive, &listing, nullptr, 0, nullptr);
    bool written = true;
    if (listing) {
        char buf[4096];
        long n;
        while ((n = dosRead(buf, sizeof buf, listing)) > 0)
            for (long at = 0; at < n;) {
                ssize_t k = write(out, buf + at, static_cast<size_t>(n - at));
                if (k < 0 && errno == EINTR) continue;
                if (k <= 0) {
                    written = false;
                    break;
                }
                at += k;
            }
        dosClose(listing);
    }
    int error = errno;
    close(out);
    if (!written) return (error == ENOSPC || error == EDQUOT) ? DOS_LHA_NO_ROOM : -1;
    return status;
}

int dosRunLhaExtract(const char* switches, const char* archive, const char* member, const DosFound* found)
{
    consoleFlush();
    std::string host;
    const DriveEntry* entry = driveEntry(currentDrive());
    if (!entry) return -1;
    {
        FoundScope scope(found);
        if (!archiveHostPath(archive, &host)) return -1;
    }
    // A stored member needs no decoder, so our own archiver's code copies it
    // here; everything else (and every failure, with its message) is the
    // child's, which keeps the decoders out of this process.
    const std::string program = archiverNow().program;
    bool own = archiverNow().own;
    std::string dir = hostPathOf(currentDrive(), entry->cur);
    if (member && *member && own) {
        // The member is written into the current directory.
        if (chdir(dir.c_str()) != 0) return -1;
        ZoneKept zone;
        if (extractStoredMember(host.c_str(), member) == 0) return 0;
    }
    std::vector<std::string> words{"e"};
    std::string sw = switches ? switches : "";
    size_t i = 0;
    while (i < sw.size()) {
        size_t j = sw.find(' ', i);
        if (j == std::string::npos) j = sw.size();
        if (j > i) words.push_back(sw.substr(i, j - i));
        i = j + 1;
    }
    words.push_back(host);
    if (member && *member) words.push_back(member);
    std::string fault;
    errno = 0;
    int status = runArchiver(program, own, words, dir, nullptr, &fault);
    if (status == ARCHIVER_NOT_RUN) {
        if (errno == ENOENT || errno == EACCES || errno == ENOEXEC || !own) noteArchiverMissing(program);
        return -1;
    }
    if (status == ARCHIVER_FAULT) {
        // What ended the child, under its own messages.
        std::string line = "zek-lha: " + printableText(host) + ": " + fault + "\r\n";
        conPuts(hostToCp932(withoutControls(line)).c_str());
        return 1;
    }
    return noRoomOr(status);
}

void archiverCallsReset() { choice = ArchiverChoice(); }

namespace {

int (*findKeepGoing)();
int findStopAsked() { return !findKeepGoing(); }

}  // namespace

// The decoders read every member's data here: never in this process, always
// in the archiver child (or a process of the other archiver's own).
int dosRunLhaFind(const char* archive, const char* const* texts, int count, DosFile** foundFile, int (*keepGoing)())
{
    *foundFile = nullptr;
    consoleFlush();
    std::string host;
    const DriveEntry* entry = driveEntry(currentDrive());
    if (!entry || !archiveHostPath(archive, &host)) return -1;
    const std::string program = archiverNow().program;
    bool own = archiverNow().own;
    std::vector<std::string> words{"f", host};
    for (int i = 0; i < count; ++i) words.push_back(texts[i]);
    std::string found, messages, fault;
    ArchiverOutput output;
    output.listing = &found;
    output.messages = &messages;   // as the listing's, they go nowhere
    findKeepGoing = keepGoing;
    errno = 0;
    int status = runArchiver(program, own, words, hostPathOf(currentDrive(), entry->cur), &output, &fault,
                             keepGoing ? findStopAsked : nullptr);
    if (status == ARCHIVER_NOT_RUN) {
        noteArchiverMissing(program);
        return -1;
    }
    if (status == ARCHIVER_STOPPED) return -1;
    *foundFile = openTextInMemory(std::move(found));
    return noRoomOr(status < 0 ? 1 : status);
}

void dosAskLhaAhead(const char* const* archives, int count, const char* const* texts, int textCount,
                    const char* workDir)
{
    const ArchiverChoice& now = archiverNow();
    if (!now.own || count <= 0) return;   // another archiver runs a process per command
    // Where the walk itself would have them run: a reader may make its own
    // directory there.
    HostPath work;
    if (!resolveDosPath(workDir, true, &work)) return;
    const std::string& dir = work.host;
    for (int i = 0; i < count; ++i) {
        std::string host;
        if (!archiveHostPath(archives[i], &host)) continue;
        archiverAskAhead(now.program, {"l", host}, dir, true);
        std::vector<std::string> words{"f", host};
        for (int k = 0; k < textCount; ++k) words.push_back(texts[k]);
        archiverAskAhead(now.program, words, dir);
    }
}

void dosForgetLhaAhead() { archiverDropAhead(); }
