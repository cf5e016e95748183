// DOS paths resolved part by part on the host: the host name a CP932 part
// stands for (its spelling, its case, the twin walked or found), and the
// host form of a whole path.
#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <utility>
#include <vector>

#include "core/dos_paths.h"
#include "core/sjis.h"
#include "platform/files/drives.h"
#include "platform/files/enumerate.h"
#include "platform/files/name_match.h"
#include "platform/host/charset.h"
#include "platform/platform.h"

namespace {

// A pinned name: in the host directory `dir`, the CP932 `name` stands for
// the entry of `spelling` only (for one lookup, or while a FoundScope lives).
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

}  // namespace

bool isAsciiName(const char* s, size_t len)
{
    for (size_t i = 0; i < len; i++)
        if (static_cast<unsigned char>(s[i]) >= 0x80) return false;
    return true;
}

bool entryExists(const std::string& path)
{
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joinHost(const std::string& dir, const std::string& name)
{
    if (dir.empty() || dir.back() != '/') return dir + "/" + name;
    return dir + name;
}

void hostNameToCp932(const char* name, size_t len, std::string* out)
{
    if (charsetPassThrough() || isAsciiName(name, len)) {
        out->assign(name, len);
        return;
    }
    std::string in(name, len);
    if (!hostToCp932Strict(in, out)) *out = std::move(in);
}

namespace {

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
            if (isAsciiName(n, len)) {
                match = sameIgnoringCaseSjis(n, len, part.data(), part.size());
            } else {
                hostNameToCp932(n, len, &delivered);
                match = sameIgnoringCaseSjis(delivered.data(), delivered.size(), part.data(), part.size());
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

}  // namespace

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

namespace {

void popPart(std::string* rel)
{
    size_t slash = rel->rfind('/');
    if (slash == std::string::npos)
        rel->clear();
    else
        rel->resize(slash);
}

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
        if (const std::string* work = overlayName(drive, rel, part)) {
            name = work;
        } else if (!isAsciiName(part.data(), part.size())) {
            // The entry a command names as found, else the one the enumeration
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

}  // namespace

// The parts of a DOS path that run along the drive's walked directory, from
// `rel` (which must lie on it), take its very host names: both twins give
// one CP932 text, and the one walked is meant. The parts taken are removed
// from `parts`; false when they lead to nothing that exists any more.
bool followWalked(int drive, std::string* rel, std::vector<std::string>* parts)
{
    const std::string& walked = driveEntry(drive)->walked;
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
    if (isAsciiName(name, len)) return false;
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

void pinsReset() { pinned = PinnedName{}; }

bool resolveDosPath(const char* dosPath, bool lastMayBeNew, HostPath* out)
{
    std::string s = dosPath;
    for (char& c : s)
        if (c == '/') c = '\\';   // never a trail byte, so safe to replace everywhere
    int drive = currentDrive();
    if (namedDrive(s.c_str())) {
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
            if (const std::string* work = overlayName(drive, rel, part))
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

std::string hostFormOf(const std::string& dosPath, HostNameIn nameIn)
{
    bool named = namedDrive(dosPath.c_str()) != 0;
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
        const std::string* work = overlayName(drive, rel, part);
        std::string name = work ? *work : nameIn(hostPathOf(drive, rel), part);
        rel = rel.empty() ? name : rel + "/" + name;
    }
    return hostPathOf(drive, rel);
}

std::string hostFormOfDosPath(const std::string& dosPath) { return hostFormOf(dosPath, hostNameIn); }

namespace {

// The host directory below the root of its drive that `dir` (a full DOS
// path) names when its parts are spelled as `spellings` tells; false when it
// names none (the root included: it has nothing to follow). `drive` is the
// mapped drive it is on, 0 for none.
bool foundDirectory(const char* dir, unsigned spellings, int* drive, std::string* rel)
{
    std::string s = dir;
    for (char& c : s)
        if (c == '/') c = '\\';
    *drive = 0;
    if (!isFullDosPath(s.c_str()) || !driveEntry(driveOf(s.c_str()))) return false;
    *drive = driveOf(s.c_str());
    if (isDosRoot(s.c_str())) return false;
    std::vector<std::string> parts = splitParts(s.substr(3));
    std::string host;
    rel->clear();
    for (size_t k = 0; k < parts.size(); k++) {
        const std::string& part = parts[k];
        if (part.empty() || part == "." || part == "..") return false;
        int spelling = k < 32 && (spellings >> k & 1) ? DOS_SPELLED_RAW : DOS_SPELLED_CONVERTED;
        if (const std::string* work = overlayName(*drive, *rel, part))
            host = *work;
        else if (!spelledPart(hostPathOf(*drive, *rel), part, spelling, &host))
            return false;
        *rel = rel->empty() ? host : *rel + "/" + host;
    }
    return true;
}

}  // namespace

FoundScope::FoundScope(const DosFound* found)
{
    if (!found) return;
    // The directory first: the name is then looked for in the very one found.
    int drive = 0;
    std::string rel;
    bool known = foundDirectory(found->dir, found->dirSpellings, &drive, &rel);
    if (drive) {
        drive_ = drive;
        walked_ = std::move(driveEntry(drive)->walked);
        driveEntry(drive)->walked = known ? std::move(rel) : std::string();
        driveMoves++;
    }
    pinned_ = true;
    wasActive_ = pinned.active;
    dir_ = std::move(pinned.dir);
    name_ = std::move(pinned.name);
    spelling_ = pinned.spelling;
    pinned.active = false;
    // An ASCII name has one spelling on the host.
    if (!found->name[0] || isAsciiName(found->name, strlen(found->name))) return;
    HostPath hp;
    if (!resolveDosPath(found->dir, false, &hp)) return;
    pinned.dir = hp.host;
    pinned.name = found->name;
    pinned.spelling = found->spelling;
    pinned.active = true;
}

FoundScope::~FoundScope()
{
    if (drive_) driveEntry(drive_)->walked = std::move(walked_);
    driveMoves++;
    if (!pinned_) return;
    pinned.active = wasActive_;
    pinned.dir = std::move(dir_);
    pinned.name = std::move(name_);
    pinned.spelling = spelling_;
}

int dosHostForm(const char* path, char* out, size_t size)
{
    std::string host = overlayShown(hostFormOfDosPath(path)), cp932;
    hostNameToCp932(host.c_str(), host.size(), &cp932);
    if (cp932.size() + 1 > size) return -1;
    memcpy(out, cp932.c_str(), cp932.size() + 1);
    return 0;
}
