// zek-lha l: the member listing of any container, in the layout of
// listing_layout.h. A damaged container lists the members read before the
// damage, ends the listing as usual and says what is wrong (exit 1); a file
// that no reader takes says what it is not (exit 3).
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

// "zek-lha: PATH: WHAT"; nothing in it reaches a terminal as a control.
std::string saying(const char* path, const std::string& what)
{
    return "zek-lha: " + printableText(path) + ": " + printableText(what) + "\n";
}

} // namespace

int listArchiveText(const char* path, bool inProcessOnly, std::string* listing, std::string* messages,
                    bool (*stopNow)())
{
    Container c;
    std::string why;
    if (!containerOpen(&c, path, &why, inProcessOnly)) {
        *messages += saying(path, why);
        containerClose(&c);
        return 1;
    }
    if (c.leftToChild) {
        containerClose(&c);
        return LISTING_LEFT_TO_CHILD;
    }
    std::string& text = *listing;
    text += listingHeadings(path);
    uint64_t files = 0, size = 0, packed = 0;
    Member m;
    unsigned sinceAsked = 0;
    try {
        while (containerNext(&c, &m)) {
            if (stopNow && ++sinceAsked >= LISTING_ASK_EVERY) {
                sinceAsked = 0;
                if (stopNow()) {
                    containerClose(&c);
                    return LISTING_STOPPED;
                }
            }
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
    if (!c.damage.empty()) {
        *messages += saying(path, c.damage);
        status = containerIsNone(&c) ? EXIT_NOT_A_CONTAINER : 1;
    }
    containerClose(&c);
    return status;
}

bool listingLeftToChild(const char* path)
{
    Container c;
    std::string why;
    bool left = containerOpen(&c, path, &why, true) && c.leftToChild;
    containerClose(&c);
    return left;
}

int listArchive(const char* path, int out, int err)
{
    std::string text, messages;
    int status = listArchiveText(path, false, &text, &messages);
    if (!writeOut(out, text)) {
        // A listing cut short would read as a container with fewer members.
        int error = errno;
        if (err >= 0) writeOut(err, saying(path, std::string("cannot write the listing: ") + strerror(error)));
        status = listingWriteFailure(error);
    }
    if (err >= 0) writeOut(err, messages);
    return status;
}
