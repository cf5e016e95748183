// The pipe console, for a standard output that is not a terminal: nothing is
// drawn and no key is waited for. The console's text (messages, the
// archiver's output) goes out as plain lines in the host charset, and every
// match is printed on standard output as a host path.
#include <signal.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/dos_paths.h"
#include "core/entry_text.h"
#include "platform/console/console_model.h"
#include "platform/files/drives.h"
#include "platform/files/enumerate.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

enum { OUT_CHUNK = 32 * 1024, KEY_ENTER = 13 };   // half a pipe: the reader drains one while the next fills

int textFd = STDERR_FILENO;
std::string textLine;      // CP932 bytes of the console line being written
bool textStarted;          // a line with text has gone out

std::string out;           // matches not yet written to standard output
bool outBroken;            // the reader of standard output has gone
bool outFailed;            // standard output refused the text for another reason

// The directory of the last match, looked up once for all its matches.
std::string lastDosDir;
// The drives' current and walked directories then (driveMoves): twins share one DOS text.
unsigned long lastMoves;
std::string lastHostDir;
std::string lastHostDirShown;   // as printed: no control byte
// Whether the cache answers lastHostDir's plain names as spelled (-1: not asked yet).
int lastDirAsSpelled = -1;
unsigned lastDirEpoch;   // of the cache, when lastDirAsSpelled was asked

bool writeAll(int fd, const char* p, size_t n, int* error)
{
    while (n > 0) {
        ssize_t done = write(fd, p, n);
        if (done < 0 && errno == EINTR) continue;
        if (done <= 0) {
            *error = done < 0 ? errno : EIO;
            return false;
        }
        p += done;
        n -= static_cast<size_t>(done);
    }
    return true;
}

// A screen row ends in the blanks that fill it; the blank rows in front of
// the first text are the screen's spacing, not part of a message.
void endTextLine()
{
    size_t end = textLine.find_last_not_of(' ');
    textLine.erase(end == std::string::npos ? 0 : end + 1);
    if (textLine.empty() && !textStarted) return;
    textStarted = true;
    // On a terminal a message wider than it breaks at blanks, never inside a word.
    std::string broken = textLine;
    size_t columns = hostTerminalColumns(textFd);
    if (columns && textLine.size() > columns) broken = hostBreakAtBlanks(textLine, columns, true);
    textLine.clear();
    std::string lines;
    for (size_t at = 0; at <= broken.size();) {
        size_t end = broken.find('\n', at);
        if (end == std::string::npos) end = broken.size();
        lines += cp932ToHostPrintable(broken.substr(at, end - at)) + "\n";
        at = end + 1;
    }
    int error;
    writeAll(textFd, lines.data(), lines.size(), &error);
}

void echo(const char* text)
{
    for (const char* p = text; *p; p++) {
        switch (*p) {
        case '\r':
        case '\a':
            break;
        case '\n':
            endTextLine();
            break;
        default:
            textLine += *p;
        }
    }
}

void flushOut()
{
    if (out.empty()) return;
    int error = 0;
    if (!outBroken && !outFailed && !writeAll(STDOUT_FILENO, out.data(), out.size(), &error)) {
        if (error == EPIPE) {
            outBroken = true;
        } else {
            outFailed = true;
            std::string message = std::string("zek: standard output: ") + strerror(error) + "\n";
            writeAll(STDERR_FILENO, message.data(), message.size(), &error);
        }
    }
    out.clear();
}

int getKey() { return KEY_ENTER; }
int keyReady() { return 0; }
void nothing() {}
void nothingAtEnd(int) {}
int noInput() { return -1; }
bool noEscape() { return false; }
void noKeyDef(int, unsigned char def[6]) { memset(def, 0, 6); }
void ignoreKeyDef(int, const unsigned char*) {}

// Before a child runs: what went before it is out first.
void handOver() { flushOut(); }

