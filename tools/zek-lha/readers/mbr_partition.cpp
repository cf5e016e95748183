// zek-lha: the partitions of an IBM-formatted hard disk. Its master boot
// record (0x55 0xAA at 510) holds four 16-byte entries at 446: u8 status,
// CHS start, u8 type, CHS end, u32 first sector, u32 sectors. An extended
// partition (type 0x05, 0x0F or 0x85) holds the logical partitions: each
// behind an extended boot record of the same layout whose first entry is
// the partition (counted from that record) and whose second is the next
// record (counted from the start of the extended partition). The chain is
// untrusted: its length is bounded, a record met again ends it, and so does
// one outside the extended partition or the image.
#include <algorithm>
#include <set>

#include "disk_image.h"

namespace {

constexpr uint32_t SECTOR = 512;
// More logical partitions than DOS has drive letters for.
constexpr int MAX_LOGICAL = 64;

bool extendedType(uint32_t type) { return type == 0x05 || type == 0x0F || type == 0x85; }

struct Entry {
    uint32_t type, first, count;
};

// The four entries of the boot record at sector `lba`; false when it is
// not one (no signature, or outside the disk).
bool bootRecord(const DiskImage* disk, uint64_t lba, Entry out[4])
{
    Volume whole{disk, 0, disk->length};
    unsigned char r[SECTOR];
    if (!volumeRead(&whole, r, sizeof r, lba * SECTOR) || r[510] != 0x55 || r[511] != 0xAA) return false;
    for (int i = 0; i < 4; ++i) {
        const unsigned char* e = r + 446 + 16 * i;
        out[i] = Entry{e[4], le32(e + 8), le32(e + 12)};
    }
    return true;
}

void note(const char** damage, const char* what)
{
    if (!*damage) *damage = what;
}

// The partition of `count` sectors at sector `lba`, cut at the end of the
// image; one that begins past it is not there.
void addPartition(const DiskImage* disk, uint64_t lba, uint32_t count, std::vector<Volume>* out,
                  const char** damage)
{
    uint64_t start = lba * SECTOR;
    if (start >= disk->length) {
        note(damage, "a partition lies past the end of the image");
        return;
    }
    uint64_t length = std::min<uint64_t>(disk->length - start, static_cast<uint64_t>(count) * SECTOR);
    out->push_back(Volume{disk, start, length});
}

void logicalPartitions(const DiskImage* disk, uint64_t extStart, uint64_t extCount, std::vector<Volume>* out,
                       const char** damage)
{
    std::set<uint64_t> seen;
    uint64_t record = extStart;
    for (int n = 0;; ++n) {
        if (n >= MAX_LOGICAL) {
            note(damage, "the extended partition holds too many logical partitions");
            return;
        }
        if (!seen.insert(record).second) {
            note(damage, "the extended partition's chain of boot records loops");
            return;
        }
        if (record < extStart || record - extStart >= extCount) {
            note(damage, "a boot record lies outside its extended partition");
            return;
        }
        Entry e[4];
        if (!bootRecord(disk, record, e)) {
            note(damage, (record + 1) * SECTOR > disk->length ? "a boot record lies past the end of the image"
                                                              : "an extended boot record has no signature");
            return;
        }
        const Entry* next = nullptr;
        for (const Entry& x : e) {
            if (x.type == 0 || x.count == 0) continue;
            if (extendedType(x.type)) {
                if (!next) next = &x;
            } else if (x.first != 0) {
                addPartition(disk, record + x.first, x.count, out, damage);
            }
        }
        if (!next) return;
        record = extStart + next->first;
    }
}

} // namespace

void mbrPartitions(const DiskImage* disk, std::vector<Volume>* out, const char** damage)
{
    Entry e[4];
    if (!bootRecord(disk, 0, e)) return;
    bool extended = false;
    for (const Entry& x : e) {
        if (x.type == 0 || x.first == 0) continue;
        if (!extendedType(x.type)) {
            addPartition(disk, x.first, x.count, out, damage);
        } else if (!extended) {
            // One extended partition is the rule; another is not followed.
            extended = true;
            logicalPartitions(disk, x.first, x.count, out, damage);
        }
    }
}
