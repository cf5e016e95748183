// zek-lha: FAT12, FAT16 and FAT32 volumes, read-only: the files of every
// directory (the 8.3 names as their bytes stand) and their data by cluster
// chain.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disk_image.h"

struct FatVolume {
    Volume volume;
    uint32_t sectorSize = 0, clusterSize = 0;
    uint64_t fatStart = 0, rootStart = 0, dataStart = 0;
    uint32_t rootEntries = 0;    // FAT12 and FAT16: the root directory's fixed size
    uint32_t rootCluster = 0;    // FAT32: the first cluster of the root directory
    uint32_t clusters = 0;       // data clusters, numbered from 2
    uint64_t bytes = 0;          // the volume's size by its boot sector
    int bits = 12;
    std::vector<uint32_t> fat;   // next cluster of every cluster (28 bits for FAT32)
};

// A directory a file lies in: its name and the directory it lies in
// (FAT_ROOT for the root).
struct FatFolder {
    std::string name;
    uint32_t parent;
};
constexpr uint32_t FAT_ROOT = UINT32_MAX;

struct FatFile {
    std::string name;            // NAME.EXT, bytes as stored
    uint32_t size = 0;
    uint32_t cluster = 0;
    unsigned date = 0, time = 0; // DOS fields
    bool broken = false;         // its cluster chain loops, leaves the volume or ends early
    uint32_t folder = FAT_ROOT;  // the directory it lies in
};

// Reads the boot sector's parameters and the first FAT (FAT32: the one in
// use), taking its bytes from *budget (false, the volume unread, when they
// exceed it): partitions may overlap, and all their FATs together are never
// larger than the image. A floppy of a standard size (PC-98 2HD and 2DD, IBM
// 2HD, 2DD and 2D) whose boot sector has no usable parameters is taken with
// that size's standard ones.
bool fatOpen(const Volume* v, FatVolume* fat, uint64_t* budget);
// Every file of every directory, depth first (the directories in *folders); `damage` tells what could not
// be read (empty when nothing). Directories are read up to *budget bytes in
// all (what is left goes back there): a directory tree is never larger than
// the image that holds it. Each file's cluster chain is followed once: one
// that loops, leaves the volume, ends early or runs into clusters another
// file or directory holds marks the file broken.
void fatListFiles(const FatVolume* fat, std::vector<FatFile>* files, std::vector<FatFolder>* folders,
                  std::string* damage, uint64_t* budget);
// Writes the file's data into fd; empty text on success, else why not (a
// broken file is refused before anything is written).
std::string fatWriteFile(const FatVolume* fat, const FatFile& file, int fd);
