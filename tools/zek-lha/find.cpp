// zek-lha f ARCHIVE CP932 UTF8 [CP932 UTF8]...: the members whose data holds
// every text (each pair one text, in its CP932 and its UTF-8 form, ASCII case
// ignored), listed in the layout of `l`. Each member's data goes from its
// reader into a pipe and is searched as it comes: nothing is written to a
// file, and a member is read no further than its last text. A damaged
// container lists what it could read and says what is wrong (exit 1).
#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <string.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <thread>

#include "core/content_match.h"
#include "decoder_fault.h"
#include "listing.h"
#include "listing_layout.h"
#include "member_name.h"
#include "reader.h"

namespace {

ContentScan scan;
constexpr size_t PIPE_READ = 1 << 18;
unsigned char block[PIPE_READ + CONTENT_FORM_SIZE];
std::string faultText;

void tell(int err, const char* path, const std::string& what)
{
    if (err < 0) return;
    writeOut(err, "zek-lha: " + printableText(path) + ": " + printableText(what) + "\n");
}

// Reads what the reader writes into the pipe and searches it; the pipe is
// closed as soon as every text was found, so the reader stops there.
void searchPipe(int fd, bool* holds)
{
    size_t carried = 0;
    for (;;) {
        ssize_t got = read(fd, block + carried, PIPE_READ);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        size_t size = carried + static_cast<size_t>(got);
        if (scanContentBlock(&scan, block, size)) {
            *holds = true;
            break;
        }
        carried = size < scan.carry ? size : scan.carry;
        memmove(block, block + size - carried, carried);
    }
    close(fd);
}

void noCleanup() {}

bool memberHolds(Container* c, const Member& m, const char* path)
{
    int p[2];
    if (pipe2(p, O_CLOEXEC) != 0) return false;
    int capacity = fcntl(p[1], F_SETPIPE_SZ, 1 << 20);
    if (capacity < 0) capacity = fcntl(p[1], F_GETPIPE_SZ);
    startContentScan(&scan);
    bool holds = false;
    // A member that fits in the pipe is written whole first and searched
    // after, with no thread to wait for; the pipe does not block, so a
    // member larger than it said only loses what did not fit. Larger ones,
    // and those of unknown size, are searched by a thread as they come.
    bool whole = m.size > 0 && capacity > 0 && m.size <= static_cast<uint64_t>(capacity);
    std::thread reader;
    if (whole)
        fcntl(p[1], F_SETFL, O_NONBLOCK);
    else
        reader = std::thread(searchPipe, p[0], &holds);
    // A crash in a decoder or a library ends the search of this container:
    // what was listed so far stands.
    faultText = "zek-lha: " + printableText(path) + ": " + printableText(m.name) + ": the data cannot be read\n";
    decoderFaultArm(faultText.c_str(), noCleanup);
    containerWrite(c, m, p[1]);   // a write cut short by the search is no failure
    decoderFaultDisarm();
    close(p[1]);
    if (whole)
        searchPipe(p[0], &holds);
    else
        reader.join();
    return holds;
}

}  // namespace

int findInArchive(const char* path, char* const* texts, int count, int out, int err)
{
    // The search closes the pipe early: a write into it is an error, no signal.
    signal(SIGPIPE, SIG_IGN);
    clearContentScan(&scan);
    for (int i = 0; i + 1 < count; i += 2)
        if (!addContentText(&scan, texts[i], texts[i + 1])) break;
    Container c;
    std::string why;
    if (!containerOpen(&c, path, &why)) {
        tell(err, path, why);
        containerClose(&c);
        return 1;
    }
    int status = 0;
    bool written = writeOut(out, listingHeadings(path));
    uint64_t files = 0, size = 0, packed = 0;
    Member m;
    while (written && containerNext(&c, &m)) {
        std::string name = memberPath(m.folders, m.name);
        if (name.empty() || !memberHolds(&c, m, path)) continue;
        // Line by line: a crash later on leaves the members found so far.
        written = writeOut(out, listingMemberLine(name, m.size, m.packed, m.stamp + " " + m.method));
        files++;
        size += m.size;
        packed += m.packed;
    }
    if (written) written = writeOut(out, listingTotals(files, size, packed));
    if (!written) {
        int error = errno;
        tell(err, path, std::string("cannot write the list: ") + strerror(error));
        status = listingWriteFailure(error);
    }
    if (!c.damage.empty()) {
        tell(err, path, c.damage);
        if (status == 0) status = 1;
    }
    containerClose(&c);
    return status;
}
