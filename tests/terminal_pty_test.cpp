// The terminal console on a pseudo-terminal: keys as the terminal sends them,
// and how often the screen is sent while the program works.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>

#include "platform/host/charset.h"
#include "platform/console/console_backend.h"
#include "platform/console/headless.h"
#include "platform/host/host.h"
#include "platform/platform.h"
#include "pty_run.h"

namespace {

// Runs `body` on the pseudo-terminal; `typed` is sent to it after `delayMs`.
PtyRun runOnPty(const std::function<void(FILE*)>& body, const std::string& typed = "", int delayMs = 100)
{
    bool sent = typed.empty();
    return runPty(body, [&](int master, const std::string&, long long ms) {
        if (!sent && ms >= delayMs) {
            if (!ptyType(master, typed)) return false;
            sent = true;
        }
        return true;
    });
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

// An Esc that came while the program was busy is a key at the first look:
// the look waits out the Esc's timeout rather than report nothing, since the
// search may end before it looks again.
TEST(TerminalPty, AnEscThatHasComeIsReadyAtTheFirstLook)
{
    PtyRun run = runOnPty(
        [](FILE* out) {
            usleep(300000);   // busy; the Esc comes at 100 ms
            int ready = dosKeyReady();
            fprintf(out, "%d %d", ready, ready ? conGetKey() : -1);
        },
        "\x1b", 100);
    EXPECT_EQ(run.report, "1 27");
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