void shutdown()
{
    if (!textLine.empty()) endTextLine();
    flushOut();
    conEcho = nullptr;
    if (outBroken) {
        // Ends the way other tools end when their reader goes away.
        signal(SIGPIPE, SIG_DFL);
        raise(SIGPIPE);
    }
}

bool isAscii(const char* text)
{
    for (const char* p = text; *p; p++)
        if (static_cast<unsigned char>(*p) >= 0x80) return false;
    return true;
}

struct PrintableBytes {
    bool of[256];
    constexpr PrintableBytes() : of()
    {
        for (int c = 0x20; c < 0x7F; c++) of[c] = true;
    }
};
constexpr PrintableBytes printable;

// The length of the part of the first `length` bytes of `text` that is
// printable ASCII, printed as it stands; eight bytes at a time where it can.
size_t printableAsciiLength(const char* text, size_t length)
{
    size_t n = 0;
    if constexpr (std::endian::native == std::endian::little) {
        const uint64_t ones = 0x0101010101010101ull, high = 0x80 * ones;
        // The high bit of each byte below 0x20, at or above 0x7F: the lowest is always right.
        auto plainWord = [&](size_t at) {
            uint64_t w;
            memcpy(&w, text + at, 8);
            return !(((w - 0x20 * ones) | (w + 0x01 * ones)) & high);
        };
        for (; n + 8 <= length; n += 8)
            if (!plainWord(n)) break;
        // Every whole word plain: the rest is in the last 8 bytes, which overlap them.
        if (n >= 8 && n + 8 > length && n < length && plainWord(length - 8)) return length;
    }
    while (n < length && printable.of[static_cast<unsigned char>(text[n])]) n++;
    return n;
}

// Printable ASCII: the same bytes in CP932 and on the host, and as printed.
bool isPrintableAscii(const char* text, size_t length)
{
    for (size_t i = 0; i < length; i++)
        if (static_cast<unsigned char>(text[i]) < 0x20 || static_cast<unsigned char>(text[i]) > 0x7E) return false;
    return true;
}

// A name the cache answers as spelled when it answers so at all: printable
// ASCII, one part, not "." or "..".
bool isPlainPrintable(const char* name, size_t length)
{
    if (length == 0 || (name[0] == '.' && (length == 1 || (length == 2 && name[1] == '.')))) return false;
    for (size_t i = 0; i < length; i++) {
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c < 0x20 || c > 0x7E || c == '/') return false;
    }
    return true;
}

// A member name in the host charset, without a control byte.
void appendMember(const char* name, size_t length)
{
    while (length > 0 && name[length - 1] == ' ') length--;   // the filling blanks
    if (length == 0) return;
    out += '>';
    if (isPrintableAscii(name, length))
        out.append(name, length);
    else
        out += cp932ToHostPrintable(std::string(name, length));
}

}  // namespace

const ConsoleBackend pipeBackend = {
    getKey, keyReady, nothing, nothing, nothing, noKeyDef, ignoreKeyDef,
    flushOut, handOver, nothing, shutdown, noInput, nothing, noEscape, nothingAtEnd, false,
};

int conIsPipe() { return activeBackend == &pipeBackend; }

void pipeConsoleOutputGone() { outBroken = true; }

void pipeConsoleStart(int fd)
{
    if (activeBackend != &pipeBackend) activeBackend->shutdown();
    activeBackend = &pipeBackend;
    conModelReset(25, 3);
    textFd = fd;
    textLine.clear();
    textStarted = false;
    out.clear();
    outBroken = outFailed = false;
    lastDosDir.clear();
    lastMoves = driveMoves - 1;
    lastHostDir.clear();
    lastHostDirShown.clear();
    lastDirAsSpelled = -1;
    forgetCachedNames();
    conEcho = echo;
    // A reader that goes away shows as EPIPE, so that the search can stop
    // and clean up its work directory first.
    signal(SIGPIPE, SIG_IGN);
}

