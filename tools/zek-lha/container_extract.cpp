// zek-lha e for containers other than LZH: the same rules as for an
// archive (base names, ASCII case ignored, each member written whole into the
// current directory or not at all, the first of two same-named members).
#include <stdio.h>

#include <vector>

#include "archive.h"
#include "container.h"
#include "listing.h"
#include "member_file.h"
#include "member_write.h"

int extractContainer(Container* c, const char* path, char** names, int count)
{
    struct Request {
        std::string arg;
        bool done = false, ok = false;
    };
    std::vector<Request> requests;
    for (int i = 0; i < count; ++i) requests.push_back(Request{names[i]});
    size_t left = requests.size();
    bool full = false;   // a member failed for lack of room
    ContainerMember m;
    while (left > 0 && containerNext(c, &m)) {
        bool tried = false, ok = false, noRoom = false;
        for (Request& r : requests) {
            if (r.done) continue;
            std::string name = requestedName(r.arg, m.name);
            if (name.empty()) continue;
            if (!tried) {
                std::string why = writeMember(name, m.size, m.mtime,
                                              [c, &m](int fd) { return containerWrite(c, m, fd); }, &noRoom);
                ok = why.empty();
                if (noRoom) full = true;
                if (!ok) extractComplain(path, m.name, why);
                tried = true;
            }
            r.ok = ok;
            r.done = true;
            --left;
        }
    }
    int status = 0;
    if (left > 0 && !c->damage.empty()) {
        fprintf(stderr, "zek-lha: %s: %s\n", printableText(path).c_str(), c->damage.c_str());
        status = 1;
    }
    for (const Request& r : requests) {
        if (!r.done) extractComplain(path, r.arg, "no such member in the archive");
        if (!r.ok) status = 1;
    }
    containerClose(c);
    return full ? EXIT_NO_ROOM : status;
}

bool extractOtherContainer(const char* path, char** names, int count, int* status)
{
    Container c;
    if (!containerOpen(&c, path)) {
        const char* mismatch = containerMismatchText(path);
        if (!mismatch) return false;
        fprintf(stderr, "zek-lha: %s: %s\n", printableText(path).c_str(), mismatch);
        *status = EXIT_NOT_A_CONTAINER;
        return true;
    }
    extractSetup();
    *status = extractContainer(&c, path, names, count);
    return true;
}
