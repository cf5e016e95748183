/*
 * Finds a program on PATH, runs it under kernel limits and hands what it writes to a pipe to a
 * callback. The parent does all work that allocates before the fork; the child then only
 * rearranges descriptors, gives up rights and execs. The parent reads until end of data, a refusal
 * by the callback or the deadline, then reaps the child and turns its status into a text, empty
 * for success. The read buffer is static, so two runs must not overlap, neither in threads nor
 * from inside the callback.
 */
#include "outside_program.h"

#include <errno.h>
#include <fcntl.h>
#include <ftw.h>
#include <linux/landlock.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <string.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

namespace {

// Far above what an old DOS archiver needs (arj: under 2 MB).
constexpr rlim_t ADDRESS_SPACE = 64u << 20;
constexpr rlim_t CPU_SECONDS = 60;
constexpr long long WALL_MS = 120 * 1000;

// Monotonic, so setting the system clock cannot move a deadline. 2 s and 500000000 ns give 2500.
long long nowMs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

// A Landlock ruleset that handles every right to change the file system and
// grants none: under it the program writes only to the descriptors it was
// given (a pipe is no file there). -1 where the kernel has no Landlock; the
// other bounds still hold.
int noWritesRuleset()
{
#if defined(SYS_landlock_create_ruleset) && defined(LANDLOCK_ACCESS_FS_MAKE_SYM)
    struct landlock_ruleset_attr attr = {};
    // Reading and executing are not among the handled rights, so the later execve and the loading
    // of libraries still work.
    attr.handled_access_fs = LANDLOCK_ACCESS_FS_WRITE_FILE | LANDLOCK_ACCESS_FS_REMOVE_DIR |
                             LANDLOCK_ACCESS_FS_REMOVE_FILE | LANDLOCK_ACCESS_FS_MAKE_CHAR |
                             LANDLOCK_ACCESS_FS_MAKE_DIR | LANDLOCK_ACCESS_FS_MAKE_REG |
                             LANDLOCK_ACCESS_FS_MAKE_SOCK | LANDLOCK_ACCESS_FS_MAKE_FIFO |
                             LANDLOCK_ACCESS_FS_MAKE_BLOCK | LANDLOCK_ACCESS_FS_MAKE_SYM;
    return static_cast<int>(syscall(SYS_landlock_create_ruleset, &attr, sizeof attr, 0));
#else
    return -1;
#endif
}

// Between fork and exec: only async-signal-safe calls.
[[noreturn]] void becomeProgram(char* const* argv, const char* dir, int out, int input, int ruleset, pid_t parent)
{
    // The death signal comes before the parent check: had the parent died before prctl, no signal
    // would come, but getppid would already differ.
    prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (getppid() != parent) _exit(127);
    // A blocked signal mask and ignored signals survive exec, so both are reset here. With SIGXFSZ
    // ignored, a write to a file would merely fail and endText could not name it.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    signal(SIGPIPE, SIG_DFL);
    signal(SIGXFSZ, SIG_DFL);
    // Opened before Landlock, which would refuse write access. It may itself land on 3 or 4, so it
    // is copied to 0, 1 and 2 before those are overwritten. dup2 also clears close-on-exec, which
    // lets 3 and 4 live through execve.
    int null = open("/dev/null", O_RDWR);
    if (null < 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0 || dup2(null, 2) < 0 || dup2(out, 3) < 0 ||
        dup2(input, 4) < 0)
        _exit(127);
    for (int fd = 5; fd < 1024; ++fd)
        if (fd != ruleset) close(fd);
    if (chdir(dir) != 0) _exit(127);
#ifdef SYS_landlock_restrict_self
    // An unprivileged process must set no_new_privs before it may restrict itself. If a ruleset
    // exists but cannot be applied, the program is not run.
    if (ruleset >= 0 &&
        (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || syscall(SYS_landlock_restrict_self, ruleset, 0) != 0))
        _exit(127);
#endif
    if (ruleset >= 0) close(ruleset);
    struct rlimit space = {ADDRESS_SPACE, ADDRESS_SPACE}, cpu = {CPU_SECONDS, CPU_SECONDS}, zero = {0, 0};
    if (setrlimit(RLIMIT_AS, &space) != 0 || setrlimit(RLIMIT_CPU, &cpu) != 0 || setrlimit(RLIMIT_FSIZE, &zero) != 0)
        _exit(127);
    setrlimit(RLIMIT_CORE, &zero);
    char* const noEnvironment[] = {nullptr};
    execve(argv[0], argv, noEnvironment);
    // Every failed step of the setup ends in 127, which endText reports as a program that could
    // not be started.
    _exit(127);
}

std::string endText(const std::string& program, int status, bool timedOut)
{
    const std::string who = "the " + program + " program";
    // Tested first, since a child killed at the deadline would otherwise be reported as dead of
    // signal 9.
    if (timedOut) return who + " took too long and was stopped";
    if (WIFEXITED(status)) {
        if (WEXITSTATUS(status) == 0) return "";
        if (WEXITSTATUS(status) == 127) return who + " could not be started";
        return who + " failed (exit status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    if (WIFSIGNALED(status)) {
        if (WTERMSIG(status) == SIGXCPU) return who + " used up its CPU time and was stopped";
        if (WTERMSIG(status) == SIGXFSZ) return who + " tried to write a file and was stopped";
        return who + " died of signal " + std::to_string(WTERMSIG(status));
    }
    return who + " failed";
}

int removeEntry(const char* path, const struct stat*, int type, struct FTW*)
{
    // The walk is depth first, so a directory arrives as FTW_DP once its contents are gone.
    // Returning 0 keeps the walk going after a failed removal.
    if (type == FTW_DP)
        rmdir(path);
    else
        unlink(path);
    return 0;
}

} // namespace

