// Host start-up and backend selection: used by main and by the tests, never by
// the core, which sees only platform.h.
#pragma once

#include <cstddef>
#include <string>

// Reads the host settings (locale charset, ZEK_DRIVES, the working directory,
// the TMP default) and resets every platform table. Returns 0, or 1 with a
// message for standard error in *error.
int hostInit(std::string* error);

// The program's arguments converted to CP932 (argv[0] kept). The array and its
// strings live until the next hostInit, for the program until it ends.
char** hostCoreArgs(int argc, char** argv);

// Writes "zek: TEXT" and a line end to standard error, control bytes as '?'.
// On a terminal the line breaks at blanks to fit its width, never inside a word.
void hostPrintError(const std::string& text);
// The columns of the terminal `fd` is, 0 when it is none (or implausibly narrow).
size_t hostTerminalColumns(int fd);
// `text` broken at blanks into lines of at most `width` columns ("\n", the
// lines after the first indented by two blanks); a word longer than a line
// stays where it stands. Columns are CP932 bytes when `cp932`, else UTF-8 characters.
std::string hostBreakAtBlanks(const std::string& text, size_t width, bool cp932);

// Selects the real terminal as the console: checks that standard output is a
// terminal of at least 80 x 12, enters raw mode, installs the signal handlers.
// Returns 0, or 1 with a message in *error.
int terminalStart(std::string* error);

// Selects the pipe console, for a standard output that is not a terminal: no
// screen, no key ever waited for (a key read gives Enter), and the text the
// program writes to the console goes to `textFd` as plain lines in the host
// charset (standard error; standard output for the help text). Matches go to
// standard output through dosPipeMatch. A reader of standard output that goes
// away stops the search; the program then ends by SIGPIPE like other tools.
void pipeConsoleStart(int textFd);
// The reader of standard output has gone: the program ends by SIGPIPE.
void pipeConsoleOutputGone();

// For tests: the run's private work directory is `dir` (which must exist)
// instead of a fresh one, so "$ZEK" in TMP is `dir`/$ZEK; empty for the
// real ones.
void workAreaForceRunDir(const std::string& dir);

// Conversions between the host charset and CP932 (for tests and main).
std::string hostToCp932(const std::string& text);
std::string cp932ToHost(const std::string& text);
std::string cp932ToUtf8(const std::string& text);
std::string utf8ToCp932(const std::string& text);
// Host text for a pipe or standard error: every control byte (C0, DEL, and
// C1 written as UTF-8) becomes '?'; all other bytes stay as they are.
std::string withoutControls(const std::string& hostText);
// A CP932 text in the host charset for a message or a pipe: converted whole,
// else character by character (one without a host form becoming '?'), so one
// bad byte never leaves the rest unconverted; controls as withoutControls.
std::string cp932ToHostPrintable(const std::string& text);
// A host name whose characters CP932 lacks in part stays as the host's own
// bytes in the core (hostToCp932 hands it over unchanged). In a CP932 text
// such bytes are told by their run: the non-ASCII bytes at `text` up to the
// next ASCII byte, when they are well-formed UTF-8 of a UTF-8 host and hold a
// character CP932 lacks. Its length, or 0.
size_t hostBytesRun(const char* text);
// Whether the UTF-8 character of `length` bytes takes two columns.
int hostCharIsWide(const char* utf8, size_t length);
