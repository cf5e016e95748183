// Signals while the terminal is the console: an ending signal or a stop
// gives the terminal back first (and writes out the line files), a resize or
// a continue is noted for the console to act on.
#include "platform/console/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "platform/files/line_files.h"
#include "platform/console/terminal_tty.h"

namespace {

// After a Ctrl-C or Ctrl-Z the shell's prompt comes on a fresh line below
// what the program drew.
void restoreForSignal()
{
    char buf[TTY_LEAVING_SIZE];
    ttyWrite(buf, ttyLeaving(buf));
    tcsetattr(STDIN_FILENO, TCSANOW, &tty.savedModes);
}

// Ctrl-C, SIGTERM, SIGHUP: the terminal back as it was, then the signal's own
// end (exit status 128 + the signal). While a child has the terminal, Ctrl-C
// is the child's business.
void onEndSignal(int sig)
{
    if (tty.handedOver && (sig == SIGINT || sig == SIGQUIT)) return;
    int saved = errno;
    lineFilesOnSignal();
    if (!tty.handedOver) restoreForSignal();
    signal(sig, SIG_DFL);
    raise(sig);   // delivered when this handler returns
    errno = saved;
}

void onStop(int)
{
    int saved = errno;
    lineFilesOnSignal();
    if (!tty.handedOver) restoreForSignal();
    signal(SIGTSTP, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &set, nullptr);
    raise(SIGTSTP);   // stopped here until continued
    sigprocmask(SIG_BLOCK, &set, nullptr);
    struct sigaction sa = {};
    sa.sa_handler = onStop;
    sa.sa_flags = SA_RESTART;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTSTP, &sa, nullptr);
    if (!tty.handedOver) {
        tcsetattr(STDIN_FILENO, TCSANOW, &tty.rawModes);
        tty.resumed = 1;
    }
    errno = saved;
}

void onResize(int) { tty.resized = 1; }

// Continued after a stop that did not come through onStop (SIGSTOP): the
// shell may have changed the modes meanwhile.
void onContinue(int)
{
    if (tty.handedOver) return;
    int saved = errno;
    tcsetattr(STDIN_FILENO, TCSANOW, &tty.rawModes);
    tty.resumed = 1;
    errno = saved;
}

// SIGQUIT and the crash signals end the program as well, so they too give the terminal back.
const int endSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGABRT, SIGSEGV, SIGBUS, SIGFPE, SIGILL};

}  // namespace

void terminalSignalsInstall()
{
    struct sigaction sa = {};
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;   // the rest of the program need not see EINTR; poll still returns
    for (int sig : endSignals) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == SIG_IGN) continue;   // e.g. started with nohup
        sa.sa_handler = onEndSignal;
        sigaction(sig, &sa, nullptr);
    }
    sa.sa_handler = onStop;
    sigaction(SIGTSTP, &sa, nullptr);
    sa.sa_handler = onResize;
    sigaction(SIGWINCH, &sa, nullptr);
    sa.sa_handler = onContinue;
    sigaction(SIGCONT, &sa, nullptr);
}

void terminalSignalsRestore()
{
    for (int sig : endSignals) {
        struct sigaction old;
        sigaction(sig, nullptr, &old);
        if (old.sa_handler == onEndSignal) signal(sig, SIG_DFL);
    }
    signal(SIGTSTP, SIG_DFL);
    signal(SIGWINCH, SIG_DFL);
    signal(SIGCONT, SIG_DFL);
}
