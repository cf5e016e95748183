// The drive table: letters mapped to host directories, one current directory
// per drive (and the one walked), a directory that lives elsewhere,
// and the DOS services of the current drive and directory.
#include "platform/files/drives.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <vector>

#include "core/dos_paths.h"
#include "platform/files/name_match.h"
#include "platform/platform.h"

namespace {

DriveEntry drives[DRIVE_COUNT + 1];
int curDrive = 0;
DriveOverlay overlay;
std::string overlayRel;   // overlay.parentRel + "/" + overlay.name

// The directories the walk is in, held open from the drive's root down to the
// current one: each is opened by its name in the one before, with no path
// lookup and no chdir, and listed through its descriptor. The chain holds
// only while every step is a dosChDirFound and its dosChDirUp; anything else
// that moves the current directory lets it go at the next step.
struct HeldDir {
    int drive;
    std::string rel;
    int fd;
    bool listed;
};
std::vector<HeldDir> held;
enum { HELD_MAX = 64 };   // deeper directories are entered by their path

void releaseHeld()
{
    for (HeldDir& h : held) close(h.fd);
    held.clear();
}

bool isHeld(const HeldDir& h, int drive, const std::string& rel) { return h.drive == drive && h.rel == rel; }

// One line of /proc/self/uid_map or gid_map mapping every id to itself.
bool mapsEveryId(const char* path)
{
    FILE* f = fopen(path, "re");
    if (!f) return false;
    unsigned long inside = 1, outside = 1, count = 0, more = 0;
    bool all = fscanf(f, "%lu %lu %lu %lu", &inside, &outside, &count, &more) == 3 && inside == 0 &&
               outside == 0 && count == 4294967295ul;
    fclose(f);
    return all;
}

// Whether the permission bits can never refuse this process a directory
// search: it holds CAP_DAC_READ_SEARCH or CAP_DAC_OVERRIDE and every owner is
// mapped (the kernel grants the search on those terms). Otherwise a
// directory entered by its descriptor is checked as chdir would check it.
bool searchAlwaysAllowed()
{
    static int known = -1;
    if (known < 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[2] = {};
        const unsigned caps = (1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH);
        known = syscall(SYS_capget, &header, data) == 0 && (data[0].effective & caps) != 0 &&
                mapsEveryId("/proc/self/uid_map") && mapsEveryId("/proc/self/gid_map");
    }
    return known == 1;
}

// Lexical normalisation of an absolute host path: no empty parts, no ".", ".." applied.
std::string normalizeHost(const std::string& path)
{
    std::string out;
    size_t i = 0;
    while (i < path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string part = path.substr(i, j - i);
        if (part == "..") {
            size_t slash = out.rfind('/');
            out.resize(slash == std::string::npos ? 0 : slash);
        } else if (!part.empty() && part != ".") {
            out += "/" + part;
        }
        i = j + 1;
    }
    return out.empty() ? "/" : out;
}

// The part of `path` below `root` ("" for "/"), when root holds it.
bool underRoot(const std::string& path, const std::string& root, std::string* rest)
{
    if (root.empty()) {
        *rest = path == "/" ? "" : path.substr(1);
        return true;
    }
    if (path.compare(0, root.size(), root) != 0) return false;
    if (path.size() == root.size()) {
        rest->clear();
        return true;
    }
    if (path[root.size()] != '/') return false;
    *rest = path.substr(root.size() + 1);
    return true;
}

}  // namespace

unsigned long driveMoves;

void drivesReset()
{
    driveMoves++;
    releaseHeld();
    for (auto& d : drives) d = DriveEntry{};
    curDrive = 0;
    pinsReset();
}

void drivesMap(int drive, const std::string& hostDir)
{
    DriveEntry& d = drives[drive];
    d.mapped = true;
    d.root = normalizeHost(hostDir);
    if (d.root == "/") d.root.clear();
    char* real = realpath(hostDir.c_str(), nullptr);
    d.realRoot = real ? real : d.root;
    free(real);
    if (d.realRoot == "/") d.realRoot.clear();
    d.cur.clear();
    driveMoves++;
}

DriveEntry* driveEntry(int drive)
{
    if (drive < 1 || drive > DRIVE_COUNT || !drives[drive].mapped) return nullptr;
    return &drives[drive];
}

int currentDrive() { return curDrive; }
void setCurrentDrive(int drive) { curDrive = drive; }

