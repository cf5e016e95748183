// The catalogue's name lookups: what each host directory holds (or that it
// is missing) is read once, since many lines name the same directories.
#include <dirent.h>

#include <cstring>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "core/sjis.h"
#include "platform/files/drives.h"
#include "platform/files/name_match.h"
#include "platform/host/charset.h"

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
        if (sameIgnoringCaseSjis(delivered.data(), delivered.size(), part.data(), part.size()) && (!best || host < *best)) best = &host;
    if (!best) return false;
    *hostName = *best;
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

std::string hostFormOfDosPathCached(const std::string& dosPath) { return hostFormOf(dosPath, hostNameInCached); }

void forgetCachedNames() { dirMemo.clear(); }
