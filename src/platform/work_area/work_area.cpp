// The run's own work directories: "$ZEK" in the TMP directory is, on the host,
// "$ZEK" in a directory made for this process alone (mode 0700, an
// unpredictable name, never reached through a link). That directory lies in
// the user's runtime directory (memory-backed) while it has room, else in
// the TMP directory. Each run holds a lock on its directory; one whose lock
// is free was left by a run that no longer lives and is removed at start.
#include "platform/work_area/work_area.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/files/drives.h"
#include "platform/host/exit.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

const std::string WORK_NAME = "$ZEK";
const char* const TMP_PREFIX = ".zek-run.";   // in the TMP directory: hidden
const char* const RUNTIME_PREFIX = "run.";    // in $XDG_RUNTIME_DIR/zek
// A directory is made under this prefix and renamed once it is locked, so a
// sweep by another run starting at that moment never takes it for a dead one.
const char* const NEW_PREFIX = ".zek-new.";
enum { NEW_DIR_GRACE_SECONDS = 60 };   // a ".zek-new." this old was left by a dead run
enum { MAX_TREE_DEPTH = 256 };

struct RunDir {
    std::string path;   // empty until made
    int lockFd = -1;
    dev_t dev = 0;      // the directory made: a path that leads elsewhere is refused
    ino_t ino = 0;
};

int tmpDrive = 0;
std::string tmpRel;    // the TMP directory below its drive's root
std::string runtimeDir;   // $XDG_RUNTIME_DIR/zek when usable, checked at start
RunDir runtimeRun, tmpRun;
const RunDir* active = nullptr;   // where the top work directory now lives
std::string forcedDir;
std::string triedDir;   // where a private directory could not be made
bool unsafeTold = false;   // the move away from an unsafe TMP was reported
bool stopping = false;  // the run ends because its directory was replaced

