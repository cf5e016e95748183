// One member into the current directory. The data go into an unnamed file
// (O_TMPFILE) that is linked under its name once it is whole, so a killed
// archiver leaves nothing behind; where the file system has no unnamed files,
// into a temporary file that a signal removes and a rename puts in place.
#include "member_file.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

char tempPath[64];
volatile sig_atomic_t haveTemp = 0;

void onSignal(int sig)
{
    if (haveTemp) unlink(tempPath);
    signal(sig, SIG_DFL);
    raise(sig);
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

// Whether the file size limit in force is the member cap set below rather
// than one the user gave (ulimit -f).
bool capIsOurs = false;

// A full disk is no room, and so is the user's own file size limit; a member
// past our cap (EFBIG from the limit applyLimit set) is that member's
// failure, and the search goes on without it.
bool isNoRoom(int error) { return error == ENOSPC || error == EDQUOT || (error == EFBIG && !capIsOurs); }

bool mentionsNoRoom(const std::string& why)
{
    for (int e : {ENOSPC, EDQUOT, EFBIG})
        if (isNoRoom(e) && why.find(strerror(e)) != std::string::npos) return true;
    return false;
}

uint64_t parseSize(const char* text, bool* ok)
{
    char* end = nullptr;
    errno = 0;
    unsigned long long n = strtoull(text, &end, 10);
    *ok = errno == 0 && end != text;
    uint64_t unit = 1;
    if (*ok && *end) {
        switch (*end == 'k' ? 'K' : *end == 'm' ? 'M' : *end == 'g' ? 'G' : *end) {
        case 'K': unit = 1ULL << 10; break;
        case 'M': unit = 1ULL << 20; break;
        case 'G': unit = 1ULL << 30; break;
        default: *ok = false;
        }
        if (end[1] && !(end[1] == 'B' || end[1] == 'b') ) *ok = false;
    }
    return *ok ? n * unit : 0;
}

// The limit in place while a member is written, so the writes themselves
// stop there (EFBIG) whatever a container declared.
void applyLimit(uint64_t limit)
{
    struct rlimit rl;
    if (getrlimit(RLIMIT_FSIZE, &rl) != 0) return;
    rlim_t want = limit + 1;
    // A user's limit below ours stays, and is the one that stops the writes.
    if (rl.rlim_max != RLIM_INFINITY && want > rl.rlim_max) return;
    if (rl.rlim_cur != RLIM_INFINITY && rl.rlim_cur < want) return;
    rl.rlim_cur = want;
    capIsOurs = setrlimit(RLIMIT_FSIZE, &rl) == 0;
}

// Puts the finished unnamed file `fd` under `name`: linked in whole, an
// earlier file of that name (a regular one) replaced.
std::string linkUnnamed(int fd, const std::string& name)
{
    char proc[64];
    snprintf(proc, sizeof proc, "/proc/self/fd/%d", fd);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return "";
    if (errno != EEXIST) return strerror(errno);
    std::string why = refusal(name);
    if (!why.empty()) return why;
    if (unlink(name.c_str()) != 0 && errno != ENOENT) return strerror(errno);
    if (linkat(AT_FDCWD, proc, AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0) return "";
    return strerror(errno);
}

}  // namespace

void memberCatchSignals()
{
    // Once per process: a serving archiver would set them again per command.
    static bool caught = false;
    if (caught) return;
    caught = true;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGPIPE, SIGUSR1, SIGUSR2, SIGALRM})
        sigaction(sig, &sa, nullptr);
#if !defined(__SANITIZE_ADDRESS__)
    // A decoder fault ends us too; the sanitizer build keeps its own reports.
    for (int sig : {SIGSEGV, SIGBUS, SIGABRT, SIGFPE, SIGILL}) sigaction(sig, &sa, nullptr);
#endif
    // Past the size limit, write() fails and we clean up, rather than die.
    signal(SIGXFSZ, SIG_IGN);
}

namespace {

// The free space of the current directory less a margin.
uint64_t freeSpaceLimit()
{
    struct statvfs vfs;
    if (statvfs(".", &vfs) != 0) return UINT64_MAX;
    uint64_t freeBytes = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    // A margin of a tenth, at most 64 MiB, stays free for everything else.
    uint64_t margin = freeBytes / 10;
    if (margin > (64ULL << 20)) margin = 64ULL << 20;
    return freeBytes - margin;
}

}  // namespace

uint64_t memberSizeLimitNow(bool* known)
{
    *known = true;
    const char* set = getenv("ZEK_LHA_LIMIT");
    if (set && *set) {
        uint64_t n = parseSize(set, known);
        if (*known) return n;
    }
    return freeSpaceLimit();
}

namespace {
bool limitKnown = false;
uint64_t limitNow;
}  // namespace

uint64_t memberSizeLimit()
{
    if (!limitKnown) {
        bool known = false;
        limitNow = memberSizeLimitNow(&known);
        if (!known)
            fprintf(stderr, "zek-lha: ZEK_LHA_LIMIT=%s is not a size (such as 200M); using the default\n",
                    getenv("ZEK_LHA_LIMIT"));
        limitKnown = true;
    }
    return limitNow;
}

void memberSizeLimitForget() { limitKnown = false; }

void memberDropTempNow()
{
    if (haveTemp) unlink(tempPath);
}

std::string writeMember(const std::string& name, uint64_t declaredSize, time_t mtime,
                        const std::function<std::string(int fd)>& fill, bool* noRoom, bool capWrites)
{
    *noRoom = false;
    std::string why = refusal(name);
    if (!why.empty()) return why;
    uint64_t limit = memberSizeLimit();
    if (declaredSize > limit) {
        return "larger than the work area allows (" + std::to_string(declaredSize) + " bytes, limit " +
               std::to_string(limit) + "; see ZEK_LHA_LIMIT)";
    }
    capIsOurs = false;
    if (capWrites) applyLimit(limit);
    // An unnamed file is linked in through /proc; without it, the fallback.
    static const bool procThere = access("/proc/self/fd", X_OK) == 0;
    bool unnamed = procThere;
    int fd = unnamed ? open(".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666) : -1;
    if (fd < 0) {
        unnamed = false;
        fd = createTemp();
    }
    if (fd < 0) {
        *noRoom = isNoRoom(errno);
        return std::string("cannot create a temporary file: ") + strerror(errno);
    }
    why = fill(fd);
    int fillError = errno;
    if (!why.empty()) *noRoom = isNoRoom(fillError) || mentionsNoRoom(why);
    if (why.empty() && mtime != 0) {
        struct timespec times[2];
        times[0].tv_sec = 0;
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = mtime;
        times[1].tv_nsec = 0;
        futimens(fd, times);
    }
    // Checked again: the name may have changed while we decoded; linkat
    // and rename replace a link rather than follow it.
    if (why.empty()) why = refusal(name);
    if (unnamed) {
        if (why.empty()) {
            why = linkUnnamed(fd, name);
            if (!why.empty()) *noRoom = isNoRoom(errno);
        }
        if (close(fd) != 0 && why.empty()) why = std::string("write error: ") + strerror(errno);
        return why;
    }
    if (close(fd) != 0 && why.empty()) {
        *noRoom = isNoRoom(errno);
        why = std::string("write error: ") + strerror(errno);
    }
    if (why.empty() && rename(tempPath, name.c_str()) != 0) why = strerror(errno);
    if (why.empty())
        haveTemp = 0;
    else
        dropTemp();
    return why;
}
