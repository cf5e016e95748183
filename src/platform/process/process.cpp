// Child processes: command lines through the interpreter, and the archiver
// run directly so that no name from a disk or an archive can change what runs.
// Our own archiver's listing needs no process: its code is linked in here.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console_backend.h"
#include "platform/files/drives.h"
#include "platform/host/exit.h"
#include "platform/files/files.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "listing.h"

extern char** environ;

namespace {

// While a child runs, the keyboard's interrupt keys are its business.
struct IgnoreInterrupts {
    struct sigaction oldInt, oldQuit;
    IgnoreInterrupts()
    {
        struct sigaction ign = {};
        ign.sa_handler = SIG_IGN;
        sigemptyset(&ign.sa_mask);
        sigaction(SIGINT, &ign, &oldInt);
        sigaction(SIGQUIT, &ign, &oldQuit);
    }
    ~IgnoreInterrupts()
    {
        sigaction(SIGINT, &oldInt, nullptr);
        sigaction(SIGQUIT, &oldQuit, nullptr);
    }
};

// Starts argv[0] (searched along PATH when it holds no '/') with the given
// descriptors as its standard input, output and error (-1: inherited).
pid_t spawnChild(const std::vector<std::string>& args, int in, int out, int err)
{
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
    if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t all, none;
    sigfillset(&all);
    sigdelset(&all, SIGKILL);
    sigdelset(&all, SIGSTOP);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attr, &all);   // undoes our ignored signals
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) errno = rc;
    return rc == 0 ? pid : -1;
}

int statusOf(int status)
{
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

int waitChild(pid_t pid)
{
    int status;
    while (waitpid(pid, &status, 0) < 0)
        if (errno != EINTR) return -1;
    return statusOf(status);
}

// Waits for a child that does not have the terminal, reading the keys typed
// meanwhile as they come: a lone Esc then counts its timeout from its arrival
// and is a key by the time the child ends.
int waitChildReadingKeys(pid_t pid)
{
    int input = consoleInputFd();
    if (input < 0) return waitChild(pid);
#ifdef SYS_pidfd_open
    int done = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    int done = -1;
#endif
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            if (done >= 0) close(done);
            return r == pid ? statusOf(status) : -1;
        }
        // Without a process descriptor the end is looked for every few milliseconds.
        struct pollfd p[2] = {{input, POLLIN, 0}, {done, POLLIN, 0}};
        // A terminal that hangs up is read as well: the console ends the program then.
        if (poll(p, done >= 0 ? 2 : 1, done >= 0 ? -1 : 5) > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR)))
            consoleTakeInput();
    }
}

