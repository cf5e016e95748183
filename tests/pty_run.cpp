/*
 * Forks a child onto a new pseudo-terminal and collects two streams from it, terminal output and a
 * separate report pipe, until both end, the step callback returns false or time runs out. The
 * parent then closes its ends and reaps the child for its wait status.
 */
#include "pty_run.h"

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "platform/host/charset.h"
#include "platform/console/console_backend.h"
#include "platform/host/host.h"

PtyRun runPty(const std::function<void(FILE* out)>& body, const PtyStep& step)
{
    PtyRun run;
    int report[2];
    if (pipe(report) != 0) return run;
    struct winsize ws = {25, 80, 0, 0};
    int master;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    if (pid == 0) {
        close(report[0]);
        FILE* out = fdopen(report[1], "w");
        // Set before charsetInit and terminalStart, so both run with a UTF-8 locale whatever the
        // caller's environment.
        setenv("LC_ALL", "C.UTF-8", 1);
        charsetInit();
        std::string error;
        if (terminalStart(&error) != 0) {
            fprintf(out, "terminalStart: %s", error.c_str());
            fclose(out);
            _exit(2);
        }
        body(out);
        consoleShutdown();
        fclose(out);
        // _exit skips the atexit handlers and stdio buffers inherited from the parent; the report
        // is already flushed by fclose.
        _exit(0);
    }
    // While the parent held this write end, the report pipe would never reach end of file.
    close(report[1]);
    auto start = std::chrono::steady_clock::now();
    bool reportOpen = true, ptyOpen = true;
    while (reportOpen || ptyOpen) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
        poll(fds, 2, 10);
        char buf[65536];
        // POLLHUP counts too: on Linux, reading the master after the child's side closes gives -1
        // (EIO), which ends this stream.
        if (ptyOpen && (fds[0].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read(master, buf, sizeof buf);
            if (n > 0)
                run.screen.append(buf, static_cast<size_t>(n));
            else
                ptyOpen = false;
        }
        if (reportOpen && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            ssize_t n = read(report[0], buf, sizeof buf);
            if (n > 0)
                run.report.append(buf, static_cast<size_t>(n));
            else
                reportOpen = false;
        }
        long long ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        if (!step(master, run.screen, ms)) break;
        if (ms > 20000) {
            kill(pid, SIGKILL);
            break;
        }
    }
    close(master);
    close(report[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

bool ptyType(int master, const std::string& text)
{
    return write(master, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}