void drivesOverlay(const DriveOverlay& moved)
{
    overlay = moved;
    overlayRel = overlay.parentRel.empty() ? overlay.name : overlay.parentRel + "/" + overlay.name;
}

const std::string* overlayName(int drive, const std::string& rel, const std::string& part)
{
    if (!overlay.drive || drive != overlay.drive || rel != overlay.parentRel) return nullptr;
    if (part.size() != overlay.name.size() || strncasecmp(part.c_str(), overlay.name.c_str(), part.size()) != 0)
        return nullptr;
    return &overlay.name;
}

bool overlayHost(int drive, const std::string& rel, std::string* host)
{
    if (!overlay.drive || drive != overlay.drive || rel.size() < overlayRel.size()) return false;
    if (rel.compare(0, overlayRel.size(), overlayRel) != 0) return false;
    if (rel.size() > overlayRel.size() && rel[overlayRel.size()] != '/') return false;
    *host = overlay.hostBase() + "/" + overlay.name + rel.substr(overlayRel.size());
    return true;
}

std::string overlayShown(const std::string& host) { return overlay.shown ? overlay.shown(host) : host; }

void drivesDirectoryRemoved(int drive, const std::string& rel)
{
    if (overlay.drive && drive == overlay.drive && rel == overlayRel && overlay.removed) overlay.removed();
}

std::string hostPathOf(int drive, const std::string& rel)
{
    std::string moved;
    if (overlayHost(drive, rel, &moved)) return moved;
    const std::string& root = drives[drive].root;
    if (rel.empty()) return root.empty() ? "/" : root;
    return root + "/" + rel;
}

std::string dosPathOf(int drive, const std::string& rel)
{
    std::string out;
    out += driveLetter(drive);
    out += ":\\";
    size_t i = 0;
    std::string part;
    while (i < rel.size()) {
        size_t j = rel.find('/', i);
        if (j == std::string::npos) j = rel.size();
        hostNameToCp932(rel.data() + i, j - i, &part);
        if (out.size() > 3) out += '\\';
        out += part;
        i = j + 1;
    }
    return out;
}

int locateHostPath(const std::string& hostPath, std::string* rel)
{
    if (hostPath.empty() || hostPath[0] != '/') return 0;
    // The path as given and with its links resolved, against each root as
    // configured and resolved: the longest root that holds it wins.
    std::string paths[2] = {normalizeHost(hostPath), ""};
    if (char* real = realpath(hostPath.c_str(), nullptr)) {
        paths[1] = real;
        free(real);
    }
    int best = 0;
    size_t bestLen = 0;
    for (const std::string& path : paths) {
        if (path.empty()) continue;
        for (int d = 1; d <= DRIVE_COUNT; d++) {
            if (!drives[d].mapped) continue;
            for (const std::string* root : {&drives[d].root, &drives[d].realRoot}) {
                std::string rest;
                if (underRoot(path, *root, &rest) && (best == 0 || root->size() + 1 > bestLen)) {
                    best = d;
                    bestLen = root->size() + 1;
                    *rel = rest;
                }
            }
        }
    }
    return best;
}

std::string startWorkingDirectory;

std::string fromStartDirectory(const std::string& path)
{
    if (path.empty() || path[0] == '/' || startWorkingDirectory.empty()) return path;
    return startWorkingDirectory + "/" + path;
}

std::string hostToDosPath(const std::string& hostPath)
{
    std::string rel;
    int drive = locateHostPath(hostPath, &rel);
    return drive ? dosPathOf(drive, rel) : "";
}

// ------------------------------------------------------------ DOS services

int dosGetDrive() { return curDrive; }

int dosSetDrive(int drive)
{
    DriveEntry* entry = driveEntry(drive);
    if (!entry) return -1;
    if (chdir(hostPathOf(drive, entry->cur).c_str()) != 0) return -1;
    curDrive = drive;
    return 0;
}

int dosGetCurDir(int drive, char* path, size_t size)
{
    if (drive == 0) drive = curDrive;
    DriveEntry* entry = driveEntry(drive);
    if (!entry) return -1;
    std::string dos = dosPathOf(drive, entry->cur);
    if (dos.size() + 1 > size) return -1;
    memcpy(path, dos.c_str(), dos.size() + 1);
    return 0;
}