int dosPipeCatalogueFile(const char* dosDir, const char* name, size_t length, int plain)
{
    if (outBroken || outFailed || lastDirAsSpelled != 1 || lastDirEpoch != cachedNamesEpoch()) return 0;
    if (lastMoves != driveMoves || strcmp(lastDosDir.c_str(), dosDir) != 0) return 0;
    if (!plain && !isPlainPrintable(name, length)) return 0;
    // Straight into the output: the directory, the name, the line end.
    size_t at = out.size(), dir = lastHostDirShown.size();
    out.resize(at + dir + length + 1);
    char* line = out.data() + at;
    memcpy(line, lastHostDirShown.data(), dir);
    memcpy(line + dir, name, length);
    line[dir + length] = '\n';
    if (out.size() >= OUT_CHUNK) flushOut();
    return outBroken || outFailed ? -1 : 1;
}

int dosPipeMatch(const char* dosDir, const char* name, const char* chainText, const char* innerName,
                 int listed)
{
    if (outBroken || outFailed) return -1;
    if (lastMoves != driveMoves || strcmp(lastDosDir.c_str(), dosDir) != 0) {
        int drive = driveOf(dosDir);
        const DriveEntry* entry = driveEntry(drive);
        lastDosDir = dosDir;
        lastMoves = driveMoves;
        // The walk's directory is the current one of its drive, or the one
        // it walked while it looks into an archive: its host spelling is
        // known. Any other (a catalogue's) is looked up.
        if (entry && dosPathOf(drive, entry->cur) == lastDosDir)
            lastHostDir = hostPathOf(drive, entry->cur);
        else if (entry && !entry->walked.empty() && dosPathOf(drive, entry->walked) == lastDosDir)
            lastHostDir = hostPathOf(drive, entry->walked);
        else
            lastHostDir = hostFormOfDosPathCached(lastDosDir);
        if (lastHostDir.empty() || lastHostDir.back() != '/') lastHostDir += '/';
        lastHostDirShown = withoutControls(lastHostDir);
        lastDirAsSpelled = -1;
    }
    // A real file's name keeps its raw host bytes, as find prints them, but
    // never a control byte (a catalogue line may hold any).
    out += lastHostDirShown;
    // A listed ASCII name is the host's own spelling (a control byte printed as '?').
    std::string delivered;
    size_t nameLength = strlen(name);
    size_t plain = listed ? printableAsciiLength(name, nameLength) : 0;
    if (!listed && (lastDirAsSpelled < 0 || lastDirEpoch != cachedNamesEpoch())) {
        lastDirAsSpelled = cachedNamesAsSpelled(lastHostDir);
        lastDirEpoch = cachedNamesEpoch();
    }
    if (!listed && lastDirAsSpelled && isPlainPrintable(name, nameLength))
        out.append(name, nameLength);   // what the lookup would answer, without it
    else if (listed && plain == nameLength)
        out.append(name, plain);
    else if (listed && isAscii(name + plain))
        out += withoutControls(name);
    else if (listed && deliveredHostName(lastHostDir.size() > 1 ? lastHostDir.substr(0, lastHostDir.size() - 1) : lastHostDir,
                                         name, &delivered))
        out += withoutControls(delivered);   // the entry itself, not a look-alike
    else if (!listed) {
        out += withoutControls(hostNameInCached(lastHostDir, name));
        if (!lastDirAsSpelled) {   // its first name may have checked it
            lastDirAsSpelled = cachedNamesAsSpelled(lastHostDir);
            lastDirEpoch = cachedNamesEpoch();
        }
    } else
        out += withoutControls(hostNameInCached(lastHostDir, name));
    size_t length;
    if (chainText[0])
        for (const char* p = chainText; (p = nextComponent(p, &length)) != nullptr; p += length) appendMember(p, length);
    if (chainText[0] || innerName[0]) appendMember(innerName, strlen(innerName));
    out += '\n';
    if (out.size() >= OUT_CHUNK) flushOut();
    return outBroken || outFailed ? -1 : 0;
}
