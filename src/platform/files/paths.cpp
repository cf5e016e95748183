// Path splitting and the search for a file along the current directory,
// PATH and the configuration directory.
#include <dirent.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/sjis.h"
#include "platform/files/drives.h"
#include "platform/files/files.h"
#include "platform/platform.h"

namespace {

void copyOut(const std::string& s, char* out)
{
    size_t n = s.size() < DOS_PATH_SIZE ? s.size() : DOS_PATH_SIZE - 1;
    memcpy(out, s.data(), n);
    out[n] = 0;
}

bool hasDirectoryPart(const char* name)
{
    if (name[0] && name[1] == ':') return true;
    for (size_t i = 0; name[i]; i++) {
        unsigned char c = name[i];
        if (isLeadByte(c) && name[i + 1])
            i++;
        else if (c == '\\' || c == '/')
            return true;
    }
    return false;
}

// The full DOS path of `dosPath` when it names a regular file (or a link to one).
bool findFile(const std::string& dosPath, std::string* found)
{
    HostPath hp;
    if (!resolveDosPath(dosPath.c_str(), false, &hp)) return false;
    struct stat st;
    if (stat(hp.host.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    *found = dosPathOf(hp.drive, hp.rel);
    return true;
}

// A file in a host directory that no drive holds: its name as spelled, else
// the smallest name that is the same but for the case of ASCII letters.
bool findOutside(const std::string& hostDir, const char* name, std::string* host)
{
    struct stat st;
    std::string exact = hostDir + "/" + name;
    if (stat(exact.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        *host = exact;
        return true;
    }
    DIR* d = opendir(hostDir.c_str());
    if (!d) return false;
    std::string best;
    while (struct dirent* e = readdir(d)) {
        std::string candidate = hostDir + "/" + e->d_name;
        if (strcasecmp(e->d_name, name) == 0 && (best.empty() || candidate < best) &&
            stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode))
            best = candidate;
    }
    closedir(d);
    if (best.empty()) return false;
    *host = best;
    return true;
}

// `found` receives the DOS path; for a directory outside every drive, `host`
// receives the host path and `found` stays empty.
bool findIn(const std::string& hostDir, const char* name, std::string* found, std::string* host)
{
    std::string dir = hostToDosPath(hostDir);
    if (dir.empty()) return host && findOutside(hostDir, name, host);
    if (dir.back() != '\\') dir += '\\';
    return findFile(dir + name, found);
}

}  // namespace

void dosSplitPath(const char* path, char* drive, char* dir, char* name, char* ext)
{
    std::string p = path;
    while (!p.empty() && p.back() == ' ') p.pop_back();   // filling blanks fall away
    for (char& c : p)
        if (c == '/') c = '\\';
    std::string d;
    if (p.size() >= 2 && p[1] == ':') {
        d = p.substr(0, 2);
        p.erase(0, 2);
    }
    size_t cut = std::string::npos;
    for (size_t i = 0; i < p.size(); i++) {
        unsigned char c = p[i];
        if (isLeadByte(c) && i + 1 < p.size())
            i++;
        else if (c == '\\')
            cut = i;
    }
    std::string directory = cut == std::string::npos ? "" : p.substr(0, cut + 1);
    std::string file = cut == std::string::npos ? p : p.substr(cut + 1);
    size_t dot = (file == "." || file == "..") ? std::string::npos : file.rfind('.');
    copyOut(d, drive);
    copyOut(directory, dir);
    copyOut(dot == std::string::npos ? file : file.substr(0, dot), name);
    copyOut(dot == std::string::npos ? "" : file.substr(dot), ext);
}

namespace {

const std::string& defaultsDir()
{
    static const std::string dir = [] {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return std::string();
        std::string path(exe, static_cast<size_t>(n));
        path.erase(path.rfind('/'));
        return path + "/../share/zek";
    }();
    return dir;
}

bool searchFile(const char* name, int withConfigDir, std::string* found, std::string* host)
{
    bool ok = findFile(name, found);
    if (!ok && !hasDirectoryPart(name)) {
        if (const char* hostPath = getenv("PATH")) {
            std::string list = hostPath;
            size_t i = 0;
            while (!ok && i <= list.size()) {
                size_t j = list.find(':', i);
                if (j == std::string::npos) j = list.size();
                std::string dir = list.substr(i, j - i);
                if (!dir.empty() && dir[0] == '/') ok = findIn(dir, name, found, host);
                i = j + 1;
            }
        }
        if (!ok && withConfigDir) {
            const char* xdg = getenv("XDG_CONFIG_HOME");
            const char* home = getenv("HOME");
            std::string dir;
            if (xdg && xdg[0] == '/')
                dir = std::string(xdg) + "/zek";
            else if (home && home[0] == '/')
                dir = std::string(home) + "/.config/zek";
            if (!dir.empty()) ok = findIn(dir, name, found, host);
            // Last, the defaults installed with the program: share/zek beside
            // its bin (in a clone, the source tree's, beside build/).
            if (!ok && !defaultsDir().empty()) ok = findIn(defaultsDir(), name, found, host);
        }
    }
    return ok;
}

}  // namespace

int dosSearchPath(const char* name, int withConfigDir, char* path, size_t size)
{
    std::string found;
    if (!searchFile(name, withConfigDir, &found, nullptr) || found.size() + 1 > size) return -1;
    memcpy(path, found.c_str(), found.size() + 1);
    return 0;
}

DosFile* dosOpenSearched(const char* name, int withConfigDir, int mode)
{
    std::string found, host;
    if (!searchFile(name, withConfigDir, &found, &host)) return nullptr;
    if (!found.empty()) return dosOpen(found.c_str(), mode);
    return openHostForReading(host, mode == DOS_READ_TEXT);
}
