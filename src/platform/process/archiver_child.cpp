// The archiver as a child process (archiver_child.h). Our own zek-lha runs
// as one serving child per run: a command costs a packet each way instead of
// a process start. The child bounds itself (address space, CPU time per
// command); zek also watches its resident memory, which covers the builds
// where the child cannot bound its address space, and another archiver.
#include "platform/process/archiver_child.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include "platform/console/console_backend.h"
#include "platform/process/process.h"
#include "serve.h"

namespace {

enum { WATCH_TICK_MS = 50, READ_CHUNK = 65536 };

struct Server {
    pid_t pid = -1;
    int sock = -1;
    std::string program;
    std::string settings;   // what the child read from the environment when it started
};
Server server;
long commandsServed, childrenStarted;

}  // namespace

// The variables a zek-lha reads at start or per command: a child started
// under other values is replaced.
std::string archiverSettings()
{
    std::string s;
    for (const char* v : {"LC_ALL", "LC_CTYPE", "LANG", "TZ", "ZEK_LHA_LIMIT", "PATH"}) {
        const char* value = getenv(v);
        s += value ? value : "\x01";
        s += '\n';
    }
    return s;
}

pid_t startServingChild(const std::string& program, int* sock)
{
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return -1;
    int devNull = open("/dev/null", O_WRONLY | O_CLOEXEC);
    pid_t pid = spawnChild({program, SERVE_COMMAND}, pair[1], devNull, devNull, true);
    close(pair[1]);
    if (devNull >= 0) close(devNull);
    if (pid < 0) {
        close(pair[0]);
        return -1;
    }
    *sock = pair[0];
    return pid;
}

namespace {

void reap(pid_t pid)
{
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
}

void stopServer()
{
    if (server.sock >= 0) close(server.sock);
    if (server.pid > 0) {
        kill(server.pid, SIGKILL);
        reap(server.pid);
    }
    server = Server();
}

bool startServer(const std::string& program)
{
    stopServer();
    int sock = -1;
    pid_t pid = startServingChild(program, &sock);
    if (pid < 0) return false;
    childrenStarted++;
    server.pid = pid;
    server.sock = sock;
    server.program = program;
    server.settings = archiverSettings();
    return true;
}

}  // namespace