int dosChDir(const char* path, const DosFound* found)
{
    FoundScope scope(found);
    HostPath hp;
    if (!resolveDosPath(path, false, &hp)) return -1;
    // CP932 never takes more bytes than the host form, so the length check
    // converts only paths that may be too long.
    if (hp.rel.size() + 3 >= DOS_PATH_SIZE && dosPathOf(hp.drive, hp.rel).size() >= DOS_PATH_SIZE)
        return -1;
    if (hp.drive == curDrive) {
        // chdir itself refuses what is not a directory or cannot be searched.
        if (chdir(hp.host.c_str()) != 0) return -1;
    } else if (!isDirectory(hp.host) || faccessat(AT_FDCWD, hp.host.c_str(), X_OK, AT_EACCESS) != 0) {
        return -1;
    }
    DriveEntry& entry = drives[hp.drive];
    // Leaving the walked directory upwards: its parent is walked now.
    if (strcmp(path, "..") == 0 && entry.walked == entry.cur) entry.walked = hp.rel;
    entry.cur = hp.rel;
    driveMoves++;
    return 0;
}

int dosChDirFound(const char* name, int spelling)
{
    DriveEntry* entry = driveEntry(curDrive);
    if (!entry || !name[0]) return -1;
    std::string host;
    // An ASCII name has one spelling on the host, and opening it tells whether it is there.
    if (isAsciiName(name, strlen(name)))
        host = name;
    else if (!spelledPart(hostPathOf(curDrive, entry->cur), name, spelling, &host))
        return -1;
    std::string rel = entry->cur.empty() ? host : entry->cur + "/" + host;
    if (rel.size() + 3 >= DOS_PATH_SIZE && dosPathOf(curDrive, rel).size() >= DOS_PATH_SIZE) return -1;
    int parent = -1;
    if (!held.empty() && isHeld(held.back(), curDrive, entry->cur))
        parent = held.back().fd;
    else
        releaseHeld();   // the current directory moved another way
    std::string moved;
    if (held.size() >= HELD_MAX) {
        // chdir itself refuses what is not a directory or cannot be searched.
        if (chdir(hostPathOf(curDrive, rel).c_str()) != 0) return -1;
    } else {
        // Never through a link: the listing gave a directory, and a link put
        // in its place since leads elsewhere.
        int fd = parent >= 0 && !overlayHost(curDrive, rel, &moved)
                     ? openat(parent, host.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)
                     : open(hostPathOf(curDrive, rel).c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return -1;
        if (!searchAlwaysAllowed() &&
            (parent >= 0 && moved.empty() ? faccessat(parent, host.c_str(), X_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW)
                                          : faccessat(AT_FDCWD, hostPathOf(curDrive, rel).c_str(), X_OK,
                                                      AT_EACCESS | AT_SYMLINK_NOFOLLOW)) != 0) {
            close(fd);
            return -1;
        }
        held.push_back(HeldDir{curDrive, rel, fd, false});
    }
    entry->cur = rel;
    entry->walked = std::move(rel);
    driveMoves++;
    return 0;
}

int dosChDirUp()
{
    DriveEntry* entry = driveEntry(curDrive);
    if (!held.empty()) {
        if (entry && isHeld(held.back(), curDrive, entry->cur)) {
            close(held.back().fd);
            held.pop_back();
        } else {
            releaseHeld();
        }
    }
    if (!entry || entry->cur.empty() || entry->walked != entry->cur) return dosChDir("..");
    size_t slash = entry->cur.rfind('/');
    entry->cur.resize(slash == std::string::npos ? 0 : slash);
    entry->walked = entry->cur;
    driveMoves++;
    return 0;
}

int heldDirectory(int drive, const std::string& rel)
{
    if (held.empty() || !isHeld(held.back(), drive, rel)) return -1;
    HeldDir& h = held.back();
    if (h.listed && lseek(h.fd, 0, SEEK_SET) != 0) return -1;
    h.listed = true;
    return h.fd;
}

unsigned dosCurDirSpellings()
{
    DriveEntry* entry = driveEntry(curDrive);
    if (!entry) return 0;
    const std::string& cur = entry->cur;
    unsigned spellings = 0;
    size_t at = 0;
    for (unsigned k = 0; k < 32 && at < cur.size(); k++) {
        size_t end = cur.find('/', at);
        if (end == std::string::npos) end = cur.size();
        if (rawSpelling(cur.data() + at, end - at)) spellings |= 1u << k;
        at = end + 1;
    }
    return spellings;
}
