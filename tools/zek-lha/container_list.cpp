// zek-lha l for containers other than LZH: the same layout as an LZH
// listing (five heading lines, one line per member, a rule, the totals), so
// the search reads them alike. "Packed" is the stored size where the
// container keeps one (ZIP), else the size.
#include <errno.h>
#include <stdio.h>
#include <unistd.h>

#include "archive.h"
#include "container.h"
#include "listing.h"
#include "listing_layout.h"


// "zek-lha: PATH: WHAT" to err (-1: nowhere).
void tell(int err, const char* path, const char* what)
{
    if (err < 0) return;
    writeOut(err, "zek-lha: " + printableText(path) + ": " + what + "\n");
}

int listContainer(Container* c, const char* path, int out, int err)
{
    std::string text = listingHeadings(path);
    uint64_t files = 0, size = 0, packed = 0;
    ContainerMember m;
    while (containerNext(c, &m)) {
        std::string name = safeMemberName(m.name);
        if (name.empty()) continue;
        text += listingMemberLine(name, m.size, m.packed, m.stamp + " " + m.method);
        files++;
        size += m.size;
        packed += m.packed;
    }
    text += listingTotals(files, size, packed);
    int status = writeOut(out, text) ? 0 : listingWriteFailure(errno);
    if (!c->damage.empty()) {
        tell(err, path, c->damage.c_str());
        status = 1;
    }
    containerClose(c);
    return status;
}

bool listOtherContainer(const char* path, int out, int err, int* status)
{
    Container c;
    if (containerOpen(&c, path)) {
        *status = listContainer(&c, path, out, err);
        return true;
    }
    const char* mismatch = containerMismatchText(path);
    if (!mismatch) return false;
    // Named like a container, holding none: an empty listing, as for a
    // damaged archive.
    writeOut(out, listingHeadings(path) + listingTotals(0, 0, 0));
    tell(err, path, mismatch);
    *status = EXIT_NOT_A_CONTAINER;
    return true;
}
