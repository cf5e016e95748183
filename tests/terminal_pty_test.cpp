// The terminal console on a pseudo-terminal: keys as the terminal sends them,
// and how often the screen is sent while the program works.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/charset.h"
#include "platform/console_backend.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {

struct PtyRun {
    std::string screen;    // everything the program sent to the terminal
    std::string report;    // what the program wrote to its report pipe
    int status = -1;
};

// Runs `body` in a child whose standard input and output are an 80x25
// pseudo-terminal; `typed` is sent to it after `delayMs`.
PtyRun runOnPty(const std::function<void(FILE*)>& body, const std::string& typed = "", int delayMs = 100)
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
        _exit(0);
    }
    close(report[1]);
    auto start = std::chrono::steady_clock::now();
    bool sent = typed.empty();
    bool reportOpen = true, ptyOpen = true;
    while (reportOpen || ptyOpen) {
        struct pollfd fds[2] = {{master, POLLIN, 0}, {report[0], POLLIN, 0}};
        poll(fds, 2, 10);
        char buf[65536];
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
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!sent && ms.count() >= delayMs) {
            if (write(master, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size())) break;
            sent = true;
        }
        if (ms.count() > 20000) {   // a program that hangs fails, never hangs the test
            kill(pid, SIGKILL);
            break;
        }
    }
    close(master);
    close(report[0]);
    waitpid(pid, &run.status, 0);
    return run;
}

size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

TEST(TerminalPty, KeysArriveDecodedAndALoneEscAfterItsTimeout)
{
    PtyRun run = runOnPty(
        [](FILE* out) {
            for (int i = 0; i < 6; i++) fprintf(out, "%d ", conGetKey());
            auto t0 = std::chrono::steady_clock::now();
            int esc = conGetKey();
            auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
            fprintf(out, "%d %s", esc, waited.count() >= 40 ? "late" : "early");
        },
        "a\x1b[A\xe3\x81\x82\x7f\x1b", 150);
    EXPECT_EQ(run.report, "97 0 72 130 160 8 27 late") << run.report;
    EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0);
}

TEST(TerminalPty, WorkIsDrawnAtMostEvery30Milliseconds)
{
    const int lines = 20000;
    auto work = [&](FILE* out) {
        auto t0 = std::chrono::steady_clock::now();
        for (int i = 0; i < lines; i++) {
            conPrintf("%5u:%s\r\n", i, "README.TXT   >DOC.LZH      >\x82\xa0.TXT");
            dosKeyReady();
        }
        auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
        fprintf(out, "%lld", static_cast<long long>(ms.count()));
        conPuts("LAST-WORDS");   // shown by the flush at exit
    };
    PtyRun run = runOnPty(work);
    ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.report;
    long long terminalMs = atoll(run.report.c_str());
    size_t frames = count(run.screen, "\x1b[?25l");   // every frame that draws hides the cursor first
    EXPECT_LE(static_cast<long long>(frames), terminalMs / 30 + 3) << "frames in " << terminalMs << " ms";
    EXPECT_NE(run.screen.find("LAST-WORDS"), std::string::npos) << "the last state is shown at the end";

    headlessStart(25, 3);
    auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < lines; i++) {
        conPrintf("%5u:%s\r\n", i, "README.TXT   >DOC.LZH      >\x82\xa0.TXT");
        dosKeyReady();
    }
    auto headlessMs = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0);
    printf("%d lines: %lld ms on a terminal, %lld ms headless, %zu frames, %zu bytes sent\n", lines,
           terminalMs, static_cast<long long>(headlessMs.count()), frames, run.screen.size());
}

}  // namespace
