// Child processes: command lines through the interpreter, and what the
// archiver's calls (archiver.cpp) share with them.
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

#include "core/shell_bytes.h"
#include "platform/console/console_backend.h"
#include "platform/files/drives.h"
#include "platform/host/exit.h"
#include "platform/files/files.h"
#include "platform/files/name_match.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "platform/process/process.h"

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

// Shows a child's output on the console as it comes (see showChildOutput).
void pumpToConsole(int fd)
{
    std::string pending;
    char buf[4096];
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
        showChildOutput(&pending, buf, static_cast<size_t>(n));
    }
    endChildOutput(&pending);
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

}  // namespace

bool enterCurrentDirectory()
{
    const DriveEntry* entry = driveEntry(currentDrive());
    return entry && chdir(hostPathOf(currentDrive(), entry->cur).c_str()) == 0;
}

// Starts argv[0] (searched along PATH when it holds no '/') with the given
// descriptors as its standard input, output and error (-1: inherited).
pid_t spawnChild(const std::vector<std::string>& args, int in, int out, int err, bool ownSession)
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
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK | (ownSession ? POSIX_SPAWN_SETSID : 0));
    pid_t pid;
    int rc = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) errno = rc;
    return rc == 0 ? pid : -1;
}

namespace {

void showLine(std::string line, bool newline)
{
    for (char& c : line)
        if (c == 0) c = ' ';
    std::string text = hostToCp932(line);
    if (newline) text += "\r\n";
    conPuts(text.c_str());
}

}  // namespace

void showChildOutput(std::string* pending, const char* data, size_t n)
{
    pending->append(data, n);
    size_t nl;
    while ((nl = pending->find('\n')) != std::string::npos) {
        std::string line = pending->substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        showLine(line, true);
        pending->erase(0, nl + 1);
    }
    consoleFlush();   // the messages are seen as they come
}

void endChildOutput(std::string* pending)
{
    if (!pending->empty()) showLine(*pending, false);
    pending->clear();
}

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

int dosRunCommand(const char* line, const char* fileName, const DosFound* found)
{
    if (!enterCurrentDirectory()) return -1;
    std::string hostLine = cp932ToHost(line);
    HostPath file;
    bool named = false;
    if (fileName && *fileName) {
        FoundScope scope(found);
        named = resolveDosPath((std::string(".\\") + fileName).c_str(), true, &file);
    }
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

int dosNameFitsInQuotes(const char* dir, const char* name, const DosFound* found)
{
    FoundScope scope(found);
    std::string host = hostNameIn(hostFormOfDosPath(dir), name);
    for (unsigned char c : host)
        if (!isQuoteSafeByte(c)) return 0;
    return 1;
}
