// zek-lha l: the member listing of any container, in the layout of
// listing_layout.h. A damaged container lists the members read before the
// damage, ends the listing as usual and says what is wrong (exit 1).
#include <errno.h>
#include <string.h>

#include <cstdint>
#include <new>
#include <string>

#include "listing.h"
#include "listing_layout.h"
#include "member_file.h"
#include "member_name.h"
#include "reader.h"

namespace {

// "zek-lha: PATH: WHAT" to err (-1: nowhere); nothing in it reaches a
// terminal as a control.
void tell(int err, const char* path, const std::string& what)
{
    if (err < 0) return;
    writeOut(err, "zek-lha: " + printableText(path) + ": " + printableText(what) + "\n");
}

} // namespace

int listArchive(const char* path, int out, int err)
{
    Container c;
    std::string why;
    if (!containerOpen(&c, path, &why)) {
        tell(err, path, why);
        containerClose(&c);
        return 1;
    }
    std::string text = listingHeadings(path);
    uint64_t files = 0, size = 0, packed = 0;
    Member m;
    try {
        while (containerNext(&c, &m)) {
            std::string name = memberPath(m.folders, m.name);
            if (name.empty()) continue;
            text += listingMemberLine(name, m.size, m.packed, m.stamp + " " + m.method);
            files++;
            size += m.size;
            packed += m.packed;
        }
    } catch (const std::bad_alloc&) {
        // The listing itself does not fit: the members so far, and the damage.
        c.damage = "out of memory listing the container";
    }
    text += listingTotals(files, size, packed);

    int status = 0;
    if (!writeOut(out, text)) {
        // A listing cut short would read as a container with fewer members.
        int error = errno;
        tell(err, path, std::string("cannot write the listing: ") + strerror(error));
        status = listingWriteFailure(error);
    }
    if (!c.damage.empty()) {
        tell(err, path, c.damage);
        if (status == 0) status = 1;
    }
    containerClose(&c);
    return status;
}