std::string programOnPath(const char* name)
{
    const char* path = getenv("PATH");
    if (!path) return "";
    for (const char* p = path;;) {
        const char* end = strchr(p, ':');
        std::string dir(p, end ? static_cast<size_t>(end - p) : strlen(p));
        // Only absolute directories: an empty or relative one would find a
        // program wherever the archiver happens to run.
        if (!dir.empty() && dir[0] == '/') {
            std::string candidate = dir + "/" + name;
            struct stat st;
            // The regular-file test matters because X_OK also succeeds on a directory that may be
            // searched.
            if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
                return candidate;
        }
        if (!end) return "";
        p = end + 1;
    }
}

std::string runBoundedProgram(const std::vector<std::string>& args, const std::string& dir, int input,
                              const std::function<bool(const char* data, size_t length)>& piece)
{
    // "/usr/bin/arj" gives "arj"; without a slash, npos + 1 wraps to 0 and the whole text stays.
    // `args` must not be empty.
    std::string name = args[0].substr(args[0].rfind('/') + 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0) return "cannot run " + name + ": " + strerror(errno);
    // Above the descriptors the child moves them to, so no dup2 there
    // overwrites another before it is moved.
    int out = fcntl(pipeFds[1], F_DUPFD_CLOEXEC, 10);
    // The duplicate shares its file offset with the caller's descriptor, which stays open.
    int in = fcntl(input, F_DUPFD_CLOEXEC, 10);
    close(pipeFds[1]);
    int ruleset = noWritesRuleset();
    if (ruleset >= 0) {
        int high = fcntl(ruleset, F_DUPFD_CLOEXEC, 10);
        close(ruleset);
        ruleset = high;
    }
    pid_t parent = getpid();
    pid_t pid = out >= 0 && in >= 0 ? fork() : -1;
    if (pid == 0) becomeProgram(argv.data(), dir.c_str(), out, in, ruleset, parent);
    int forkError = errno;
    if (ruleset >= 0) close(ruleset);
    // While the parent held a write end, the read below would never see the end of the data.
    if (out >= 0) close(out);
    if (in >= 0) close(in);
    if (pid < 0) {
        close(pipeFds[0]);
        return "cannot run " + name + ": " + strerror(forkError);
    }
    const long long deadline = nowMs() + WALL_MS;
    bool timedOut = false, stopped = false;
    static char buf[64 * 1024];
    for (;;) {
        long long left = deadline - nowMs();
        if (left <= 0) {
            timedOut = true;
            break;
        }
        struct pollfd p = {pipeFds[0], POLLIN, 0};
        // Waits at most a second at a time; a timeout or EINTR goes round to check the deadline
        // again.
        int ready = poll(&p, 1, static_cast<int>(left > 1000 ? 1000 : left));
        if (ready < 0 && errno != EINTR) break;
        if (ready <= 0) continue;
        ssize_t n = read(pipeFds[0], buf, sizeof buf);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) break;
        if (!piece(buf, static_cast<size_t>(n))) {
            stopped = true;
            break;
        }
    }
    // Closed before the wait, so a child still writing gets SIGPIPE instead of blocking on a full
    // pipe.
    close(pipeFds[0]);
    if (timedOut || stopped) kill(pid, SIGKILL);
    int status = 0;
    for (;;) {
        // Polled without blocking, because a child can close its pipe and run on; the same
        // deadline still ends it. After a kill the loop goes on until the child is reaped.
        pid_t got = waitpid(pid, &status, WNOHANG);
        if (got == pid || (got < 0 && errno != EINTR)) break;
        if (nowMs() >= deadline && !timedOut) {
            timedOut = true;
            kill(pid, SIGKILL);
        }
        struct timespec pause = {0, 5 * 1000 * 1000};
        nanosleep(&pause, nullptr);
    }
    // A stop asked for by `piece` is no failure, so the caller cannot tell it from success by the
    // text.
    if (stopped) return "";
    return endText(name, status, timedOut);
}

std::string makePrivateDirectory(const char* prefix)
{
    // mkdtemp needs the six X's at the end and replaces them in place.
    std::string templ = std::string(prefix) + "XXXXXX";
    if (!mkdtemp(templ.data())) return "";
    return templ;
}

void removePrivateDirectory(const std::string& dir)
{
    if (dir.empty()) return;
    if (rmdir(dir.c_str()) == 0) return;
    nftw(dir.c_str(), removeEntry, 8, FTW_DEPTH | FTW_PHYS);
}
