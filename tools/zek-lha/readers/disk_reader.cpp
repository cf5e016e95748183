// The disk image reader: the image's form is told by its header (NHD, NFD
// r0 and r1, FDD, DIM, HDD, SLH, DCP/DCU, FDI/HDI, D88, THD) or footer (VHD)
// or it has none (raw), and it is a disk image when a FAT volume is found on
// it: at its start, or in the partitions of its PC-98 partition table or
// master boot record (with the logical partitions of its extended
// partition). A file without a header and without a FAT volume is not one.
#include <memory>

#include "core/container_kinds.h"
#include "fat_reader.h"
#include "reader.h"

namespace {

struct DiskState {
    DiskImage disk;
    std::vector<FatVolume> volumes;
    std::vector<FatFile> files;
    std::vector<FatFolder> folders;
    std::vector<size_t> fileVolume;   // the volume of each file
    size_t next = 0;
    uint64_t fatBudget = 0;           // FAT bytes that may still be read
};

void addVolume(DiskState* s, const Volume& v)
{
    FatVolume fat;
    if (fatOpen(&v, &fat, &s->fatBudget)) s->volumes.push_back(std::move(fat));
}

Bid diskBid(const ContainerFile*) { return BID_MAYBE; }

void* diskOpen(ContainerFile* file, int, std::string* damage)
{
    std::unique_ptr<DiskState> s(new DiskState);
    s->fatBudget = file->size;
    // The forms with a signature first, then DCP, known by its exact length:
    // a THD or FDI header is only a few numbers that another form's first
    // bytes could pass for.
    bool header = readNhdImage(file, &s->disk) || readNfdImage(file, &s->disk) || readVfddImage(file, &s->disk) ||
                  readDimImage(file, &s->disk) || readHddImage(file, &s->disk) || readSlhImage(file, &s->disk) ||
                  readVhdImage(file, &s->disk) || readDcpImage(file, &s->disk) || readFdiImage(file, &s->disk) ||
                  readD88Image(file, &s->disk) || readThdImage(file, &s->disk);
    if (!header) rawImage(file, &s->disk);
    addVolume(s.get(), Volume{&s->disk, 0, s->disk.length});
    // A PC-98 table first. The second sector of an IBM disk may hold
    // anything (a boot loader's code): a disk whose PC-98 table names no FAT
    // volume is read through its master boot record.
    const char* tableDamage = nullptr;
    std::vector<Volume> partitions;
    if (s->volumes.empty()) pc98Partitions(&s->disk, &partitions);
    for (const Volume& v : partitions) addVolume(s.get(), v);
    if (s->volumes.empty()) {
        partitions.clear();
        mbrPartitions(&s->disk, &partitions, &tableDamage);
        for (const Volume& v : partitions) addVolume(s.get(), v);
    }
    if (s->volumes.empty() && !header) return nullptr;
    if (s->volumes.empty()) *damage = "no FAT volume in the disk image";
    if (tableDamage) *damage = tableDamage;
    if (s->disk.damage) *damage = s->disk.damage;
    // Partitions may overlap: all their directories together are read up to
    // the size of the image.
    uint64_t budget = file->size;
    for (size_t i = 0; i < s->volumes.size(); ++i) {
        fatListFiles(&s->volumes[i], &s->files, &s->folders, damage, &budget);
        s->fileVolume.resize(s->files.size(), i);
        if (damage->empty() && s->volumes[i].volume.length < s->volumes[i].bytes) *damage = "the image is cut short";
    }
    return s.release();
}

bool diskNext(void* state, Member* m, std::string*)
{
    DiskState* s = static_cast<DiskState*>(state);
    if (s->next >= s->files.size()) return false;
    const FatFile& f = s->files[s->next];
    m->name = f.name;
    for (uint32_t d = f.folder; d != FAT_ROOT && m->folders.size() < s->folders.size(); d = s->folders[d].parent)
        m->folders.insert(m->folders.begin(), s->folders[d].name);
    m->size = m->packed = f.size;
    m->stamp = dosStampText(f.date, f.time);
    m->mtime = dosStampTime(f.date, f.time);
    static const char* const METHODS[] = {"-f12-", "-f16-", "-f32-"};
    m->method = METHODS[s->volumes[s->fileVolume[s->next]].bits / 16];
    m->stored = true;
    s->next++;
    return true;
}

std::string diskWrite(void* state, const Member&, int fd)
{
    DiskState* s = static_cast<DiskState*>(state);
    if (s->next == 0) return "no member";
    size_t i = s->next - 1;
    return fatWriteFile(&s->volumes[s->fileVolume[i]], s->files[i], fd);
}

void diskClose(void* state) { delete static_cast<DiskState*>(state); }

} // namespace

extern const Reader DISK_IMAGE_READER = {"disk image", DISK_IMAGE_EXTENSIONS, "not a disk image with a FAT volume",
                                         0,            true,                  diskBid,               diskOpen,
                                         diskNext,     diskWrite,             diskClose};
