// zek-lha: files of several D88 images, one after another (the disks of one
// program kept together; each header gives its image's size). Each image is
// a member named by its place, #1.D88, #2.D88..., whose data is that image
// as a file of its own: zek opens it as it opens any disk image, so a file
// on the second disk is GAMES.D88>#2.D88>README.TXT. A file of one image is
// not a set: the disk image reader reads it, as always.
#include <strings.h>

#include <algorithm>
#include <memory>

#include "disk_image.h"

namespace {

struct Image {
    uint64_t at;
    uint32_t size;
};

struct SetState {
    ContainerFile* file;
    std::vector<Image> images;
    std::string extension;   // of the members' names
    size_t next = 0;
};

// A set begins as one image that leaves room for more.
Bid setBid(const ContainerFile* head)
{
    uint32_t size = 0;
    if (!d88HeaderAt(head, 0, &size) || head->size - size < 0x2B0) return BID_NONE;
    return BID_MAYBE;
}

// The members keep the file's own D88 extension (a set of .D77 disks holds
// #1.D77...), else D88.
std::string memberExtension(const std::string& path)
{
    size_t dot = path.rfind('.');
    if (dot != std::string::npos && path.find('/', dot) == std::string::npos)
        for (const char* e : {"D88", "D98", "88D", "D77"})
            if (strcasecmp(path.c_str() + dot + 1, e) == 0) return e;
    return "D88";
}

void* setOpen(ContainerFile* file, int, std::string*)
{
    std::unique_ptr<SetState> s(new SetState);
    s->file = file;
    // Each header's size is checked against the file, so the images never
    // overlap nor outnumber what the file can hold.
    uint64_t at = 0;
    uint32_t size = 0;
    while (at < file->size && d88HeaderAt(file, at, &size)) {
        s->images.push_back(Image{at, size});
        at += size;
    }
    if (s->images.size() < 2) return nullptr;
    s->extension = memberExtension(file->name);
    return s.release();
}

bool setNext(void* state, Member* m, std::string*)
{
    SetState* s = static_cast<SetState*>(state);
    if (s->next >= s->images.size()) return false;
    m->name = "#" + std::to_string(s->next + 1) + "." + s->extension;
    m->size = m->packed = s->images[s->next].size;
    m->stamp = dosStampText(0, 0);
    m->method = "-d88-";
    m->stored = true;
    s->next++;
    return true;
}

std::string setWrite(void* state, const Member&, int fd)
{
    SetState* s = static_cast<SetState*>(state);
    if (s->next == 0) return "no member";
    const Image& image = s->images[s->next - 1];
    std::string buf(64 * 1024, '\0');
    for (uint64_t done = 0; done < image.size;) {
        size_t n = static_cast<size_t>(std::min<uint64_t>(buf.size(), image.size - done));
        if (!containerFileRead(s->file, buf.data(), n, image.at + done)) return "the image is cut short";
        std::string why = writeMemberData(fd, buf.data(), n);
        if (!why.empty()) return why;
        done += n;
    }
    return "";
}

void setClose(void* state) { delete static_cast<SetState*>(state); }

const char* const NO_EXTENSIONS[] = {nullptr};

} // namespace

extern const Reader D88_SET_READER = {"set of D88 images", NO_EXTENSIONS, "not a set of D88 images", 0, true, setBid,
                                      setOpen, setNext, setWrite, setClose};
