// Turning a decoder's crash into a failed member: handlers on their own stack
// (a runaway decoder may have used up the normal one), and under the
// sanitizers their death callback, which runs after their report.
#include "decoder_fault.h"

#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <initializer_list>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
#endif

namespace {

const char* volatile armedMessage = nullptr;
void (*volatile armedCleanup)() = nullptr;
bool installed = false;
alignas(16) char altStack[64 * 1024];

void failMember()
{
    const char* message = armedMessage;
    if (!message) return;
    armedMessage = nullptr;
    if (armedCleanup) armedCleanup();
    ssize_t ignored = write(STDERR_FILENO, message, strlen(message));
    (void)ignored;
    _exit(1);
}

void onFault(int sig)
{
    failMember();
    // Not decoding: the fault is ours; die of it as usual, leaving no
    // temporary file.
    if (armedCleanup) armedCleanup();
    signal(sig, SIG_DFL);
    raise(sig);
}

void install()
{
    stack_t ss;
    memset(&ss, 0, sizeof ss);
    ss.ss_sp = altStack;
    ss.ss_size = sizeof altStack;
    sigaltstack(&ss, nullptr);
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onFault;
    sa.sa_flags = SA_ONSTACK | SA_NODEFER | SA_RESETHAND;
    sigemptyset(&sa.sa_mask);
#if defined(__SANITIZE_ADDRESS__)
    // The sanitizers report a memory fault themselves, then call back.
    for (int sig : {SIGILL, SIGABRT}) sigaction(sig, &sa, nullptr);
    __sanitizer_set_death_callback(failMember);
#else
    for (int sig : {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT}) sigaction(sig, &sa, nullptr);
#endif
    installed = true;
}

} // namespace

#if defined(__SANITIZE_ADDRESS__)
// UBSan keeps its own death callbacks, out of reach of the one above: its
// report ends in abort(), which the handler takes.
extern "C" const char* __ubsan_default_options() { return "abort_on_error=1"; }
#endif

void decoderFaultArm(const char* message, void (*cleanup)())
{
    if (!installed) install();
    armedCleanup = cleanup;
    armedMessage = message;
}

void decoderFaultDisarm()
{
    armedMessage = nullptr;
}
