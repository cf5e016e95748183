// The catalogue's name lookups: what each host directory holds (or that it
// is missing) is read once, since many lines name the same directories.
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/sjis.h"
#include "platform/files/drives.h"
#include "platform/files/name_match.h"
#include "platform/host/charset.h"
#include "platform/platform.h"

namespace {

// What a host directory holds, for the lines of a catalogue: whether it
// exists (a missing one is remembered for the whole run) and, once it has
// been asked about more often than listing it would cost, its names in the
// byte order. A catalogue that a walk wrote names them in about that order
// (the walk's order by name), so most names are found at the place after the
// last one, the others by a binary search.
struct DirMemo {
    bool exists = false;
    bool listed = false;
    bool unchanged = false;            // since the catalogue's walks (dosTrustCatalogueNames)
    bool checked = false;              // its first name was found as spelled
    unsigned asks = 0, listAfter = 0;
    std::string names;                 // host names, each ending in a zero byte
    std::vector<uint32_t> starts;      // where each begins in `names`, in the names' byte order
    size_t next = 0;                   // the name after the last one found
    std::string delivered;             // the names as CP932, made at the first name not found
};
std::unordered_map<std::string, DirMemo> dirMemo;
size_t listedBytes;   // what the listings hold, together
// Names looked up in full and not found, as the directory, a zero byte and
// the name, and what they hold together.
std::unordered_set<std::string> absentNames;
size_t absentBytes;
enum : size_t { DIR_MEMO_MAX = 65536, LISTED_BYTES_MAX = 256 << 10, ABSENT_BYTES_MAX = 256 << 10 };

// When the walks that wrote the catalogue being read began (0: not known).
// A directory changed less than a second before that may have been read
// before the change: the host's times of change follow a coarse clock.
unsigned long long trustedBefore;
const unsigned long long CLOCK_SLACK = 1000000000ull;

// The directory asked about last: a catalogue names it for line after line.
std::string lastMemoDir;
DirMemo* lastMemo;
unsigned memoEpoch;   // counts the times every memo was dropped

// Whether the directory that holds `dir` is remembered as missing (or as
// no directory): then `dir` cannot be there either.
bool parentMissing(const std::string& dir)
{
    size_t end = dir.size();
    while (end > 1 && dir[end - 1] == '/') end--;
    size_t slash = dir.rfind('/', end - 1);
    if (slash == std::string::npos || slash == 0) return false;
    std::string parent = dir.substr(0, slash);
    for (int withSlash = 0; withSlash < 2; withSlash++, parent += '/') {
        auto it = dirMemo.find(parent);
        if (it != dirMemo.end() && !it->second.exists) return true;
    }
    return false;
}

DirMemo& memoOf(const std::string& dir)
{
    if (lastMemo && dir == lastMemoDir) return *lastMemo;
    if (dirMemo.size() >= DIR_MEMO_MAX) {
        dirMemo.clear();
        absentNames.clear();
        listedBytes = absentBytes = 0;
        memoEpoch++;
    }
    bool missingAbove = parentMissing(dir);
    auto [at, fresh] = dirMemo.try_emplace(dir);
    lastMemoDir = dir;
    lastMemo = &at->second;
    if (fresh) {
        struct stat st = {};
        at->second.exists = !missingAbove && stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        unsigned long long changed = static_cast<unsigned long long>(st.st_ctim.tv_sec) * 1000000000ull +
                                     static_cast<unsigned long long>(st.st_ctim.tv_nsec);
        at->second.unchanged = at->second.exists && trustedBefore > CLOCK_SLACK && st.st_ctim.tv_sec >= 0 &&
                               changed < trustedBefore - CLOCK_SLACK;
        // A few lookups cost less than reading a large directory whole.
        at->second.listAfter = 4 + static_cast<unsigned>(std::min<off_t>(st.st_size, 1 << 24) / 2048);
    }
    return at->second;
}

void dropListing(DirMemo* memo)
{
    listedBytes -= memo->names.size();
    memo->listed = false;
    memo->asks = 0;
    std::string().swap(memo->names);
    std::vector<uint32_t>().swap(memo->starts);
    listedBytes -= memo->delivered.size();
    std::string().swap(memo->delivered);
    memo->next = 0;
}

void listDirectory(const std::string& dir, DirMemo* memo)
{
    memo->listed = true;
    DIR* d = opendir(dir.c_str());
    if (!d) return;
    while (dirent* e = readdir(d)) {
        const char* n = e->d_name;
        if (strcmp(n, ".") == 0 || strcmp(n, "..") == 0) continue;
        memo->starts.push_back(static_cast<uint32_t>(memo->names.size()));
        memo->names.append(n, strlen(n) + 1);
    }
    closedir(d);
    const char* base = memo->names.data();
    std::sort(memo->starts.begin(), memo->starts.end(), [base](uint32_t a, uint32_t b) { return strcmp(base + a, base + b) < 0; });
    if (listedBytes + memo->names.size() > LISTED_BYTES_MAX) {
        for (auto& [name, other] : dirMemo)
            if (&other != memo && other.listed) dropListing(&other);
    }
    listedBytes += memo->names.size();
}

std::string_view listedName(const DirMemo& memo, size_t i) { return std::string_view(memo.names.data() + memo.starts[i]); }

// Whether the listing holds `name` exactly.
bool listedHas(DirMemo* memo, const std::string& name)
{
    size_t count = memo->starts.size();
    if (memo->next < count && listedName(*memo, memo->next) == name) {
        memo->next++;
        return true;
    }
    const char* base = memo->names.data();
    auto at = std::lower_bound(memo->starts.begin(), memo->starts.end(), name,
                               [base](uint32_t a, const std::string& n) { return strcmp(base + a, n.c_str()) < 0; });
    if (at == memo->starts.end() || name != base + *at) return false;
    memo->next = static_cast<size_t>(at - memo->starts.begin()) + 1;
    return true;
}

// A name that the listing can answer for as lstat would: one part, not "." or "..".
bool isPlainName(const std::string& name)
{
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// Printable ASCII: the same bytes in CP932 and on the host.
bool isPlainAscii(const std::string& name)
{
    for (unsigned char c : name)
        if (c < 0x20 || c > 0x7E) return false;
    return true;
}

// matchPart (no new names) with the directory's existence and listing kept.
bool matchPartCached(const std::string& dir, const std::string& part, std::string* hostName)
{
    DirMemo& memo = memoOf(dir);
    if (!memo.exists) return false;
    // Unchanged since the walks and holding the first name asked as spelled
    // (so it is the directory they walked): the names they wrote are there.
    if (memo.checked && isPlainName(part) && isPlainAscii(part)) {
        *hostName = part;
        return true;
    }
    if (memo.unchanged && isPlainName(part) && isPlainAscii(part)) {
        memo.unchanged = false;
        if (entryExists(joinHost(dir, part))) {
            memo.checked = true;
            *hostName = part;
            return true;
        }
    }
    std::string absentKey = dir + '\0' + part;
    if (absentNames.count(absentKey)) return false;   // asked before, in full
    std::string conv;
    if (!cp932ToHostStrict(part, &conv)) conv = part;
    if (!memo.listed && ++memo.asks > memo.listAfter) listDirectory(dir, &memo);
    // Found in the listing: lstat would find it too. Anything else is asked
    // of the host, which alone knows how it compares names.
    if (memo.listed && isPlainName(conv) && listedHas(&memo, conv)) {
        *hostName = conv;
        return true;
    }
    if (entryExists(joinHost(dir, conv))) {
        *hostName = conv;
        return true;
    }
    if (conv != part && entryExists(joinHost(dir, part))) {
        *hostName = part;
        return true;
    }
    if (!memo.listed) listDirectory(dir, &memo);
    if (memo.delivered.empty() && !memo.starts.empty()) {
        std::string one;
        for (size_t i = 0; i < memo.starts.size(); i++) {
            const char* host = memo.names.data() + memo.starts[i];
            hostNameToCp932(host, strlen(host), &one);
            memo.delivered.append(one.c_str(), strlen(one.c_str()) + 1);
        }
        listedBytes += memo.delivered.size();
    }
    const char* best = nullptr;
    const char* delivered = memo.delivered.data();
    for (size_t i = 0; i < memo.starts.size(); i++, delivered += strlen(delivered) + 1) {
        const char* host = memo.names.data() + memo.starts[i];
        if (sameIgnoringCaseSjis(delivered, strlen(delivered), part.data(), part.size()) && (!best || strcmp(host, best) < 0))
            best = host;
    }
    if (!best) {
        if (absentBytes + absentKey.size() < ABSENT_BYTES_MAX && absentNames.insert(absentKey).second)
            absentBytes += absentKey.size() + 1;
        return false;
    }
    *hostName = best;
    return true;
}

}  // namespace

std::string hostNameInCached(const std::string& hostDir, const std::string& name)
{
    std::string host;
    if (!hostDir.empty() && hostDir[0] == '/' && matchPartCached(hostDir, name, &host)) return host;
    if (!cp932ToHostStrict(name, &host)) host = name;
    return host;
}

unsigned cachedNamesEpoch() { return memoEpoch; }

bool cachedNamesAsSpelled(const std::string& hostDir)
{
    if (hostDir.empty() || hostDir[0] != '/') return true;
    const DirMemo& memo = memoOf(hostDir);
    return !memo.exists || memo.checked;
}

std::string hostFormOfDosPathCached(const std::string& dosPath) { return hostFormOf(dosPath, hostNameInCached); }

void dosTrustCatalogueNames(unsigned long long walkedSince)
{
    forgetCachedNames();
    trustedBefore = walkedSince;
}

void forgetCachedNames()
{
    trustedBefore = 0;
    lastMemo = nullptr;
    memoEpoch++;
    dirMemo.clear();
    absentNames.clear();
    listedBytes = absentBytes = 0;
}
