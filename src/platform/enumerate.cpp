// Directory enumeration by DOS mask and attribute mask. A directory is read
// once, filtered and sorted by name; entries are then handed out one by one.
// The type that readdir reports is trusted: only links and entries of unknown
// type cost a stat, so a walk over a large tree stays as cheap as the listing.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/drives.h"
#include "platform/enumerate.h"
#include "platform/platform.h"

namespace {

struct Entry {
    uint32_t offset;   // of the name in FindState::names
    int attrib;
};

struct FindState {
    std::vector<char> names;
    std::vector<Entry> entries;
    size_t next = 0;
};

std::vector<FindState*> statePool;   // released states, kept for their capacity

// Mount points of pseudo file systems, and the directories that hold them.
bool mountsLoaded = false;
std::unordered_set<std::string> pseudoMounts;
std::unordered_set<std::string> pseudoParents;

const char* const PSEUDO_TYPES[] = {
    "proc", "sysfs", "devtmpfs", "cgroup", "cgroup2", "devpts", "securityfs", "debugfs",
    "tracefs", "pstore", "bpf", "mqueue", "hugetlbfs", "configfs", "fusectl", "binfmt_misc",
    "autofs", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs", "smackfs", "nfsd", "fuse.gvfsd-fuse",
    "fuse.portal",
};

// mountinfo writes blanks, tabs, newlines and backslashes as octal escapes.
std::string unescapeMount(const std::string& s)
{
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        if (s[i] == '\\' && i + 3 < s.size()) {
            int v = 0;
            bool ok = true;
            for (int k = 1; k <= 3; k++) {
                char c = s[i + k];
                if (c < '0' || c > '7') ok = false;
                v = v * 8 + (c - '0');
            }
            if (ok) {
                out += static_cast<char>(v);
                i += 3;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

void loadMounts()
{
    mountsLoaded = true;
    FILE* f = fopen("/proc/self/mountinfo", "re");
    if (!f) return;
    char* line = nullptr;
    size_t cap = 0;
    while (getline(&line, &cap, f) > 0) {
        // id parent major:minor root mountpoint options [optional...] - fstype source superopts
        std::vector<std::string> fields;
        for (char* tok = strtok(line, " \n"); tok; tok = strtok(nullptr, " \n")) fields.emplace_back(tok);
        auto dash = std::find(fields.begin(), fields.end(), "-");
        if (fields.size() < 5 || dash == fields.end() || dash + 1 == fields.end()) continue;
        const std::string& type = *(dash + 1);
        bool pseudo = false;
        for (const char* t : PSEUDO_TYPES)
            if (type == t) pseudo = true;
        if (!pseudo) continue;
        std::string point = unescapeMount(fields[4]);
        if (point == "/") continue;
        pseudoMounts.insert(point);
        size_t slash = point.rfind('/');
        pseudoParents.insert(slash == 0 ? "/" : point.substr(0, slash));
    }
    free(line);
    fclose(f);
}

bool isAscii(const char* s)
{
    for (; *s; s++)
        if (static_cast<unsigned char>(*s) >= 0x80) return false;
    return true;
}

// Names that cannot stand in a DOS path or an entry text.
bool deliverable(const char* name, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        unsigned char c = name[i];
        if (sjisLead(c) && i + 1 < len) {
            i++;
            continue;
        }
        if (c == '\\' || c == '>' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

unsigned char upper(unsigned char c) { return (c >= 'a' && c <= 'z') ? c - 32 : c; }

// Upper-cases ASCII letters outside double-byte characters.
void foldCase(const char* s, size_t len, std::string* out)
{
    out->assign(s, len);
    for (size_t i = 0; i < len; i++) {
        unsigned char c = (*out)[i];
        if (sjisLead(c) && i + 1 < len)
            i++;
        else
            (*out)[i] = static_cast<char>(upper(c));
    }
}

// One field of a DOS mask against one field of a name: '*' takes any rest,
// '?' one byte (or nothing once the name's field has ended, as the
// blank-filled fields of DOS behave).
bool matchField(const char* mask, size_t mlen, const char* name, size_t nlen)
{
    size_t j = 0;
    for (size_t i = 0; i < mlen; i++) {
        char c = mask[i];
        if (c == '*') return true;
        if (c == '?') {
            if (j < nlen) j++;
            continue;
        }
        if (j >= nlen || name[j] != c) return false;
        j++;
    }
    return j == nlen;
}

struct Mask {
    bool all = false;
    std::string base, ext;   // upper-cased
};

void prepareMask(const std::string& text, Mask* mask)
{
    if (text == "*.*") {
        mask->all = true;
        return;
    }
    std::string folded;
    foldCase(text.data(), text.size(), &folded);
    size_t dot = folded.rfind('.');
    if (dot == std::string::npos) {
        mask->base = folded;
    } else {
        mask->base = folded.substr(0, dot);
        mask->ext = folded.substr(dot + 1);
    }
}

bool matchMask(const Mask& mask, const char* name, size_t len, bool dotEntry, std::string* scratch)
{
    if (mask.all) return true;
    foldCase(name, len, scratch);
    const char* n = scratch->data();
    size_t dot = dotEntry ? std::string::npos : scratch->rfind('.');
    if (dot == std::string::npos)
        return matchField(mask.base.data(), mask.base.size(), n, len) &&
               matchField(mask.ext.data(), mask.ext.size(), n, 0);
    return matchField(mask.base.data(), mask.base.size(), n, dot) &&
           matchField(mask.ext.data(), mask.ext.size(), n + dot + 1, len - dot - 1);
}

void addEntry(FindState* st, const char* name, size_t len, int attrib)
{
    Entry e{static_cast<uint32_t>(st->names.size()), attrib};
    st->names.insert(st->names.end(), name, name + len);
    st->names.push_back(0);
    st->entries.push_back(e);
}

// Splits "X:\DIR\MASK" into the directory and the mask.
void splitSpec(const char* spec, std::string* dir, std::string* mask)
{
    size_t len = strlen(spec);
    size_t cut = std::string::npos;   // index of the last separator
    for (size_t i = 0; i < len; i++) {
        unsigned char c = spec[i];
        if (sjisLead(c) && i + 1 < len)
            i++;
        else if (c == '\\' || c == '/')
            cut = i;
    }
    if (cut != std::string::npos) {
        bool root = cut == 0 || (cut == 2 && spec[1] == ':');
        dir->assign(spec, root ? cut + 1 : cut);
        mask->assign(spec + cut + 1);
    } else if (len >= 2 && spec[1] == ':') {
        dir->assign(spec, 2);
        mask->assign(spec + 2);
    } else {
        dir->clear();
        mask->assign(spec);
    }
}

FindState* takeState()
{
    if (statePool.empty()) return new FindState;
    FindState* st = statePool.back();
    statePool.pop_back();
    st->names.clear();
    st->entries.clear();
    st->next = 0;
    return st;
}

void releaseState(DosFind* find)
{
    if (find->state) statePool.push_back(static_cast<FindState*>(find->state));
    find->state = nullptr;
}

bool deliver(DosFind* find)
{
    FindState* st = static_cast<FindState*>(find->state);
    if (!st || st->next >= st->entries.size()) {
        releaseState(find);
        return false;
    }
    const Entry& e = st->entries[st->next++];
    const char* name = st->names.data() + e.offset;
    size_t len = strlen(name);
    if (len >= sizeof find->name) len = sizeof find->name - 1;
    memcpy(find->name, name, len);
    find->name[len] = 0;
    find->attrib = e.attrib;
    return true;
}

// Reads the directory into `st`: the entries that the masks let through.
bool readDirectory(const HostPath& dir, const Mask& mask, int attrMask, FindState* st)
{
    DIR* d = opendir(dir.host.c_str());
    if (!d) return false;
    int fd = dirfd(d);
    if (!mountsLoaded) loadMounts();
    std::string realDir;
    bool mountsHere = false;
    if (!pseudoParents.empty()) {
        const DriveEntry* entry = driveEntry(dir.drive);
        realDir = entry->realRoot + (dir.rel.empty() ? "" : "/" + dir.rel);
        if (realDir.empty()) realDir = "/";
        mountsHere = pseudoParents.count(realDir) != 0;
    }
    bool atRoot = dir.rel.empty();
    bool wantDirs = attrMask & DOS_ATTR_DIRECTORY;
    bool wantHidden = attrMask & DOS_ATTR_HIDDEN;
    std::string converted, scratch;
    while (dirent* e = readdir(d)) {
        const char* hostName = e->d_name;
        bool dotEntry = hostName[0] == '.' && (hostName[1] == 0 || (hostName[1] == '.' && hostName[2] == 0));
        if (dotEntry) {
            if (atRoot || !wantDirs) continue;
            size_t len = strlen(hostName);
            if (!matchMask(mask, hostName, len, true, &scratch)) continue;
            addEntry(st, hostName, len, DOS_ATTR_DIRECTORY);
            continue;
        }
        bool hidden = hostName[0] == '.';
        if (hidden && !wantHidden) continue;
        if (e->d_type == DT_DIR && !wantDirs) continue;
        const char* name = hostName;
        size_t len;
        if (isAscii(hostName)) {
            len = strlen(hostName);
        } else {
            hostNameToCp932(hostName, strlen(hostName), &converted);
            name = converted.c_str();
            len = converted.size();
        }
        if (!deliverable(name, len)) continue;
        if (!matchMask(mask, name, len, false, &scratch)) continue;
        bool isDir;
        switch (e->d_type) {
        case DT_REG:
            isDir = false;
            break;
        case DT_DIR:
            isDir = true;
            break;
        case DT_LNK: {   // a link counts only when it leads to a regular file
            struct stat sb;
            if (fstatat(fd, hostName, &sb, 0) != 0 || !S_ISREG(sb.st_mode)) continue;
            isDir = false;
            break;
        }
        case DT_UNKNOWN: {
            struct stat sb;
            if (fstatat(fd, hostName, &sb, AT_SYMLINK_NOFOLLOW) != 0) continue;
            if (S_ISLNK(sb.st_mode) && fstatat(fd, hostName, &sb, 0) == 0 && S_ISREG(sb.st_mode)) {
                isDir = false;
            } else if (S_ISREG(sb.st_mode)) {
                isDir = false;
            } else if (S_ISDIR(sb.st_mode)) {
                isDir = true;
                if (!wantDirs) continue;
            } else {
                continue;
            }
            break;
        }
        default:
            continue;   // devices, FIFOs, sockets
        }
        if (isDir && mountsHere) {
            std::string full = realDir == "/" ? "/" + std::string(hostName) : realDir + "/" + hostName;
            if (pseudoMounts.count(full)) continue;
        }
        int attrib = isDir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
        if (hidden) attrib |= DOS_ATTR_HIDDEN;
        if ((attrMask & DOS_ATTR_READONLY) && faccessat(fd, hostName, W_OK, AT_EACCESS) != 0)
            attrib |= DOS_ATTR_READONLY;
        addEntry(st, name, len, attrib);
    }
    closedir(d);
    // "." and ".." first, as DOS delivers them; everything else in byte order.
    const char* base = st->names.data();
    auto rank = [base](const Entry& e) {
        const char* n = base + e.offset;
        return (n[0] == '.' && n[1] == 0) ? 0 : (n[0] == '.' && n[1] == '.' && n[2] == 0) ? 1 : 2;
    };
    std::sort(st->entries.begin(), st->entries.end(), [base, &rank](const Entry& a, const Entry& b) {
        int ra = rank(a), rb = rank(b);
        if (ra != rb) return ra < rb;
        return strcmp(base + a.offset, base + b.offset) < 0;
    });
    return true;
}

}  // namespace

void enumerateReset()
{
    mountsLoaded = false;
    pseudoMounts.clear();
    pseudoParents.clear();
}

int dosFindFirst(const char* spec, int attrMask, DosFind* find)
{
    find->state = nullptr;
    std::string dirText, maskText;
    splitSpec(spec, &dirText, &maskText);
    HostPath dir;
    if (!resolveDosPath(dirText.c_str(), false, &dir)) return -1;
    Mask mask;
    prepareMask(maskText, &mask);
    FindState* st = takeState();
    find->state = st;
    if (!readDirectory(dir, mask, attrMask, st)) {
        releaseState(find);
        return -1;
    }
    return deliver(find) ? 0 : -1;
}

int dosFindNext(DosFind* find) { return deliver(find) ? 0 : -1; }

void dosFindClose(DosFind* find) { releaseState(find); }
