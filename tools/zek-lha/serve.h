// zek-lha --serve: the archiver as one child for a whole zek run. zek starts
// it once and hands it command lines over a socket instead of starting a
// process per member; the decoders and the library-backed readers run here,
// under bounds on memory and CPU time, never in zek's process.
//
// The protocol (standard input is a SOCK_SEQPACKET socket):
//   request: one packet holding the words of a zek-lha command line, each
//            ended by a NUL byte ("l", PATH or "e", "-a0n2", PATH, MEMBER, or
//            any other command zek-lha takes), with three descriptors passed
//            alongside (SCM_RIGHTS): the directory to run it in, and its
//            standard output and standard error;
//   reply:   one packet holding the exit status in decimal, sent once the
//            command is done and those two descriptors are closed.
// The server ends at the end of its input. A command that meets a bound
// (SERVE_MEMORY_BOUND of address space, SERVE_CPU_SECONDS of CPU time per
// request) ends the server: zek sees no reply, reports the container and
// starts another for the next request.
#pragma once

#define SERVE_COMMAND "--serve"

enum {
    SERVE_MAX_PACKET = 64 * 1024,
    SERVE_CPU_SECONDS = 60,
};
constexpr unsigned long long SERVE_MEMORY_BOUND = 512ULL << 20;

// Runs requests until zek goes; `run` is the program's own command dispatch
// (argc, argv as main gets them, argv[0] the program). Returns the exit status.
int serveRequests(int (*run)(int argc, char** argv));

// Limits that hold for the whole life of an archiver child: its address
// space (not under the sanitizers, whose shadow memory needs it all) and no
// core files in the work directory.
void applyProcessBounds();
// From now on the process may use SERVE_CPU_SECONDS more of CPU time.
void applyRequestCpuBound();