// Shows a child's output on the console, line by line in CP932, LF as CR LF.
void pumpToConsole(int fd)
{
    std::string pending;
    char buf[4096];
    auto show = [](std::string line, bool newline) {
        for (char& c : line)
            if (c == 0) c = ' ';
        std::string text = hostToCp932(line);
        if (newline) text += "\r\n";
        conPuts(text.c_str());
    };
    int input = consoleInputFd();
    for (;;) {
        // Keys typed meanwhile are read as they come (see waitChildReadingKeys).
        struct pollfd p[2] = {{fd, POLLIN, 0}, {input, POLLIN, 0}};
        if (poll(p, input >= 0 ? 2 : 1, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (input >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) consoleTakeInput();
        if (!(p[0].revents & (POLLIN | POLLHUP | POLLERR))) continue;
        ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        pending.append(buf, static_cast<size_t>(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            std::string line = pending.substr(0, nl);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            show(line, true);
            pending.erase(0, nl + 1);
        }
        consoleFlush();   // the messages are seen as they come
    }
    if (!pending.empty()) show(pending, false);
}

// Runs a child with its output shown on the console; standard input is empty.
int runShowingOutput(const std::vector<std::string>& args)
{
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return -1;
    int devNull = open("/dev/null", O_RDONLY | O_CLOEXEC);
    pid_t pid = spawnChild(args, devNull, pipeFds[1], pipeFds[1]);
    close(pipeFds[1]);
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
        close(pipeFds[0]);
        return -1;
    }
    pumpToConsole(pipeFds[0]);
    close(pipeFds[0]);
    return waitChildReadingKeys(pid);
}

// A child starts in the current drive's current directory.
bool enterCurrentDirectory()
{
    const DriveEntry* entry = driveEntry(currentDrive());
    return entry && chdir(hostPathOf(currentDrive(), entry->cur).c_str()) == 0;
}

std::string archiverProgram()
{
    const char* named = getenv("ZEK_LHA");
    if (named && *named) return named;
    // Where the program lies does not change: looked up once, not per archive.
    static const std::string besideUs = [] {
        char exe[PATH_MAX];
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n <= 0) return std::string();
        std::string path(exe, static_cast<size_t>(n));
        return path.substr(0, path.rfind('/') + 1) + "zek-lha";
    }();
    if (!besideUs.empty() && access(besideUs.c_str(), X_OK) == 0) return besideUs;
    return "zek-lha";   // along PATH
}

// The file a program name stands for: itself when it holds a '/', else the
// first executable of that name along PATH.
std::string programFile(const std::string& program)
{
    if (program.find('/') != std::string::npos) return program;
    const char* path = getenv("PATH");
    std::string dirs = path ? path : "";
    size_t at = 0;
    while (at <= dirs.size()) {
        size_t end = dirs.find(':', at);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = end > at ? dirs.substr(at, end - at) : ".";
        std::string candidate = dir + "/" + program;
        if (access(candidate.c_str(), X_OK) == 0) return candidate;
        at = end + 1;
    }
    return "";
}

// True when the archiver is a zek-lha built from the listing code linked
// into this program: its file bears the mark with the same digest. Any
// other program (a wrapper, another archiver, an older zek-lha) is run. The
// answer is kept while the file stays the same.
bool isOwnArchiver(const std::string& program)
{
    static std::string lastProgram;
    static struct stat lastStat;
    static bool lastAnswer = false;
    std::string file = programFile(program);
    struct stat st;
    // Only what could run as the archiver stands in for it.
    if (file.empty() || stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || access(file.c_str(), X_OK) != 0)
        return false;
    if (file == lastProgram && st.st_dev == lastStat.st_dev && st.st_ino == lastStat.st_ino &&
        st.st_size == lastStat.st_size && st.st_mtim.tv_sec == lastStat.st_mtim.tv_sec &&
        st.st_mtim.tv_nsec == lastStat.st_mtim.tv_nsec)
        return lastAnswer;
    bool own = false;
    int fd = open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0 && st.st_size > 0 && st.st_size < (64 << 20)) {
        size_t size = static_cast<size_t>(st.st_size);
        void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (map != MAP_FAILED) {
            // Put together here, so that zek's own file never holds it whole.
            std::string mark = std::string(ZEK_LHA_MARK_PREFIX) + ZEK_LHA_LISTING_ID;
            own = memmem(map, size, mark.data(), mark.size()) != nullptr;
            munmap(map, size);
        }
    }
    if (fd >= 0) close(fd);
    lastProgram = file;
    lastStat = st;
    lastAnswer = own;
    return own;
}

// Without the archiver every archive would look empty and no member could be
// extracted; the screens carry on as for a broken archive, so say why at exit.
void noteArchiverMissing(const std::string& program)
{
    exitNoteProblem("cannot run the archiver " + program + ": " + strerror(errno) +
                    " (set ZEK_LHA to the zek-lha program)");
}

// The host path of an archive named by a DOS path; a missing archive keeps
// its name, so the archiver itself reports it.
bool archiveHostPath(const char* archive, std::string* host)
{
    HostPath hp;
    if (!resolveDosPath(archive, true, &hp)) return false;
    *host = hp.host;
    return true;
}

}  // namespace

namespace {

int runInterpreter(const std::string& hostLine)
{
    const char* comspec = getenv("COMSPEC");
    std::vector<std::string> args{comspec && *comspec ? comspec : "/bin/sh", "-c", hostLine};
    IgnoreInterrupts quiet;
    if (consoleCommandOutputInModel()) return runShowingOutput(args);
    consoleHandOver();
    pid_t pid = spawnChild(args, -1, -1, -1);
    int status = pid < 0 ? -1 : waitChild(pid);
    consoleTakeBack();
    return status;
}

bool isQuoteSafeByte(unsigned char c)
{
    if (c >= 0x80 || c == ' ') return true;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) return true;
    return c != 0 && strchr("._-+,@%=", c) != nullptr;
}

}  // namespace