// A directory of the user's own that nobody else can enter: not a link.
bool privateDirectory(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == geteuid() &&
           (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR/zek when the runtime directory is usable, else "".
std::string runtimeBase()
{
    const char* runtime = getenv("XDG_RUNTIME_DIR");
    if (!runtime || runtime[0] != '/' || !privateDirectory(runtime)) return "";
    std::string base = std::string(runtime) + "/zek";
    mkdir(base.c_str(), 0700);
    return privateDirectory(base) ? base : "";
}

std::string tmpHostDir() { return hostPathOf(tmpDrive, tmpRel); }

// A directory where nobody but the user (and root) can rename or replace
// entries: owned by one of them, and writable by others only with the
// sticky bit (as /tmp).
bool safeBase(const std::string& path)
{
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    if (st.st_uid != geteuid() && st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (st.st_mode & S_ISVTX) != 0;
}

// The user's own state directory, where the work directories go when the
// TMP directory is not safe: "" when there is none fit for it.
std::string stateBase()
{
    const char* state = getenv("XDG_STATE_HOME");
    std::string base;
    if (state && state[0] == '/') {
        base = state;
    } else {
        const char* home = getenv("HOME");
        if (!home || home[0] != '/') return "";
        base = std::string(home) + "/.local/state";
    }
    base += "/zek";
    for (size_t i = 1; i <= base.size(); i++)
        if (i == base.size() || base[i] == '/') mkdir(base.substr(0, i).c_str(), 0700);
    struct stat st;
    if (lstat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() ||
        (st.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        return "";
    return base;
}

// Whether `run`'s path still leads to the directory made.
bool stillTheOne(const RunDir& run)
{
    struct stat st;
    return lstat(run.path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_dev == run.dev && st.st_ino == run.ino;
}

// Removes what the directory `fd` holds, never following a link.
void removeContents(int fd, int depth)
{
    int dup = fcntl(fd, F_DUPFD_CLOEXEC, 0);
    if (dup < 0) return;
    DIR* d = fdopendir(dup);
    if (!d) {
        close(dup);
        return;
    }
    rewinddir(d);   // the offset is shared with `fd`, which may have been read before
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
        struct stat st;
        if (fstatat(fd, n, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        if (S_ISDIR(st.st_mode)) {
            if (depth >= MAX_TREE_DEPTH) continue;
            int sub = openat(fd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (sub < 0) continue;
            removeContents(sub, depth + 1);
            close(sub);
            unlinkat(fd, n, AT_REMOVEDIR);
        } else {
            unlinkat(fd, n, 0);
        }
    }
    closedir(d);
}

// Empties the directory made through the descriptor held, so whatever now
// lies at its path is never touched; removes it when the path still leads there.
void removeRunDir(RunDir* run)
{
    if (run->path.empty()) return;
    if (run->lockFd >= 0) removeContents(run->lockFd, 0);
    if (stillTheOne(*run)) rmdir(run->path.c_str());
    if (run->lockFd >= 0) close(run->lockFd);
    *run = RunDir{};
}

// Removes every directory named `prefix`... in `base` that is the user's own
// and whose lock nobody holds: a run that no longer lives made it. Ones
// still being made (NEW_PREFIX) count only once they are old.
void sweep(const std::string& base, const char* prefix)
{
    time_t now = time(nullptr);
    int baseFd = open(base.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (baseFd < 0) return;
    int dup = fcntl(baseFd, F_DUPFD_CLOEXEC, 0);
    DIR* d = dup >= 0 ? fdopendir(dup) : nullptr;
    if (!d) {
        if (dup >= 0) close(dup);
        close(baseFd);
        return;
    }
    size_t prefixLength = strlen(prefix);
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        bool made = strncmp(n, prefix, prefixLength) == 0;
        bool making = strncmp(n, NEW_PREFIX, strlen(NEW_PREFIX)) == 0;
        if (!made && !making) continue;
        struct stat st;
        if (fstatat(baseFd, n, &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode) ||
            st.st_uid != geteuid())
            continue;
        if (making && now - st.st_ctime < NEW_DIR_GRACE_SECONDS) continue;
        int fd = openat(baseFd, n, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) continue;
        if (flock(fd, LOCK_EX | LOCK_NB) == 0) {
            removeContents(fd, 0);
            unlinkat(baseFd, n, AT_REMOVEDIR);
        }
        close(fd);
    }
    closedir(d);
    close(baseFd);
}

// Makes this run's directory in `base`, locked for as long as the run lives.
bool makeRunDir(RunDir* run, const std::string& base, const char* prefix)
{
    if (!run->path.empty()) return true;
    if (base.empty()) return false;
    std::string tail = std::to_string(getpid()) + ".XXXXXX";
    std::string fresh = base + "/" + NEW_PREFIX + tail;
    if (!mkdtemp(fresh.data())) return false;   // mode 0700; never through a link
    int fd = open(fresh.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    std::string name = base + "/" + prefix + fresh.substr(base.size() + 1 + strlen(NEW_PREFIX));
    bool ok = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
    if (ok && renameat2(AT_FDCWD, fresh.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) != 0)
        ok = (errno == EINVAL || errno == ENOSYS) && rename(fresh.c_str(), name.c_str()) == 0;
    if (!ok) {
        if (fd >= 0) close(fd);
        rmdir(fresh.c_str());
        return false;
    }
    struct stat st;
    if (fstat(fd, &st) != 0) {
        close(fd);
        rmdir(name.c_str());
        return false;
    }
    run->path = name;
    run->lockFd = fd;
    run->dev = st.st_dev;
    run->ino = st.st_ino;
    return true;
}

bool hasRoom(const std::string& dir)
{
    struct statvfs vfs;
    if (statvfs(dir.c_str(), &vfs) != 0) return false;
    unsigned long long freeBytes = static_cast<unsigned long long>(vfs.f_bavail) * vfs.f_frsize;
    return freeBytes >= static_cast<unsigned long long>(WORK_RUNTIME_MIN_FREE_MB) * 1024 * 1024;
}

// A path into the run's directory that no longer leads to the directory made
// (someone renamed or replaced it) ends the run: nothing more goes through it.
void checkStillTheOne()
{
    if (!active || stillTheOne(*active)) return;
    std::string path = active->path;
    stopping = true;
    exitNoteProblem("the work directory " + path + " was replaced by another; the run stops");
    dosExit(3);
}

// The directory the top work directory goes into, chosen afresh each time
// none is there: the runtime directory while it has room, else TMP, or the
// user's state directory when others could replace entries in TMP.
const std::string& activeDir()
{
    static const std::string nowhere = WORK_AREA_NOWHERE;
    if (!forcedDir.empty()) return forcedDir;
    if (stopping) return nowhere;
    if (active) {
        checkStillTheOne();   // every way into it: the directory made, or the run stops
        return active->path;
    }
    std::string base = tmpHostDir();
    if (!runtimeDir.empty() && hasRoom(runtimeDir) && makeRunDir(&runtimeRun, runtimeDir, RUNTIME_PREFIX)) {
        active = &runtimeRun;
        return active->path;
    }
    if (tmpRun.path.empty() && !safeBase(base)) {
        std::string state = stateBase();
        if (state.empty()) {
            triedDir = base;
            exitNoteProblem("the work area " + base +
                            " may be changed by other users (writable without the sticky bit, or theirs), "
                            "and there is no private state directory to use instead");
            return nowhere;
        }
        if (!unsafeTold)
            exitNoteProblem("the work area " + base +
                            " may be changed by other users (writable without the sticky bit, or theirs): "
                            "the work directories were kept in " + state + " instead");
        unsafeTold = true;
        base = state;
    }
    if (makeRunDir(&tmpRun, base, TMP_PREFIX)) {
        active = &tmpRun;
    } else {
        // Every use of the work directory then fails, and the screen says so;
        // why is told at exit.
        triedDir = base;
        exitNoteProblem("cannot create a private work directory in " + base + ": " + strerror(errno));
        return nowhere;
    }
    return active->path;
}

// After the top work directory was removed: the next one may go elsewhere.
void activeRemoved() { active = nullptr; }

}  // namespace

void workAreaStart()
{
    workAreaFinish();
    stopping = false;
    unsafeTold = false;
    triedDir.clear();
    drivesOverlay(DriveOverlay{});
    const char* tmp = getenv("TMP");
    if (!tmp || !*tmp) return;
    HostPath hp;
    if (!resolveDosPath(hostToCp932(tmp).c_str(), false, &hp)) return;
    struct stat st;
    if (stat(hp.host.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    tmpDrive = hp.drive;
    tmpRel = hp.rel;
    // The drive table finds "$ZEK" in TMP here, where it is chosen on first use.
    drivesOverlay(DriveOverlay{tmpDrive, tmpRel, WORK_NAME, activeDir, activeRemoved, workAreaShownPath});
    runtimeDir = runtimeBase();
    if (!runtimeDir.empty()) sweep(runtimeDir, RUNTIME_PREFIX);
    sweep(tmpHostDir(), TMP_PREFIX);
}

void workAreaFinish()
{
    removeRunDir(&runtimeRun);
    removeRunDir(&tmpRun);
    active = nullptr;
}

std::string workAreaShownPath(const std::string& host)
{
    static const std::string nowhere = WORK_AREA_NOWHERE;
    if (triedDir.empty() || host.compare(0, nowhere.size(), nowhere) != 0) return host;
    return triedDir;
}

void workAreaForceRunDir(const std::string& dir)
{
    forcedDir = dir;
}
