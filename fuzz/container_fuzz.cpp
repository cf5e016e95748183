// A libFuzzer target over zek-lha's reader table: each input is one
// container of any kind. It is listed as `zek-lha l` lists it, every member is
// written through its reader into memory, and every stored member is
// extracted as zek does in its own process. Besides the sanitizers' own
// checks, what the readers promise is checked: a listed name is one plain
// file name, and a write that succeeds wrote exactly the member's size
// (an LZH member MacLHA wrote: at most that).
#include <dirent.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "core/sjis.h"
#include "listing.h"
#include "member_name.h"
#include "reader.h"

namespace {

// Members larger than this are written to /dev/null, not held in memory.
constexpr uint64_t HELD_MAX = 64u << 20;

struct Place {
    std::string dir, path;
    int null = -1, memory = -1, here = -1;
};

const Place& place()
{
    static Place p = [] {
        Place q;
        char dir[] = "/tmp/zek-fuzz.XXXXXX";
        if (!mkdtemp(dir)) abort();
        q.dir = dir;
        // The name carries no container's extension: the readers bid on the
        // bytes alone.
        q.path = q.dir + "/FUZZ";
        q.null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        q.memory = memfd_create("member", MFD_CLOEXEC);
        // The fuzzer's own directory, to come back to: it reads its corpus
        // by relative names.
        q.here = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (q.null < 0 || q.memory < 0 || q.here < 0) abort();
        setenv("ZEK_LHA_LIMIT", "256M", 1);
        return q;
    }();
    return p;
}

void check(bool ok)
{
    if (!ok) __builtin_trap();
}

// One plain file name: no '/' anywhere, no '\\' but as a Shift-JIS
// character's trail byte, no control byte; not "." or "..".
bool plainName(const std::string& name)
{
    if (name.empty() || name == "." || name == "..") return false;
    for (size_t i = 0; i < name.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c < 0x20 || c == 0x7F) return false;
        if (c == '\\' && !(i > 0 && isLeadByte(static_cast<unsigned char>(name[i - 1])))) return false;
    }
    return true;
}

bool lzhMethod(const std::string& method)
{
    return method.size() == 5 && method[0] == '-' && (method[1] == 'l' || method[1] == 'p') && method[4] == '-';
}

// What an extraction left beside the container: each must be a regular
// file (its sizes summed into *bytes); all of them are removed.
int leftFiles(const Place& p, uint64_t* bytes)
{
    int n = 0;
    *bytes = 0;
    DIR* d = opendir(p.dir.c_str());
    check(d != nullptr);
    while (struct dirent* e = readdir(d)) {
        std::string name = e->d_name;
        if (name == "." || name == ".." || name == "FUZZ") continue;
        struct stat st;
        check(lstat(name.c_str(), &st) == 0 && S_ISREG(st.st_mode));
        *bytes += static_cast<uint64_t>(st.st_size);
        unlink(name.c_str());
        ++n;
    }
    closedir(d);
    return n;
}

struct Stored {
    std::string name;
    uint64_t size;
};

// Writes each member through its reader; extracts the stored ones by name
// as zek does: one whole file when it says so, else nothing at all.
void readEvery(const Place& p)
{
    Container c;
    std::string why;
    Stored stored[8];
    int storedCount = 0;
    if (containerOpen(&c, p.path.c_str(), &why)) {
        Member m;
        while (containerNext(&c, &m)) {
            std::string name = safeMemberName(m.name);
            check(name.empty() || plainName(name));
            bool held = m.size <= HELD_MAX;
            int fd = held ? p.memory : p.null;
            if (held) check(ftruncate(fd, 0) == 0 && lseek(fd, 0, SEEK_SET) == 0);
            std::string failed = containerWrite(&c, m, fd);
            if (failed.empty() && held && !m.sizeUnknown) {
                // An LZH member MacLHA wrote is its data fork: its size and
                // CRC are checked over the whole stream, MacBinary header
                // and resource fork included, so it may write less.
                struct stat st;
                check(fstat(fd, &st) == 0);
                uint64_t written = static_cast<uint64_t>(st.st_size);
                check(written == m.size || (lzhMethod(m.method) && written < m.size));
            }
            if (m.stored && plainName(name) && storedCount < 8) stored[storedCount++] = Stored{name, m.size};
        }
    }
    containerClose(&c);
    // Extraction writes into the current directory.
    check(chdir(p.dir.c_str()) == 0);
    for (int i = 0; i < storedCount; ++i) {
        int status = extractStoredMember(p.path.c_str(), stored[i].name.c_str());
        uint64_t bytes = 0;
        int files = leftFiles(p, &bytes);
        // Two members may share a name: the first is written, so only the
        // count is sure.
        check(status == 0 ? files == 1 : files == 0);
        (void)bytes;
    }
    check(fchdir(p.here) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const Place& p = place();
    int fd = open(p.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) abort();
    for (size_t done = 0; done < size;) {
        ssize_t n = write(fd, data + done, size - done);
        if (n <= 0) abort();
        done += static_cast<size_t>(n);
    }
    close(fd);
    listArchive(p.path.c_str(), p.null, p.null);
    readEvery(p);
    // Fork mode starts a process per job: each leaves at most an empty folder.
    unlink(p.path.c_str());
    return 0;
}
