// Directory enumeration by DOS mask and attribute mask. A directory is read
// once into a listing sorted by name; each enumeration filters the listing
// and hands its entries out one by one. The type that readdir reports is
// trusted: only links and entries of unknown type cost a stat. A directory
// the walk holds open is read through its descriptor, so listing it costs
// only the reads of its entries.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/sjis.h"
#include "platform/files/drives.h"
#include "platform/files/enumerate.h"
#include "platform/platform.h"

namespace {

struct Listing;

struct Found {
    uint64_t key;     // the entry's, for sorting
    uint32_t entry;   // index into the listing's entries
    int attrib;
};

struct FindState {
    Listing* listing = nullptr;   // shared with later enumerations of the same directory
    std::vector<Found> found;
    // The files a file test left out, and how many of them come before each
    // entry of `found` (the last count: behind them all). They are counted in
    // front of the files only: a directory given in between is not looked at
    // before the search is done with the directory's files.
    std::vector<Found> passed;
    std::vector<uint32_t> passedBefore;
    std::vector<Found> filesFound;
    size_t next = 0;
};

// Every state made, handed out or in the pool; freed at the reset (those in
// the pool) and at exit.
std::vector<std::unique_ptr<FindState>> states;
std::vector<FindState*> statePool;   // released states, kept for their capacity
// States handed out and not yet released. An enumeration that is dropped
// unfinished and never closed (DOS has no such call) is released when its
// DosFind starts the next one.
std::unordered_set<void*> liveStates;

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


template <size_t N>
bool listed(const std::string& type, const char* const (&list)[N])
{
    for (const char* t : list)
        if (type == t) return true;
    return false;
}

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
        if (!listed(type, PSEUDO_TYPES)) continue;
        std::string point = unescapeMount(fields[4]);
        if (point == "/") continue;
        pseudoMounts.insert(point);
        size_t slash = point.rfind('/');
        pseudoParents.insert(slash == 0 ? "/" : point.substr(0, slash));
    }
    free(line);
    fclose(f);
}

// What each byte of a host name tells: nothing (ASCII that may stand in a
// DOS path), the end of the name, a byte above 0x7F (the name is converted
// first: a trail byte may be 0x5C once converted), or a byte no DOS name holds.
enum { BYTE_PLAIN, BYTE_END, BYTE_HIGH, BYTE_BAD };
struct ByteClasses {
    unsigned char of[256];
    constexpr ByteClasses() : of()
    {
        for (int c = 0; c < 256; c++)
            of[c] = c == 0 ? BYTE_END
                    : c >= 0x80 ? BYTE_HIGH
                    : (c == '\\' || c == '>' || c < 0x20 || c == 0x7F) ? BYTE_BAD
                                                                     : BYTE_PLAIN;
    }
};
constexpr ByteClasses byteClasses;

// One pass over a host name, copied to `to` on the way: its length, and
// whether it is plain ASCII that can be delivered as it stands (1: copied,
// with zeros behind it to the end of its last 8 bytes and beyond), ASCII
// that cannot stand in a DOS path (-1), or a name to convert first (0).
// Both sides have room for the 8 bytes that hold the name's end.
int scanName(const char* s, char* to, size_t* len)
{
    if constexpr (std::endian::native != std::endian::little) {
        for (size_t i = 0;; i++) {
            switch (byteClasses.of[static_cast<unsigned char>(s[i])]) {
            case BYTE_PLAIN: to[i] = s[i]; continue;
            case BYTE_END: *len = i; memset(to + i, 0, 8); return 1;
            case BYTE_HIGH: *len = i + strlen(s + i); return 0;
            default: return -1;
            }
        }
    }
    // Eight bytes at a time: the high bit of each byte at or above 0x80,
    // below 0x20 (the end among them) or one of 0x7F, '\\' and '>'. A borrow
    // may mark a byte above one that is marked rightly, never below it, so
    // the lowest mark is always right.
    const uint64_t ones = 0x0101010101010101ull, high = 0x80 * ones;
    auto zeroBytes = [&](uint64_t v) { return (v - ones) & ~v; };
    for (size_t i = 0;; i += 8) {
        uint64_t w;
        memcpy(&w, s + i, 8);
        memcpy(to + i, &w, 8);
        uint64_t marks = (w | ((w - 0x20 * ones) & ~w) | zeroBytes(w ^ (0x7F * ones)) | zeroBytes(w ^ ('\\' * ones)) |
                          zeroBytes(w ^ ('>' * ones))) & high;
        if (!marks) continue;
        size_t at = i + static_cast<size_t>(std::countr_zero(marks) >> 3);
        unsigned char c = static_cast<unsigned char>(s[at]);
        if (c == 0) {
            *len = at;
            memset(to + at, 0, 8);
            return 1;
        }
        if (c >= 0x80) {   // checked once converted: a trail byte may be 0x5C
            *len = at + strlen(s + at);
            return 0;
        }
        return -1;
    }
}

