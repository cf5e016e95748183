// zek-lha: disk images as a run of sectors. An image file holds its sectors
// after a header (FDI, HDI, NHD), scattered behind a track table (D88) or as
// they are (raw); a volume is a byte range of those sectors (a whole floppy
// or one partition of a hard disk). Every read is bounded by the file.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "reader.h"

// Sectors laid out in the order of the disk: a single extent for the
// header forms and raw images, one per sector for D88.
struct Extent {
    uint64_t logical;    // offset on the disk
    uint64_t file;       // offset in the image file
    uint32_t length;
    // A sector the image does not store: every byte of it is this value
    // (0 to 255); -1 for stored data.
    int fill = -1;
};

struct DiskImage {
    ContainerFile* file = nullptr;
    std::vector<Extent> extents;   // in logical order, without gaps
    uint64_t length = 0;           // bytes of disk
    uint32_t sectorSize = 0;       // from the header, 0 when unknown
    uint32_t heads = 0, sectors = 0;   // geometry from the header, 0 when unknown
    const char* form = "";
    const char* damage = nullptr;  // what the form's tables got wrong, if anything
};

// A byte range of a disk image.
struct Volume {
    const DiskImage* disk = nullptr;
    uint64_t start = 0, length = 0;
};

// Reads exactly len bytes at `at` of the volume; false outside it.
bool volumeRead(const Volume* v, void* buf, size_t len, uint64_t at);

inline uint32_t le16(const unsigned char* p) { return p[0] | (p[1] << 8); }
inline uint32_t le32(const unsigned char* p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

// One sector of a track as a form's table gives it: its number (R), where
// its data lies (or the byte it is filled with) and its size.
struct TrackSector {
    unsigned number;
    uint64_t file;
    uint32_t length;
    int fill = -1;
};
// Appends a track to the disk, its sectors in the order of their numbers.
void appendTrack(std::vector<TrackSector>* sectors, DiskImage* disk);
// True when [start, end) of the file overlaps no range taken before; then
// it is taken. A table may name one track or sector many times: the disk
// must never be larger than the file.
bool takeRange(std::map<uint64_t, uint64_t>* taken, uint64_t start, uint64_t end);

// The disk is the file from `at` on, at most `length` bytes of it.
bool singleExtent(ContainerFile* f, DiskImage* disk, uint64_t at, uint64_t length);
bool plausibleSectorSize(uint32_t n);

// The image forms, tried in this order by the caller. Each fills `disk` and
// returns true when the file has that form's header.
bool readNhdImage(ContainerFile* f, DiskImage* disk);
bool readFdiImage(ContainerFile* f, DiskImage* disk);   // FDI and HDI share a header
bool readD88Image(ContainerFile* f, DiskImage* disk);
// A D88 header at `at` of the file: its image's size (header included),
// which fits in the file.
bool d88HeaderAt(const ContainerFile* f, uint64_t at, uint32_t* diskSize);
bool readThdImage(ContainerFile* f, DiskImage* disk);
bool readNfdImage(ContainerFile* f, DiskImage* disk);     // r0, and r1 through the next
bool readNfdR1Image(ContainerFile* f, DiskImage* disk);
bool readVfddImage(ContainerFile* f, DiskImage* disk);    // Virtual98's FDD
bool readDimImage(ContainerFile* f, DiskImage* disk);     // DIFC's DIM
bool readHddImage(ContainerFile* f, DiskImage* disk);     // Virtual98's HDD (VHD1.00)
bool readSlhImage(ContainerFile* f, DiskImage* disk);     // SL9821's SLH
bool readVhdImage(ContainerFile* f, DiskImage* disk);     // Virtual PC's fixed VHD
bool readDcpImage(ContainerFile* f, DiskImage* disk);     // DCP and DCU
void rawImage(ContainerFile* f, DiskImage* disk);

// The partitions of a hard disk that may hold FAT volumes: those of its
// PC-98 partition table (when the disk's geometry is known), or those of its
// IBM master boot record and the logical ones chained behind its extended
// partition. For the latter *damage (left alone when nothing) says what the
// tables got wrong: a partition past the end of the image, a chain that
// loops or leaves its extended partition.
void pc98Partitions(const DiskImage* disk, std::vector<Volume>* out);
void mbrPartitions(const DiskImage* disk, std::vector<Volume>* out, const char** damage);
