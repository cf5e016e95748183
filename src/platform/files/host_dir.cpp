// Host directories (and files) typed on the command line, as the DOS paths of the drives
// that hold them.
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "platform/files/drives.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

// The DOS path of an existing host directory, or (with `fileToo`) of a
// regular file; -1 when it names neither or lies on no drive.
int hostEntryPath(const char* hostPath, char* path, size_t size, int fileToo)
{
    if (!hostPath[0]) return -1;
    // The converted form first, then the bytes as typed (a raw Shift-JIS name).
    const std::string forms[2] = {cp932ToHost(hostPath), hostPath};
    for (const std::string& form : forms) {
        std::string host = fromStartDirectory(form);
        struct stat st;
        if (stat(host.c_str(), &st) != 0 || !(S_ISDIR(st.st_mode) || (fileToo && S_ISREG(st.st_mode)))) continue;
        std::string dos = hostToDosPath(host);
        if (dos.empty() || dos.size() >= size) return -1;
        memcpy(path, dos.c_str(), dos.size() + 1);
        return 0;
    }
    return -1;
}

}  // namespace

int dosHostDirPath(const char* hostPath, char* path, size_t size) { return hostEntryPath(hostPath, path, size, 0); }

int dosHostEntryPath(const char* hostPath, char* path, size_t size) { return hostEntryPath(hostPath, path, size, 1); }