// Names that cannot stand in a DOS path or an entry text.
bool deliverable(const char* name, size_t len)
{
    for (size_t i = 0; i < len; i++) {
        unsigned char c = name[i];
        if (isLeadByte(c) && i + 1 < len) {
            i++;
            continue;
        }
        if (c == '\\' || c == '>' || c < 0x20 || c == 0x7F) return false;
    }
    return true;
}

// Upper-cases ASCII letters outside double-byte characters.
void foldCase(const char* s, size_t len, std::string* out)
{
    out->assign(s, len);
    upcaseSjis(out->data(), len);
}

// One field of a DOS mask against one field of a name: '*' takes any rest,
// '?' exactly one byte.
bool matchField(const char* mask, size_t mlen, const char* name, size_t nlen)
{
    size_t j = 0;
    for (size_t i = 0; i < mlen; i++) {
        char c = mask[i];
        if (c == '*') return true;
        if (j >= nlen || (c != '?' && name[j] != c)) return false;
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

// `folded`: the name upper-cased (foldCase), as the listing keeps it.
bool matchMask(const Mask& mask, const char* folded, size_t len, bool dotEntry)
{
    if (mask.all) return true;
    const char* n = folded;
    const char* dotAt = dotEntry ? nullptr : static_cast<const char*>(memrchr(n, '.', len));
    if (!dotAt)
        return matchField(mask.base.data(), mask.base.size(), n, len) &&
               matchField(mask.ext.data(), mask.ext.size(), n, 0);
    size_t dot = static_cast<size_t>(dotAt - n);
    return matchField(mask.base.data(), mask.base.size(), n, dot) &&
           matchField(mask.ext.data(), mask.ext.size(), n + dot + 1, len - dot - 1);
}

// An entry of unknown type is looked at once, when an enumeration first wants
// it; a link every time, since its target may change without its directory.
enum { KIND_FILE, KIND_DIR, KIND_LINK, KIND_UNKNOWN, KIND_SKIP };
// FLAG_RAW: the host name is the CP932 name's own bytes (not valid in the
// host charset), so a converted twin may lie beside it.
// FLAG_CONVERTED: the host name differs from the CP932 one and is kept right behind it.
enum { FLAG_HIDDEN = 1, FLAG_DOT = 2, FLAG_DOTDOT = 4, FLAG_RAW = 8, FLAG_CONVERTED = 16 };

struct ListEntry {
    uint64_t key;        // the first 8 bytes of the name, for sorting
    uint32_t name;       // offset of the CP932 name in Listing::names
    uint16_t len;        // of the CP932 name
    uint8_t kind;
    uint8_t flags;
};

static_assert(sizeof(ListEntry) == 16, "entries are sorted by moving them");

// The offset of an entry's host name in Listing::names.
uint32_t hostNameAt(const ListEntry& e) { return (e.flags & FLAG_CONVERTED) ? e.name + e.len + 1 : e.name; }

static_assert(sizeof(DosFind{}.name) >= 512, "deliver copies names in blocks");

struct Listing {
    int users = 0;         // enumerations handing out its entries
    bool valid = false;
    bool foldedMade = false;
    std::string host;      // the directory
    std::string realDir;   // the same as the mount table spells it
    // The names, each ending in a zero byte, in the first `used` bytes; the
    // rest is zero slack (for the sort keys and deliver's block copies).
    std::vector<char> names;
    size_t used = 0;
    std::vector<char> folded;   // the names upper-cased, at the same places; made when a mask first needs them
    std::vector<ListEntry> entries;
};

// The listing read last; older ones live while an enumeration uses them and
// then return to the pool.
Listing* latest = nullptr;
std::vector<Listing*> listingPool;
// Every listing made: the latest, those in use, the pool. The reset frees
// those no enumeration uses; the rest go at exit.
std::vector<std::unique_ptr<Listing>> listings;

Listing* freshListing()
{
    if (latest && latest->users == 0) return latest;
    Listing* l;
    if (listingPool.empty()) {
        listings.push_back(std::make_unique<Listing>());
        l = listings.back().get();
    } else {
        l = listingPool.back();
        listingPool.pop_back();
    }
    latest = l;
    return l;
}

void dropListing(Listing* l)
{
    if (--l->users == 0 && l != latest) listingPool.push_back(l);
}

enum {
    NAME_SLACK = 24,   // bytes kept behind the end of the names
    NAME_ROOM = 512,   // room taken before a host name is copied in (at most 255 bytes and its last word)
};

uint64_t keyAt(const char* at)
{
    uint64_t word;
    memcpy(&word, at, 8);
    if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
    return word;
}

// Stores a name and gives its offset and its sort key: its first 8 bytes as
// one number in byte order, zero-filled.
uint32_t addName(Listing& listing, const char* name, size_t len, uint64_t* key)
{
    if (listing.used + len + NAME_SLACK > listing.names.size())
        listing.names.resize(std::max(listing.names.size() * 2, listing.used + len + NAME_SLACK + 4096));
    char* at = listing.names.data() + listing.used;
    memcpy(at, name, len);
    memset(at + len, 0, 8);   // its end, and the zero fill of a short name's key
    *key = keyAt(at);
    uint32_t offset = static_cast<uint32_t>(listing.used);
    listing.used += len + 1;
    return offset;
}

bool isPseudoMount(const Listing& listing, const char* hostName)
{
    const std::string& dir = listing.realDir;
    return pseudoMounts.count(dir == "/" ? "/" + std::string(hostName) : dir + "/" + hostName) != 0;
}

// Reads a directory into the listing: every entry that may ever be
// delivered, in the directory's order (an enumeration sorts what it takes).
bool readListing(const HostPath& dir)
{
    Listing& listing = *freshListing();
    listing.valid = false;
    int held = heldDirectory(dir.drive, dir.rel);
    int fd = held >= 0 ? held : open(dir.host.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    if (!mountsLoaded) loadMounts();
    listing.host = dir.host;
    listing.used = 0;
    listing.foldedMade = false;
    listing.entries.clear();
    listing.realDir = driveEntry(dir.drive)->realRoot + (dir.rel.empty() ? "" : "/" + dir.rel);
    if (listing.realDir.empty()) listing.realDir = "/";
    bool mountsHere = pseudoParents.count(listing.realDir) != 0;
    bool atRoot = dir.rel.empty();
    std::string converted;
    // Read straight from the kernel, no copy per entry; the slack lets a name
    // be read 8 bytes at a time.
    enum { READ_SIZE = 64 * 1024 };
    static std::vector<char> buffer(READ_SIZE + 16);
    ssize_t got = 0;
    for (size_t pos = 0, end = 0;; pos += reinterpret_cast<dirent64*>(&buffer[pos])->d_reclen) {
        if (pos >= end) {
            got = getdents64(fd, buffer.data(), READ_SIZE);
            if (got <= 0) break;
            pos = 0;
            end = static_cast<size_t>(got);
        }
        const dirent64* e = reinterpret_cast<dirent64*>(&buffer[pos]);
        const char* hostName = e->d_name;
        size_t hostLen;
        if (listing.used + NAME_ROOM + NAME_SLACK > listing.names.size())
            listing.names.resize(std::max(listing.names.size() * 2, listing.used + NAME_ROOM + NAME_SLACK + 4096));
        char* copied = listing.names.data() + listing.used;   // taken only when the entry is kept
        int plain = scanName(hostName, copied, &hostLen);
        if (plain < 0) continue;
        ListEntry entry{};
        if (hostName[0] == '.' && (hostLen == 1 || (hostLen == 2 && hostName[1] == '.'))) {
            if (atRoot) continue;   // a drive's root has no "." and ".."
            entry.flags = hostLen == 1 ? FLAG_DOT : FLAG_DOTDOT;
            entry.kind = KIND_DIR;
        } else {
            switch (e->d_type) {
            case DT_REG: entry.kind = KIND_FILE; break;
            case DT_DIR: entry.kind = KIND_DIR; break;
            case DT_LNK: entry.kind = KIND_LINK; break;
            case DT_UNKNOWN: entry.kind = KIND_UNKNOWN; break;
            default: continue;   // devices, FIFOs, sockets
            }
            if (hostName[0] == '.') entry.flags = FLAG_HIDDEN;
            if (entry.kind == KIND_DIR && mountsHere && isPseudoMount(listing, hostName)) continue;
        }
        const char* name = hostName;
        size_t len = hostLen;
        if (!plain) {
            hostNameToCp932(hostName, hostLen, &converted);
            name = converted.c_str();
            len = converted.size();
            if (!deliverable(name, len)) continue;
            if (len == hostLen && memcmp(name, hostName, len) == 0) entry.flags |= FLAG_RAW;
        }
        uint64_t key, hostKey;
        if (plain) {
            entry.name = static_cast<uint32_t>(listing.used);
            key = keyAt(copied);
            listing.used += len + 1;
        } else {
            entry.name = addName(listing, name, len, &key);
            addName(listing, hostName, hostLen, &hostKey);   // right behind it
            entry.flags |= FLAG_CONVERTED;
        }
        // "." and ".." sort first: every name that is delivered starts above 0x1F.
        entry.key = (entry.flags & FLAG_DOT) ? 0 : (entry.flags & FLAG_DOTDOT) ? 1 : key;
        entry.len = static_cast<uint16_t>(len);
        listing.entries.push_back(entry);
    }
    if (held < 0) close(fd);
    if (got < 0) return false;
    listing.valid = true;
    return true;
}

// The listing's names upper-cased, once for every mask that needs them.
void foldNames(Listing& listing)
{
    if (listing.foldedMade) return;
    listing.foldedMade = true;
    listing.folded = listing.names;
    char* f = listing.folded.data();
    for (const ListEntry& e : listing.entries) upcaseSjis(f + e.name, e.len);
}

// What one side of an enumeration takes: the entries that are no directories
// (files) or the directories.
struct Side {
    const Mask* mask;
    int attrMask;
    bool dirs;
    bool on() const { return mask != nullptr; }
    bool wants(int flags, bool dotEntry, const char* folded, size_t len) const
    {
        if ((flags & FLAG_HIDDEN) && !(attrMask & DOS_ATTR_HIDDEN)) return false;
        if (dirs && !(attrMask & DOS_ATTR_DIRECTORY)) return false;
        return mask->all || matchMask(*mask, folded, len, dotEntry);
    }
    // Takes every name and needs no check of its own (no read-only bit).
    bool plain() const { return !on() || (mask->all && !(attrMask & DOS_ATTR_READONLY)); }
};

// The order of names ("." and ".." first, as DOS gives them).
struct ByName {
    const char* base;
    const ListEntry* entries;
    bool operator()(const Found& a, const Found& b) const
    {
        if (a.key != b.key) return a.key < b.key;
        const ListEntry& x = entries[a.entry];
        const ListEntry& y = entries[b.entry];
        int order = strcmp(base + x.name, base + y.name);
        // Twins (a raw name and its converted spelling) in the order of their host bytes.
        return order != 0 ? order < 0 : strcmp(base + hostNameAt(x), base + hostNameAt(y)) < 0;
    }
};

// What an enumeration takes, sorted by name, and where the files left out
// would have stood among them.
void sortFound(const Listing& listing, FindState* st)
{
    ByName byName{listing.names.data(), listing.entries.data()};
    std::sort(st->found.begin(), st->found.end(), byName);
    st->passedBefore.assign(st->found.size() + 1, 0);
    if (st->passed.empty()) return;
    // Where each would stand among the files given; the count goes to that file (or the end).
    st->filesFound.clear();
    std::vector<uint32_t> at;
    for (uint32_t i = 0; i < st->found.size(); i++)
        if (!(st->found[i].attrib & DOS_ATTR_DIRECTORY)) {
            st->filesFound.push_back(st->found[i]);
            at.push_back(i);
        }
    at.push_back(static_cast<uint32_t>(st->found.size()));
    for (const Found& f : st->passed)
        st->passedBefore[at[std::lower_bound(st->filesFound.begin(), st->filesFound.end(), f, byName) - st->filesFound.begin()]]++;
}

// The entries of the listing that the masks (and for files `fileTest`, when
// given) let through, into `st`, sorted: the files of one side and the
// directories of the other.
void filterListing(const Side& files, const Side& dirs, int (*fileTest)(const char*), FindState* st)
{
    Listing& listing = *st->listing;
    if ((files.on() && !files.mask->all) || (dirs.on() && !dirs.mask->all)) foldNames(listing);
    std::string full;
    const char* base = listing.names.data();
    const char* folded = listing.folded.empty() ? base : listing.folded.data();
    // Files and directories of a side that takes every name: only the hidden bit to look at.
    bool filesPlain = files.plain(), dirsPlain = dirs.plain();
    int filesTake = files.on() ? (files.attrMask & DOS_ATTR_HIDDEN) ? 2 : 1 : 0;
    int dirsTake = dirs.on() && (dirs.attrMask & DOS_ATTR_DIRECTORY) ? (dirs.attrMask & DOS_ATTR_HIDDEN) ? 2 : 1 : 0;
    st->found.reserve(listing.entries.size());
    for (uint32_t i = 0; i < listing.entries.size(); i++) {
        ListEntry& e = listing.entries[i];
        int hidden = (e.flags & FLAG_HIDDEN) ? 1 : 0;
        if (e.kind == KIND_FILE && filesPlain) {
            if (filesTake > hidden)
                ((!fileTest || fileTest(base + e.name)) ? st->found : st->passed)
                    .push_back(Found{e.key, i, DOS_ATTR_ARCHIVE | (hidden ? DOS_ATTR_HIDDEN : 0)});
            continue;
        }
        if (e.kind == KIND_DIR && dirsPlain) {
            if (dirsTake > hidden) st->found.push_back(Found{e.key, i, DOS_ATTR_DIRECTORY | (hidden ? DOS_ATTR_HIDDEN : 0)});
            continue;
        }
        bool dotEntry = e.flags & (FLAG_DOT | FLAG_DOTDOT);
        bool asFile = files.on() && e.kind != KIND_DIR && e.kind != KIND_SKIP &&
                      files.wants(e.flags, dotEntry, folded + e.name, e.len);
        bool asDir = dirs.on() && (e.kind == KIND_DIR || e.kind == KIND_UNKNOWN) &&
                     dirs.wants(e.flags, dotEntry, folded + e.name, e.len);
        if (!asFile && !asDir) continue;
        const Side& side = asFile ? files : dirs;
        bool wantReadOnly = (side.attrMask & DOS_ATTR_READONLY) != 0;
        if (e.kind == KIND_LINK || e.kind == KIND_UNKNOWN || (wantReadOnly && !dotEntry)) {
            full = listing.host == "/" ? "/" : listing.host + "/";
            full += base + hostNameAt(e);
        }
        if (e.kind == KIND_UNKNOWN) {
            struct stat sb;
            if (lstat(full.c_str(), &sb) != 0)
                e.kind = KIND_SKIP;
            else if (S_ISREG(sb.st_mode))
                e.kind = KIND_FILE;
            else if (S_ISLNK(sb.st_mode))
                e.kind = KIND_LINK;
            else if (S_ISDIR(sb.st_mode) && !isPseudoMount(listing, base + hostNameAt(e)))
                e.kind = KIND_DIR;
            else
                e.kind = KIND_SKIP;   // devices, FIFOs, sockets, pseudo file systems
        }
        bool isDir = e.kind == KIND_DIR;
        if (e.kind == KIND_SKIP || (isDir ? !asDir : !asFile)) continue;
        if (e.kind == KIND_LINK) {   // a link counts only when it leads to a regular file
            struct stat sb;
            if (stat(full.c_str(), &sb) != 0 || !S_ISREG(sb.st_mode)) continue;
        }
        wantReadOnly = ((isDir ? dirs : files).attrMask & DOS_ATTR_READONLY) != 0;
        int attrib = isDir ? DOS_ATTR_DIRECTORY : DOS_ATTR_ARCHIVE;
        if (e.flags & FLAG_HIDDEN) attrib |= DOS_ATTR_HIDDEN;
        if (wantReadOnly && !dotEntry && faccessat(AT_FDCWD, full.c_str(), W_OK, AT_EACCESS) != 0)
            attrib |= DOS_ATTR_READONLY;
        ((isDir || !fileTest || fileTest(base + e.name)) ? st->found : st->passed).push_back(Found{e.key, i, attrib});
    }
    sortFound(listing, st);
}

// Splits "X:\DIR\MASK" into the directory and the mask.
void splitPattern(const char* pattern, std::string* dir, std::string* mask)
{
    size_t len = strlen(pattern);
    size_t cut = std::string::npos;   // index of the last separator
    for (size_t i = 0; i < len; i++) {
        unsigned char c = pattern[i];
        if (isLeadByte(c) && i + 1 < len)
            i++;
        else if (c == '\\' || c == '/')
            cut = i;
    }
    if (cut != std::string::npos) {
        bool root = cut == 0 || (cut == 2 && pattern[1] == ':');
        dir->assign(pattern, root ? cut + 1 : cut);
        mask->assign(pattern + cut + 1);
    } else if (len >= 2 && pattern[1] == ':') {
        dir->assign(pattern, 2);
        mask->assign(pattern + 2);
    } else {
        dir->clear();
        mask->assign(pattern);
    }
}

FindState* takeState()
{
    if (statePool.empty()) {
        states.push_back(std::make_unique<FindState>());
        FindState* st = states.back().get();
        liveStates.insert(st);
        return st;
    }
    FindState* st = statePool.back();
    statePool.pop_back();
    st->found.clear();
    st->passed.clear();
    st->next = 0;
    liveStates.insert(st);
    return st;
}

void releaseState(DosFind* find)
{
    FindState* st = static_cast<FindState*>(find->state);
    find->state = nullptr;
    if (!st || !liveStates.erase(st)) return;
    if (st->listing) dropListing(st->listing);
    st->listing = nullptr;
    statePool.push_back(st);
}

// The entry delivered last (checked against its listing before any use: the
// listing may since have been read again or reused).
const Listing* deliveredListing = nullptr;
uint32_t deliveredEntry = 0;

bool deliver(DosFind* find)
{
    FindState* st = static_cast<FindState*>(find->state);
    find->passed = st && st->next < st->passedBefore.size() ? static_cast<int>(st->passedBefore[st->next]) : 0;
    if (!st || st->next >= st->found.size()) {
        releaseState(find);
        return false;
    }
    const Found& f = st->found[st->next++];
    const ListEntry& e = st->listing->entries[f.entry];
    deliveredListing = st->listing;
    deliveredEntry = f.entry;
    // Whole 16-byte blocks, the terminating zero included: the listing keeps
    // slack behind its last name, and a name is far shorter than the buffer.
    // (A byte-exact copy of a short name costs more than the block moves.)
    const char* src = st->listing->names.data() + e.name;
    for (size_t i = 0; i <= e.len; i += 16) memcpy(find->name + i, src + i, 16);
    find->attrib = f.attrib;
    find->spelling = (e.flags & FLAG_RAW) ? DOS_SPELLED_RAW : DOS_SPELLED_CONVERTED;
    return true;
}

}  // namespace

bool deliveredHostName(const std::string& hostDir, const std::string& cp932Name, std::string* hostName)
{
    const Listing* l = deliveredListing;
    if (!l || !l->valid || l->host != hostDir || deliveredEntry >= l->entries.size()) return false;
    const ListEntry& e = l->entries[deliveredEntry];
    if (e.len != cp932Name.size() || memcmp(l->names.data() + e.name, cp932Name.data(), e.len) != 0) return false;
    const char* host = l->names.data() + hostNameAt(e);
    std::string candidate = hostDir == "/" ? "/" + std::string(host) : hostDir + "/" + host;
    struct stat st;
    if (lstat(candidate.c_str(), &st) != 0) return false;
    *hostName = host;
    return true;
}

void enumerateReset()
{
    mountsLoaded = false;
    pseudoMounts.clear();
    pseudoParents.clear();
    // What no enumeration holds goes; one left open keeps its state and listing.
    std::erase_if(states, [](const std::unique_ptr<FindState>& st) { return !liveStates.count(st.get()); });
    statePool.clear();
    std::erase_if(listings, [](const std::unique_ptr<Listing>& l) { return l->users == 0; });
    listingPool.clear();
    latest = nullptr;
    deliveredListing = nullptr;
}

namespace {

// Opens the listing of the pattern's directory for `find` and compiles its
// mask; null when the directory cannot be listed.
FindState* startFind(const char* pattern, DosFind* find, Mask* mask)
{
    if (liveStates.count(find->state)) releaseState(find);
    find->state = nullptr;
    find->passed = 0;
    std::string dirText, maskText;
    splitPattern(pattern, &dirText, &maskText);
    HostPath dir;
    if (!resolveDosPath(dirText.c_str(), false, &dir)) return nullptr;
    if (!readListing(dir)) return nullptr;
    prepareMask(maskText, mask);
    FindState* st = takeState();
    find->state = st;
    st->listing = latest;
    latest->users++;
    return st;
}

}  // namespace

int dosFindFirst(const char* pattern, int attrMask, DosFind* find)
{
    Mask mask;
    FindState* st = startFind(pattern, find, &mask);
    if (!st) return -1;
    // The directories a mask lets through are those of a side of their own.
    filterListing(Side{&mask, attrMask, false}, Side{&mask, attrMask, true}, nullptr, st);
    return deliver(find) ? 0 : -1;
}

int dosFindFirstSplit(const char* pattern, int fileAttrs, int dirAttrs, int (*fileTest)(const char*), DosFind* find)
{
    Mask mask, all;
    FindState* st = startFind(pattern, find, &mask);
    if (!st) return -1;
    prepareMask("*.*", &all);
    filterListing(Side{&mask, fileAttrs, false}, Side{(dirAttrs & DOS_ATTR_DIRECTORY) ? &all : nullptr, dirAttrs, true},
                  fileTest, st);
    return deliver(find) ? 0 : -1;
}

int dosFindNext(DosFind* find) { return deliver(find) ? 0 : -1; }

void dosFindClose(DosFind* find) { releaseState(find); }
