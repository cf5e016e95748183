// zek-lha --serve: command lines from zek over a socket, one at a time, each
// run as the program would run it with the descriptors zek passed as its
// directory and its standard output and error (see serve.h).
#include "serve.h"

#include "member_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

namespace {

enum { REQUEST_FDS = 3, SOCKET_FD = 0 };

struct Request {
    std::vector<std::string> words;
    int fds[REQUEST_FDS] = {-1, -1, -1};   // directory, output, error
};

void closeAll(Request* r)
{
    for (int& fd : r->fds)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

// The next request; false at the end of the input or on a packet that is not
// one (zek never sends such, so the server ends).
bool receive(Request* r)
{
    static char buf[SERVE_MAX_PACKET];
    union {
        char space[CMSG_SPACE(sizeof(int) * REQUEST_FDS)];
        struct cmsghdr align;
    } control;
    struct iovec iov = {buf, sizeof buf};
    struct msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    msg.msg_control = control.space;
    msg.msg_controllen = sizeof control.space;
    ssize_t n;
    do n = recvmsg(SOCKET_FD, &msg, MSG_CMSG_CLOEXEC);
    while (n < 0 && errno == EINTR);
    if (n <= 0) return false;
    for (struct cmsghdr* c = CMSG_FIRSTHDR(&msg); c; c = CMSG_NXTHDR(&msg, c))
        if (c->cmsg_level == SOL_SOCKET && c->cmsg_type == SCM_RIGHTS) {
            size_t count = (c->cmsg_len - CMSG_LEN(0)) / sizeof(int);
            const int* fds = reinterpret_cast<const int*>(CMSG_DATA(c));
            for (size_t i = 0; i < count; ++i) {
                if (i < REQUEST_FDS && r->fds[i] < 0)
                    r->fds[i] = fds[i];
                else
                    close(fds[i]);
            }
        }
    if ((msg.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) || buf[n - 1] != '\0') {
        closeAll(r);
        return false;
    }
    for (ssize_t at = 0; at < n;) {
        size_t length = strlen(buf + at);
        r->words.emplace_back(buf + at, length);
        at += static_cast<ssize_t>(length) + 1;
    }
    for (int fd : r->fds)
        if (fd < 0) {
            closeAll(r);
            return false;
        }
    return true;
}

bool reply(int status)
{
    std::string text = std::to_string(status);
    ssize_t n;
    do n = send(SOCKET_FD, text.data(), text.size(), MSG_NOSIGNAL);
    while (n < 0 && errno == EINTR);
    return n == static_cast<ssize_t>(text.size());
}

// The file size limit in force when the server started: each request starts
// from it again, since the member writer only ever lowers it.
struct rlimit startingFileLimit;

int runOne(Request* r, int (*run)(int, char**), int devNull)
{
    if (fchdir(r->fds[0]) != 0 || dup2(r->fds[1], STDOUT_FILENO) < 0 || dup2(r->fds[2], STDERR_FILENO) < 0) {
        closeAll(r);
        return 1;
    }
    closeAll(r);
    setrlimit(RLIMIT_FSIZE, &startingFileLimit);
    memberSizeLimitForget();
    applyRequestCpuBound();
    std::vector<char*> argv;
    static char program[] = "zek-lha";
    argv.push_back(program);
    for (std::string& w : r->words) argv.push_back(w.data());
    argv.push_back(nullptr);
    int status = run(static_cast<int>(argv.size() - 1), argv.data());
    fflush(stdout);
    fflush(stderr);
    // zek reads the output to its end before it takes the reply.
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    return status;
}

} // namespace

void applyProcessBounds()
{
    struct rlimit none = {0, 0};
    setrlimit(RLIMIT_CORE, &none);
#if !defined(__SANITIZE_ADDRESS__)
    struct rlimit space;
    if (getrlimit(RLIMIT_AS, &space) == 0 && (space.rlim_cur == RLIM_INFINITY || space.rlim_cur > SERVE_MEMORY_BOUND)) {
        space.rlim_cur = SERVE_MEMORY_BOUND;
        setrlimit(RLIMIT_AS, &space);
    }
#endif
}

void applyRequestCpuBound()
{
    struct rusage used;
    struct rlimit cpu;
    if (getrusage(RUSAGE_SELF, &used) != 0 || getrlimit(RLIMIT_CPU, &cpu) != 0) return;
    rlim_t want = static_cast<rlim_t>(used.ru_utime.tv_sec + used.ru_stime.tv_sec) + 1 + SERVE_CPU_SECONDS;
    if (cpu.rlim_max != RLIM_INFINITY && want > cpu.rlim_max) want = cpu.rlim_max;
    cpu.rlim_cur = want;
    setrlimit(RLIMIT_CPU, &cpu);
}

int serveRequests(int (*run)(int argc, char** argv))
{
    int devNull = open("/dev/null", O_RDWR | O_CLOEXEC);
    if (devNull < 0) return 1;
    getrlimit(RLIMIT_FSIZE, &startingFileLimit);
    // Without TZ the library's mktime looks at the host's zone file again for
    // every DOS time converted; named, it is read once (zek starts another
    // child when its TZ changes).
    if (!getenv("TZ")) setenv("TZ", ":/etc/localtime", 1);
    dup2(devNull, STDOUT_FILENO);
    dup2(devNull, STDERR_FILENO);
    for (;;) {
        Request r;
        if (!receive(&r)) return 0;
        if (!reply(runOne(&r, run, devNull))) return 0;
    }
}