int dosRunShell(const char* line)
{
    if (!enterCurrentDirectory()) return -1;
    return runInterpreter(cp932ToHost(line));
}

namespace {

// Where the line's first word starts when that word, as the shell reads it
// (plain bytes and single-quoted pieces only), is `name`; npos otherwise.
size_t firstWordNaming(const std::string& line, const std::string& name)
{
    size_t start = line.find_first_not_of(' ');
    if (start == std::string::npos) return std::string::npos;
    std::string word;
    size_t i = start;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t') {
        char c = line[i];
        if (c == '\'') {
            size_t close = line.find('\'', i + 1);
            if (close == std::string::npos) return std::string::npos;
            word.append(line, i + 1, close - i - 1);
            i = close + 1;
        } else if (strchr("\"\\$`;&|<>()*?[]{}~#=!", c)) {
            return std::string::npos;   // the shell would read more into it
        } else {
            word += c;
            i++;
        }
    }
    return word == name ? start : std::string::npos;
}

}  // namespace

int dosRunCommand(const char* line, const char* fileName)
{
    if (!enterCurrentDirectory()) return -1;
    std::string hostLine = cp932ToHost(line);
    HostPath file;
    bool named = fileName && *fileName && resolveDosPath((std::string(".\\") + fileName).c_str(), true, &file);
    if (named) {
        std::string entryName = file.host.substr(file.host.rfind('/') + 1);
        std::string spelled = cp932ToHost(fileName);
        // The converted spelling names another file (or none): the entry's
        // own bytes go in its place.
        bool ascii = true;
        for (const char* p = fileName; *p; p++)
            if (static_cast<unsigned char>(*p) >= 0x80) ascii = false;
        if (!ascii && spelled != entryName && !spelled.empty()) {
            for (size_t at = hostLine.find(spelled); at != std::string::npos;
                 at = hostLine.find(spelled, at + entryName.size()))
                hostLine.replace(at, spelled.size(), entryName);
        }
        setenv("ZEK_FILE", file.host.c_str(), 1);
        // The line starts with the chosen file (Enter on a program): as on
        // DOS it runs from its directory, which the shell would not search;
        // other commands of the line still come from PATH only.
        struct stat st;
        size_t at = firstWordNaming(hostLine, entryName);
        if (at != std::string::npos && stat(file.host.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
            access(file.host.c_str(), X_OK) == 0)
            hostLine.insert(at, "./");
    }
    int status = runInterpreter(hostLine);
    unsetenv("ZEK_FILE");
    return status;
}

int dosNameFitsInQuotes(const char* dir, const char* name)
{
    std::string host = hostNameIn(hostFormOfDosPath(dir), name);
    for (unsigned char c : host)
        if (!isQuoteSafeByte(c)) return 0;
    return 1;
}

// The archiver calls: what the core has drawn is on the terminal before
// anything is listed or extracted, however long that takes.
int dosRunLhaList(const char* archive, const char* listFile)
{
    consoleFlush();
    std::string host;
    if (!enterCurrentDirectory() || !archiveHostPath(archive, &host)) return -1;
    HostPath list;
    if (!resolveDosPath(listFile, true, &list)) return -1;
    int out = openForWriting(list.host, true, false);
    if (out < 0) return (errno == ENOSPC || errno == EDQUOT) ? DOS_LHA_NO_ROOM : -1;
    std::string program = archiverProgram();
    if (isOwnArchiver(program)) {
        // What the child would write, with its messages going nowhere as theirs
        // do, and its times in the zone TZ names now, as a child would read it.
        tzset();
        int status = listArchive(host.c_str(), out, -1);
        close(out);
        return status == LHA_STATUS_NO_ROOM ? DOS_LHA_NO_ROOM : status;
    }
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int err = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = spawnChild({program, "l", host}, in, out, err);
    if (pid < 0) noteArchiverMissing(program);
    close(out);
    if (in >= 0) close(in);
    if (err >= 0) close(err);
    if (pid < 0) return -1;
    int status = waitChildReadingKeys(pid);
    return status == LHA_STATUS_NO_ROOM ? DOS_LHA_NO_ROOM : status;
}

int dosRunLhaExtract(const char* switches, const char* archive, const char* member)
{
    consoleFlush();
    std::string host;
    if (!enterCurrentDirectory() || !archiveHostPath(archive, &host)) return -1;
    // A stored member needs no decoder, so our own archiver's code copies it
    // here; everything else (and every failure, with its message) is the
    // child's, which keeps the decoders out of this process.
    std::string program = archiverProgram();
    if (member && *member && isOwnArchiver(program) && extractStoredMember(host.c_str(), member) == 0) return 0;
    std::vector<std::string> args{program, "e"};
    std::string sw = switches ? switches : "";
    size_t i = 0;
    while (i < sw.size()) {
        size_t j = sw.find(' ', i);
        if (j == std::string::npos) j = sw.size();
        if (j > i) args.push_back(sw.substr(i, j - i));
        i = j + 1;
    }
    args.push_back(host);
    if (member && *member) args.push_back(member);
    errno = 0;
    int status = runShowingOutput(args);
    if (status == -1 && (errno == ENOENT || errno == EACCES || errno == ENOEXEC)) noteArchiverMissing(args[0]);
    return status == LHA_STATUS_NO_ROOM ? DOS_LHA_NO_ROOM : status;
}

namespace {

// Kills the finder when the search unwinds past it (a test's script ends at
// a prompt), so that no child outlives the wait.
struct ChildGuard {
    pid_t pid;
    ~ChildGuard()
    {
        if (pid <= 0) return;
        kill(pid, SIGKILL);
        waitChild(pid);
    }
};

// Waits for the finder while the core looks at the keys: at every key typed
// and every 50 ms. A 0 from `keepGoing` stops it.
int waitChildPolling(pid_t pid, int (*keepGoing)())
{
    ChildGuard guard{pid};
    int input = consoleInputFd();
#ifdef SYS_pidfd_open
    int done = static_cast<int>(syscall(SYS_pidfd_open, pid, 0));
#else
    int done = -1;
#endif
    int result = -1;
    for (;;) {
        int status;
        pid_t r = waitpid(pid, &status, WNOHANG);
        if (r == pid || (r < 0 && errno != EINTR)) {
            guard.pid = 0;
            result = r == pid ? statusOf(status) : -1;
            break;
        }
        struct pollfd p[2] = {{done, POLLIN, 0}, {input, POLLIN, 0}};
        if (poll(p, 2, 50) > 0 && input >= 0 && (p[1].revents & (POLLIN | POLLHUP | POLLERR))) consoleTakeInput();
        if (!keepGoing()) {
            kill(pid, SIGKILL);
            waitChild(pid);
            guard.pid = 0;
            break;
        }
    }
    if (done >= 0) close(done);
    return result;
}

}  // namespace

int dosRunLhaFind(const char* archive, const char* const* texts, int count, const char* listFile,
                  int (*keepGoing)())
{
    consoleFlush();
    std::string host;
    if (!enterCurrentDirectory() || !archiveHostPath(archive, &host)) return -1;
    HostPath list;
    if (!resolveDosPath(listFile, true, &list)) return -1;
    int out = openForWriting(list.host, true, false);
    if (out < 0) return (errno == ENOSPC || errno == EDQUOT) ? DOS_LHA_NO_ROOM : -1;
    // Always a process of its own: the decoders read hostile data, and
    // reading them never belongs in zek's own process.
    std::string program = archiverProgram();
    std::vector<std::string> args{program, "f", host};
    for (int i = 0; i < count; ++i) args.push_back(texts[i]);
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int err = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = spawnChild(args, in, out, err);
    if (pid < 0) noteArchiverMissing(program);
    close(out);
    if (in >= 0) close(in);
    if (err >= 0) close(err);
    if (pid < 0) return -1;
    int status = waitChildPolling(pid, keepGoing);
    return status == LHA_STATUS_NO_ROOM ? DOS_LHA_NO_ROOM : status;
}
