// The archiver as a child process: one zek-lha child per run that takes
// command lines over a socket (zek-lha --serve), started when first needed
// and again after a fault, or a process per command for any other archiver.
// Either way the child is bounded in memory and CPU time, what it writes is
// read as it comes, and Esc typed meanwhile ends the wait.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

// Where a command's output goes: standard output into `listing` and
// standard error into `messages` when `listing` is given; else both onto
// the console as they come.
struct ArchiverOutput {
    std::string* listing = nullptr;
    std::string* messages = nullptr;
};

enum {
    ARCHIVER_NOT_RUN = -1,   // it could not be started
    ARCHIVER_FAULT = -3,     // it ended without a status: a bound, a crash (*fault says which)
    ARCHIVER_STOPPED = -4,   // Esc was typed while it ran: it was ended
};

// Runs `program WORDS...` in the host directory `dir`: in the run's serving
// child when `serve` (the program is our own zek-lha), else as a process of
// its own. When Esc is typed meanwhile and `askStop` is given, it is called
// (the child runs on) and a true answer ends the child. Returns its exit
// status or one of ARCHIVER_*.
int runArchiver(const std::string& program, bool serve, const std::vector<std::string>& words,
                const std::string& dir, ArchiverOutput* output, std::string* fault, int (*askStop)() = nullptr);

// Ends the serving child and those asked ahead (at the end of a run).
void archiverFinish();

// Questions asked ahead of the walk (archiver_ahead.cpp): `words`, a command
// of our own zek-lha that writes no file ("l", "f"), run in `dir` by one of
// a few children of their own while the walk goes on; with
// `onlyLeftToChild`, a listing ("l", PATH) asked only when zek's own process
// would leave it to the child. runArchiver takes the answer of a question
// asked so (the same program, words and settings), waiting for it as for
// its own child; archiverDropAhead forgets the others.
void archiverAskAhead(const std::string& program, const std::vector<std::string>& words, const std::string& dir,
                      bool onlyLeftToChild = false);
bool archiverTakeAhead(const std::string& program, const std::vector<std::string>& words, ArchiverOutput* output,
                       std::string* fault, int (*askStop)(), int* status);
void archiverDropAhead();
void archiverFinishAhead();

// Shared by the run's child and those asked ahead: a request sent on the
// socket `sock` (serve.h), the settings a child starts under, a child's
// resident memory in bytes (0: unknown), and how a child ended, in words.
bool sendArchiverRequest(int sock, const std::vector<std::string>& words, int dirFd, int outFd, int errFd);
// A serving child of `program` (zek-lha --serve), its output thrown away:
// its pid and *sock the socket to it, or -1 when it cannot be started.
pid_t startServingChild(const std::string& program, int* sock);
std::string archiverSettings();
unsigned long long archiverResidentBytes(pid_t pid);
std::string archiverEndText(int status);
// A new run settles again which archiver it runs (archiver.cpp).
void archiverCallsReset();

// For tests: the commands the serving children took, and the children
// started, in this process so far.
long archiverCommandsServed();
long archiverChildrenStarted();