bool sendArchiverRequest(int sock, const std::vector<std::string>& words, int dirFd, int outFd, int errFd)
{
    std::string packet;
    for (const std::string& w : words) {
        packet += w;
        packet += '\0';
    }
    if (packet.size() > SERVE_MAX_PACKET) {
        errno = E2BIG;
        return false;
    }
    int fds[3] = {dirFd, outFd, errFd};
    union {
        char space[CMSG_SPACE(sizeof fds)];
        struct cmsghdr align;
    } control;
    memset(&control, 0, sizeof control);
    struct iovec iov = {packet.data(), packet.size()};
    struct msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.space;
    msg.msg_controllen = sizeof control.space;
    struct cmsghdr* c = CMSG_FIRSTHDR(&msg);
    c->cmsg_level = SOL_SOCKET;
    c->cmsg_type = SCM_RIGHTS;
    c->cmsg_len = CMSG_LEN(sizeof fds);
    memcpy(CMSG_DATA(c), fds, sizeof fds);
    ssize_t n;
    do n = sendmsg(sock, &msg, MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(packet.size());
}

namespace {

long long nowMs()
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

}  // namespace

// The child's resident memory in bytes (0 when it cannot be read).
unsigned long long archiverResidentBytes(pid_t pid)
{
    char path[64];
    snprintf(path, sizeof path, "/proc/%d/statm", static_cast<int>(pid));
    int fd = open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char buf[128];
    ssize_t n = read(fd, buf, sizeof buf - 1);
    close(fd);
    if (n <= 0) return 0;
    buf[n] = '\0';
    unsigned long long size = 0, resident = 0;
    if (sscanf(buf, "%llu %llu", &size, &resident) != 2) return 0;
    return resident * static_cast<unsigned long long>(sysconf(_SC_PAGESIZE));
}

std::string archiverEndText(int status)
{
    if (WIFSIGNALED(status)) {
        int sig = WTERMSIG(status);
        if (sig == SIGXCPU) return "the archiver used up its CPU time bound";
        const char* name = strsignal(sig);
        return "the archiver ended by signal " + std::to_string(sig) + (name ? std::string(" (") + name + ")" : "");
    }
    return "the archiver ended without a status";
}

namespace {

// One command being waited for: its output pipes, the child, and how it ended.
struct Wait {
    pid_t pid = -1;
    bool serving = false;
    int out = -1, err = -1;   // read ends; err -1 when both go to one pipe
    ArchiverOutput* output = nullptr;
    int (*askStop)() = nullptr;
    std::string pending;      // console output not yet ended by a line end
    bool gotStatus = false;
    int status = 0;
    bool ended = false;       // the child (a process per command) is gone
    int endStatus = 0;
};

void closeFd(int* fd)
{
    if (*fd >= 0) close(*fd);
    *fd = -1;
}

// Reads what came on `*fd`; closes it at its end.
void drain(Wait* w, int* fd, bool isErr)
{
    char buf[READ_CHUNK];
    ssize_t n = read(*fd, buf, sizeof buf);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {
        closeFd(fd);
        return;
    }
    if (w->output && w->output->listing) {
        std::string* to = isErr ? w->output->messages : w->output->listing;
        if (to) to->append(buf, static_cast<size_t>(n));
    } else {
        showChildOutput(&w->pending, buf, static_cast<size_t>(n));
    }
}

void takeReply(Wait* w)
{
    char buf[32];
    ssize_t n = recv(server.sock, buf, sizeof buf - 1, 0);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
    if (n <= 0) {   // the child is gone without a reply
        int status = 0;
        while (waitpid(server.pid, &status, 0) < 0 && errno == EINTR) {
        }
        server.pid = -1;
        stopServer();
        w->ended = true;
        w->endStatus = status;
        return;
    }
    buf[n] = '\0';
    w->gotStatus = true;
    w->status = atoi(buf);
}

// Ends the child of a command that will not be waited for.
void abandon(Wait* w)
{
    if (w->serving)
        stopServer();
    else if (w->pid > 0) {
        kill(w->pid, SIGKILL);
        reap(w->pid);
    }
    closeFd(&w->out);
    closeFd(&w->err);
}

int waitFor(Wait* w, std::string* fault)
{
#ifdef SYS_pidfd_open
    int done = w->serving ? -1 : static_cast<int>(syscall(SYS_pidfd_open, w->pid, 0));
#else
    int done = -1;
#endif
    long long started = nowMs();
    for (;;) {
        bool finished = w->serving ? (w->gotStatus || w->ended) : w->ended;
        if (finished && w->out < 0 && w->err < 0) break;
        struct pollfd p[5];
        int n = 0, outAt = -1, errAt = -1, replyAt = -1, doneAt = -1;
        if (w->out >= 0) outAt = n, p[n++] = {w->out, POLLIN, 0};
        if (w->err >= 0) errAt = n, p[n++] = {w->err, POLLIN, 0};
        if (w->serving && !finished) replyAt = n, p[n++] = {server.sock, POLLIN, 0};
        if (!w->serving && !w->ended && done >= 0) doneAt = n, p[n++] = {done, POLLIN, 0};
        int input = consoleInputFd();
        if (input >= 0) p[n++] = {input, POLLIN, 0};
        int r = poll(p, static_cast<nfds_t>(n), WATCH_TICK_MS);
        if (r < 0 && errno != EINTR) break;
        const short ready = POLLIN | POLLHUP | POLLERR;
        if (r > 0 && outAt >= 0 && (p[outAt].revents & ready)) drain(w, &w->out, false);
        if (r > 0 && errAt >= 0 && (p[errAt].revents & ready)) drain(w, &w->err, true);
        if (r > 0 && replyAt >= 0 && (p[replyAt].revents & ready)) takeReply(w);
        if (!w->serving && !w->ended && (done < 0 || (r > 0 && doneAt >= 0 && (p[doneAt].revents & ready)))) {
            int status;
            pid_t got = waitpid(w->pid, &status, WNOHANG);
            if (got == w->pid) {
                w->ended = true;
                w->endStatus = status;
            }
        }
        if (input >= 0) {
            // Keys are taken as they come (a lone Esc times out from its
            // arrival); an Esc among them is answered now, the child running on.
            consoleTakeInput();
            if (w->askStop && consoleEscapeTyped() && w->askStop()) {
                abandon(w);
                if (done >= 0) close(done);
                *fault = "stopped with Esc";
                return ARCHIVER_STOPPED;
            }
        }
        bool running = w->serving ? !(w->gotStatus || w->ended) : !w->ended;
        if (running && nowMs() - started >= WATCH_TICK_MS) {
            pid_t pid = w->serving ? server.pid : w->pid;
            if (pid > 0 && archiverResidentBytes(pid) > SERVE_MEMORY_BOUND) {
                abandon(w);
                if (done >= 0) close(done);
                *fault = "the archiver needed more memory than it may use";
                return ARCHIVER_FAULT;
            }
        }
    }
    if (done >= 0) close(done);
    if (!w->pending.empty()) endChildOutput(&w->pending);
    if (w->serving && w->gotStatus) return w->status;
    if (WIFEXITED(w->endStatus)) return WEXITSTATUS(w->endStatus);
    *fault = archiverEndText(w->endStatus);
    return ARCHIVER_FAULT;
}

bool makePipe(int fds[2])
{
    if (pipe2(fds, O_CLOEXEC) != 0) return false;
    return true;
}

}  // namespace

int runArchiver(const std::string& program, bool serve, const std::vector<std::string>& words,
                const std::string& dir, ArchiverOutput* output, std::string* fault, int (*askStop)())
{
    bool collect = output && output->listing;
    int aheadStatus;
    if (serve && collect && archiverTakeAhead(program, words, output, fault, askStop, &aheadStatus)) return aheadStatus;
    int outPipe[2], errPipe[2] = {-1, -1};
    if (!makePipe(outPipe)) return ARCHIVER_NOT_RUN;
    if (collect && !makePipe(errPipe)) {
        close(outPipe[0]);
        close(outPipe[1]);
        return ARCHIVER_NOT_RUN;
    }
    int errWrite = collect ? errPipe[1] : outPipe[1];
    Wait w;
    w.output = output;
    w.askStop = askStop;
    w.out = outPipe[0];
    w.err = collect ? errPipe[0] : -1;
    bool sent = false;
    if (serve) {
        int dirFd = open(dir.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
        if (dirFd >= 0) {
            if (server.pid > 0 && (server.program != program || server.settings != archiverSettings())) stopServer();
            // A child that went away since its last command is started again.
            for (int tries = 0; tries < 2 && !sent; tries++)
                if (server.pid > 0 || startServer(program)) {
                    sent = sendArchiverRequest(server.sock, words, dirFd, outPipe[1], errWrite);
                    if (!sent) stopServer();
                    if (sent) commandsServed++;
                }
            close(dirFd);
        }
        w.serving = true;
        w.pid = server.pid;
    } else {
        std::vector<std::string> args{program};
        args.insert(args.end(), words.begin(), words.end());
        int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
        int savedErrno = 0;
        if (chdir(dir.c_str()) == 0) {
            w.pid = spawnChild(args, in, outPipe[1], errWrite);
            savedErrno = errno;
        }
        if (in >= 0) close(in);
        if (w.pid > 0) {
            // Another archiver gets the CPU bound our own sets itself.
            struct rlimit cpu = {SERVE_CPU_SECONDS, RLIM_INFINITY};
            prlimit(w.pid, RLIMIT_CPU, &cpu, nullptr);
            sent = true;
        }
        errno = savedErrno;
    }
    int savedErrno = errno;
    close(outPipe[1]);
    if (collect) close(errPipe[1]);
    if (!sent) {
        closeFd(&w.out);
        closeFd(&w.err);
        errno = savedErrno;
        return ARCHIVER_NOT_RUN;
    }
    return waitFor(&w, fault);
}

void archiverFinish()
{
    archiverFinishAhead();
    stopServer();
}

long archiverCommandsServed() { return commandsServed; }
long archiverChildrenStarted() { return childrenStarted; }
