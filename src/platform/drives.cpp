// The drive table: letters mapped to host directories, one current directory
// per drive, and DOS paths resolved part by part on the host.
#include "platform/drives.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/dos_paths.h"
#include "core/sjis.h"
#include "platform/charset.h"
#include "platform/enumerate.h"
#include "platform/platform.h"
#include "platform/work_area.h"

namespace {

DriveEntry drives[DRIVE_COUNT + 1];
int curDrive = 0;

// The name dosPinName pinned: in the host directory `dir`, the CP932 `name`
// stands for the entry of `spelling` only.
struct PinnedName {
    bool active = false;
    std::string dir, name;
    int spelling = DOS_SPELLED_CONVERTED;
} pinned;

// The pinned spelling of `part` in `hostDir`, or -1 when it is not pinned.
int pinnedSpelling(const std::string& hostDir, const std::string& part)
{
    if (!pinned.active || part != pinned.name || hostDir != pinned.dir) return -1;
    return pinned.spelling;
}

bool isAscii(const char* s, size_t len)
{
    for (size_t i = 0; i < len; i++)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

unsigned char asciiLower(unsigned char c) { return (c >= 'A' && c <= 'Z') ? c + 32 : c; }

// Equal without regard to the case of ASCII letters; the bytes of a CP932
// double-byte character (whose trail byte may look like a letter) compare exactly.
bool sameIgnoringAsciiCase(const char* a, const std::string& b)
{
    size_t i = 0;
    for (; a[i] && i < b.size(); i++) {
        unsigned char c = b[i];
        if (isLeadByte(c) && i + 1 < b.size()) {
            if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
            i++;
        } else if (asciiLower(a[i]) != asciiLower(c)) {
            return false;
        }
    }
    return a[i] == 0 && i == b.size();
}

bool entryExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

std::string joinHost(const std::string& dir, const std::string& name)
{
    if (dir.empty() || dir.back() != '/') return dir + "/" + name;
    return dir + name;
}

// The host name in `dir` that a CP932 part names: the exact spelling first
// (converted, then raw), else the smallest name whose delivered form equals
// the part without regard to ASCII case. Comparing delivered forms also finds
// names whose conversion does not go back to the same bytes (U+301C and
// U+FF5E both become 81 60). A missing part takes its converted form when
// `allowNew`.
bool matchPart(const std::string& dir, const std::string& part, bool allowNew, std::string* hostName)
{
    // A pinned raw name is its own bytes and nothing else; a pinned converted
    // one is never its raw twin.
    int pin = pinnedSpelling(dir, part);
    if (pin == DOS_SPELLED_RAW) {
        *hostName = part;
        return allowNew || entryExists(joinHost(dir, part));
    }
    std::string conv;
    if (!cp932ToHostStrict(part, &conv)) conv = part;
    bool skipRaw = pin == DOS_SPELLED_CONVERTED && conv != part;
    if (entryExists(joinHost(dir, conv))) {
        *hostName = conv;
        return true;
    }
    if (conv != part && !skipRaw && entryExists(joinHost(dir, part))) {
        *hostName = part;
        return true;
    }
    if (DIR* d = opendir(dir.c_str())) {
        std::string best, delivered;
        bool found = false;
        while (dirent* e = readdir(d)) {
            const char* n = e->d_name;
            if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
            if (skipRaw && part == n) continue;
            size_t len = strlen(n);
            bool match;
            if (isAscii(n, len)) {
                match = sameIgnoringAsciiCase(n, part);
            } else {
                hostNameToCp932(n, len, &delivered);
                match = sameIgnoringAsciiCase(delivered.c_str(), part);
            }
            if (match && (!found || strcmp(n, best.c_str()) < 0)) {
                best = n;
                found = true;
            }
        }
        closedir(d);
        if (found) {
            *hostName = best;
            return true;
        }
    }
    if (!allowNew) return false;
    *hostName = conv;
    return true;
}

// Splits at '\' outside double-byte characters (a trail byte may be 0x5C).
std::vector<std::string> splitParts(const std::string& s)
{
    std::vector<std::string> parts;
    std::string part;
    for (size_t i = 0; i < s.size(); i++) {
        unsigned char c = s[i];
        if (isLeadByte(c) && i + 1 < s.size()) {
            part += s[i];
            part += s[++i];
        } else if (c == '\\') {
            parts.push_back(part);
            part.clear();
        } else {
            part += s[i];
        }
    }
    parts.push_back(part);
    return parts;
}

void popPart(std::string* rel)
{
    size_t slash = rel->rfind('/');
    if (slash == std::string::npos)
        rel->clear();
    else
        rel->resize(slash);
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

bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

namespace {

// The common case in one lstat: every part exists as spelled (converted).
// The walk of the whole path then found each prefix, so the part-by-part
// resolution would take the same names. Paths with "." or ".." (resolved by
// text, whatever lies on the way) and empty parts take the long way.
bool exactPath(int drive, const std::string& base, const std::vector<std::string>& parts, HostPath* out)
{
    std::string rel = base;
    std::string conv;
    for (size_t i = 0; i < parts.size(); i++) {
        const std::string& part = parts[i];
        if (part.empty() || part == "." || part == "..") return false;
        const std::string* name = &part;
        if (const std::string* work = workAreaName(drive, rel, part)) {
            name = work;
        } else if (!isAscii(part.data(), part.size())) {
            // The entry pinned for a command, else the one the enumeration
            // just gave: its own spelling, even when a twin lies beside it.
            int pin = pinned.active ? pinnedSpelling(hostPathOf(drive, rel), part) : -1;
            if (pin == DOS_SPELLED_RAW)
                name = &part;
            else if (pin < 0 && i + 1 == parts.size() && deliveredHostName(hostPathOf(drive, rel), part, &conv))
                name = &conv;
            else if (cp932ToHostStrict(part, &conv))
                name = &conv;
        }
        if (!rel.empty()) rel += '/';
        rel += *name;
    }
    std::string host = hostPathOf(drive, rel);
    if (!entryExists(host)) return false;
    out->drive = drive;
    out->rel = std::move(rel);
    out->host = std::move(host);
    return true;
}

// The parts of a DOS path that run along the drive's walked directory, from
// `rel` (which must lie on it), take its very host names: both twins give
// one CP932 text, and the one walked is meant. The parts taken are removed
// from `parts`; false when they lead to nothing that exists any more.
bool followWalked(int drive, std::string* rel, std::vector<std::string>* parts)
{
    const std::string& walked = drives[drive].walked;
    if (walked.empty() || parts->empty()) return true;
    size_t at = 0;
    if (!rel->empty()) {
        if (walked.compare(0, rel->size(), *rel) != 0) return true;
        if (walked.size() == rel->size()) return true;
        if (walked[rel->size()] != '/') return true;
        at = rel->size() + 1;
    }
    size_t used = 0;
    std::string cp932;
    while (used < parts->size() && at < walked.size()) {
        size_t end = walked.find('/', at);
        if (end == std::string::npos) end = walked.size();
        hostNameToCp932(walked.data() + at, end - at, &cp932);
        if (cp932 != (*parts)[used]) break;   // never "", "." or ".."
        if (!rel->empty()) *rel += '/';
        rel->append(walked, at, end - at);
        used++;
        at = end + 1;
    }
    if (used == 0) return true;
    parts->erase(parts->begin(), parts->begin() + static_cast<long>(used));
    return entryExists(hostPathOf(drive, *rel));
}

// A host name that is a raw Shift-JIS spelling: not ASCII, and delivered as
// its own bytes since they are not valid in the host charset.
bool rawSpelling(const char* name, size_t len)
{
    if (isAscii(name, len)) return false;
    std::string cp932;
    hostNameToCp932(name, len, &cp932);
    return cp932.size() == len && memcmp(cp932.data(), name, len) == 0;
}

// The host name of `name` in `hostDir` spelled as `spelling` says: the raw
// bytes, or the converted form and never the raw twin.
bool spelledPart(const std::string& hostDir, const std::string& name, int spelling, std::string* hostName)
{
    PinnedName saved = pinned;
    pinned.active = true;
    pinned.dir = hostDir;
    pinned.name = name;
    pinned.spelling = spelling;
    bool found = matchPart(hostDir, name, false, hostName);
    pinned = saved;
    return found;
}

}  // namespace

void drivesReset()
{
    for (auto& d : drives) d = DriveEntry{};
    curDrive = 0;
    pinned = PinnedName{};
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
}

DriveEntry* driveEntry(int drive)
{
    if (drive < 1 || drive > DRIVE_COUNT || !drives[drive].mapped) return nullptr;
    return &drives[drive];
}

int currentDrive() { return curDrive; }
void setCurrentDrive(int drive) { curDrive = drive; }

std::string hostPathOf(int drive, const std::string& rel)
{
    std::string work;
    if (workAreaHost(drive, rel, &work)) return work;
    const std::string& root = drives[drive].root;
    if (rel.empty()) return root.empty() ? "/" : root;
    return root + "/" + rel;
}

void hostNameToCp932(const char* name, size_t len, std::string* out)
{
    if (charsetPassThrough() || isAscii(name, len)) {
        out->assign(name, len);
        return;
    }
    std::string in(name, len);
    if (!hostToCp932Strict(in, out)) *out = std::move(in);
}

std::string dosPathOf(int drive, const std::string& rel)
{
    std::string out;
    out += static_cast<char>('A' + drive - 1);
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

bool resolveDosPath(const char* dosPath, bool lastMayBeNew, HostPath* out)
{
    std::string s = dosPath;
    for (char& c : s)
        if (c == '/') c = '\\';   // never a trail byte, so safe to replace everywhere
    int drive = curDrive;
    if (s.size() >= 2 && s[1] == ':' && isalpha(static_cast<unsigned char>(s[0]))) {
        drive = driveOf(s.c_str());
        s.erase(0, 2);
    }
    DriveEntry* entry = driveEntry(drive);
    if (!entry) return false;
    std::string rel;
    if (!s.empty() && s[0] == '\\') {
        s.erase(0, 1);
    } else {
        rel = entry->cur;
    }
    if (!s.empty()) {
        std::vector<std::string> parts = splitParts(s);
        if (!followWalked(drive, &rel, &parts)) return false;
        if (parts.empty()) {
            out->drive = drive;
            out->rel = rel;
            out->host = hostPathOf(drive, rel);
            return true;
        }
        if (exactPath(drive, rel, parts, out)) return true;
        for (size_t i = 0; i < parts.size(); i++) {
            const std::string& part = parts[i];
            if (part.empty()) return false;   // "C:\TMP\" and "A\\B"
            if (part == ".") continue;
            if (part == "..") {
                if (rel.empty()) return false;
                popPart(&rel);
                continue;
            }
            std::string name;
            if (const std::string* work = workAreaName(drive, rel, part))
                name = *work;
            else if (!matchPart(hostPathOf(drive, rel), part, lastMayBeNew && i + 1 == parts.size(), &name))
                return false;
            rel = rel.empty() ? name : rel + "/" + name;
        }
    }
    out->drive = drive;
    out->rel = rel;
    out->host = hostPathOf(drive, rel);
    return true;
}

std::string hostNameIn(const std::string& hostDir, const std::string& name)
{
    std::string host;
    // Only an absolute directory is looked in: a converted DOS path names nothing here.
    if (!hostDir.empty() && hostDir[0] == '/' && matchPart(hostDir, name, false, &host)) return host;
    if (!cp932ToHostStrict(name, &host)) host = name;
    return host;
}

namespace {

// What a host directory holds, read once: many catalogue lines name the same
// directories, and most of those no longer exist.
struct DirMemo {
    bool exists = false;
    bool listed = false;
    std::vector<std::pair<std::string, std::string>> names;   // (as delivered in CP932, host spelling)
};
std::unordered_map<std::string, DirMemo> dirMemo;
enum { DIR_MEMO_MAX = 4096 };

DirMemo& memoOf(const std::string& dir)
{
    if (dirMemo.size() >= DIR_MEMO_MAX) dirMemo.clear();
    auto [at, fresh] = dirMemo.try_emplace(dir);
    if (fresh) at->second.exists = isDirectory(dir);
    return at->second;
}

// matchPart (no new names) with the directory's listing kept.
bool matchPartCached(const std::string& dir, const std::string& part, std::string* hostName)
{
    DirMemo& memo = memoOf(dir);
    if (!memo.exists) return false;
    std::string conv;
    if (!cp932ToHostStrict(part, &conv)) conv = part;
    if (entryExists(joinHost(dir, conv))) {
        *hostName = conv;
        return true;
    }
    if (conv != part && entryExists(joinHost(dir, part))) {
        *hostName = part;
        return true;
    }
    if (!memo.listed) {
        memo.listed = true;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                const char* n = e->d_name;
                if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
                std::string delivered;
                hostNameToCp932(n, strlen(n), &delivered);
                memo.names.emplace_back(std::move(delivered), n);
            }
            closedir(d);
        }
    }
    const std::string* best = nullptr;
    for (const auto& [delivered, host] : memo.names)
        if (sameIgnoringAsciiCase(delivered.c_str(), part) && (!best || host < *best)) best = &host;
    if (!best) return false;
    *hostName = *best;
    return true;
}

std::string hostFormOf(const std::string& dosPath, std::string (*nameIn)(const std::string&, const std::string&))
{
    bool named = dosPath.size() >= 2 && dosPath[1] == ':' && isalpha(static_cast<unsigned char>(dosPath[0]));
    int drive = named ? driveOf(dosPath.c_str()) : 0;
    std::string rest = named ? dosPath.substr(2) : dosPath;
    if (!rest.empty() && rest[0] == '\\') rest.erase(0, 1);
    std::vector<std::string> parts;
    // "." and ".." are followed as a DOS path resolves them, never above the
    // drive's root: a foreign catalogue cannot point outside its drive.
    for (std::string& part : rest.empty() ? std::vector<std::string>() : splitParts(rest)) {
        if (part == ".." && !parts.empty())
            parts.pop_back();
        else if (part != "." && part != "..")
            parts.push_back(std::move(part));
    }
    if (!driveEntry(drive)) {
        std::string out = named ? dosPath.substr(0, 2) : "";
        for (const std::string& part : parts) out += "/" + hostNameIn("", part);
        return parts.empty() ? out + "/" : out;
    }
    std::string rel;
    // A catalogue's paths say nothing of spellings; the walk's and a command's do.
    if (nameIn == hostNameIn) followWalked(drive, &rel, &parts);
    for (const std::string& part : parts) {
        if (part.empty()) continue;
        const std::string* work = workAreaName(drive, rel, part);
        std::string name = work ? *work : nameIn(hostPathOf(drive, rel), part);
        rel = rel.empty() ? name : rel + "/" + name;
    }
    return hostPathOf(drive, rel);
}

}  // namespace

std::string hostNameInCached(const std::string& hostDir, const std::string& name)
{
    std::string host;
    if (!hostDir.empty() && hostDir[0] == '/' && matchPartCached(hostDir, name, &host)) return host;
    if (!cp932ToHostStrict(name, &host)) host = name;
    return host;
}

std::string hostFormOfDosPath(const std::string& dosPath) { return hostFormOf(dosPath, hostNameIn); }

std::string hostFormOfDosPathCached(const std::string& dosPath) { return hostFormOf(dosPath, hostNameInCached); }

void forgetCachedNames() { dirMemo.clear(); }

// ------------------------------------------------------------ DOS services

void dosPinName(const char* dir, const char* name, int spelling)
{
    pinned.active = false;
    // An ASCII name has one spelling on the host.
    if (!name || !*name || isAscii(name, strlen(name))) return;
    HostPath hp;
    if (!resolveDosPath(dir, false, &hp)) return;
    pinned.dir = hp.host;
    pinned.name = name;
    pinned.spelling = spelling;
    pinned.active = true;
}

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

int dosChDir(const char* path)
{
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
    return 0;
}

int dosChDirFound(const char* name, int spelling)
{
    DriveEntry* entry = driveEntry(curDrive);
    if (!entry || !name[0]) return -1;
    std::string host;
    if (!spelledPart(hostPathOf(curDrive, entry->cur), name, spelling, &host)) return -1;
    std::string rel = entry->cur.empty() ? host : entry->cur + "/" + host;
    if (rel.size() + 3 >= DOS_PATH_SIZE && dosPathOf(curDrive, rel).size() >= DOS_PATH_SIZE) return -1;
    if (chdir(hostPathOf(curDrive, rel).c_str()) != 0) return -1;
    entry->cur = rel;
    entry->walked = std::move(rel);
    return 0;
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

void dosPinDirectory(const char* dir, unsigned spellings)
{
    if (!dir[0]) {
        for (DriveEntry& d : drives) d.walked.clear();
        return;
    }
    std::string s = dir;
    for (char& c : s)
        if (c == '/') c = '\\';
    if (s.size() < 3 || s[1] != ':' || s[2] != '\\' || !isalpha(static_cast<unsigned char>(s[0]))) return;
    int drive = driveOf(s.c_str());
    if (!driveEntry(drive)) return;
    drives[drive].walked.clear();
    if (s.size() == 3) return;
    std::vector<std::string> parts = splitParts(s.substr(3));
    std::string rel, host;
    for (size_t k = 0; k < parts.size(); k++) {
        const std::string& part = parts[k];
        if (part.empty() || part == "." || part == "..") return;
        int spelling = k < 32 && (spellings >> k & 1) ? DOS_SPELLED_RAW : DOS_SPELLED_CONVERTED;
        const std::string* work = workAreaName(drive, rel, part);
        if (work)
            host = *work;
        else if (!spelledPart(hostPathOf(drive, rel), part, spelling, &host))
            return;
        rel = rel.empty() ? host : rel + "/" + host;
    }
    drives[drive].walked = std::move(rel);
}

int dosHostForm(const char* path, char* out, size_t size)
{
    std::string host = workAreaShownPath(hostFormOfDosPath(path)), cp932;
    hostNameToCp932(host.c_str(), host.size(), &cp932);
    if (cp932.size() + 1 > size) return -1;
    memcpy(out, cp932.c_str(), cp932.size() + 1);
    return 0;
}
