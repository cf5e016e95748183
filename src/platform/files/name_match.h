// What the drive table, the path resolution and the name cache share: how a
// CP932 part of a DOS path finds its host name.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

bool isAsciiName(const char* s, size_t len);
bool entryExists(const std::string& path);   // lstat: a dangling link exists
bool isDirectory(const std::string& path);
std::string joinHost(const std::string& dir, const std::string& name);

// The parts of a DOS path, split at '\' outside double-byte characters.
std::vector<std::string> splitParts(const std::string& s);
// The parts of a DOS path that run along the drive's walked directory, from
// `rel` (which must lie on it), take its very host names; they are removed
// from `parts`. False when they lead to nothing that exists any more.
bool followWalked(int drive, std::string* rel, std::vector<std::string>* parts);
// A host name that is a raw Shift-JIS spelling.
bool rawSpelling(const char* name, size_t len);
// The host name of `name` in `hostDir` spelled as `spelling` (DOS_SPELLED_*) says.
bool spelledPart(const std::string& hostDir, const std::string& name, int spelling, std::string* hostName);
// Forgets a name pinned for a lookup.
void pinsReset();

struct DosFound;
// While it lives, paths resolve as the walk found `found` (nullptr: as any
// other path): its directory stands in for its drive's walked one, and its
// name there for the host entry of its spelling only. The walked directory
// and the pin are as they were once it ends.
class FoundScope {
public:
    explicit FoundScope(const DosFound* found);
    ~FoundScope();
    FoundScope(const FoundScope&) = delete;
    FoundScope& operator=(const FoundScope&) = delete;

private:
    int drive_ = 0;   // whose walked directory was replaced; 0: none
    std::string walked_;
    bool pinned_ = false;   // whether the pin was replaced
    bool wasActive_ = false;
    std::string dir_, name_;
    int spelling_ = 0;
};

// The host form of a DOS path, each part looked up by `nameIn` (hostNameIn
// follows the walked directory first; a catalogue's lookups do not).
using HostNameIn = std::string (*)(const std::string& hostDir, const std::string& name);
std::string hostFormOf(const std::string& dosPath, HostNameIn nameIn);
