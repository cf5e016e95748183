// zek-lha: containers other than LZH archives, listed and extracted with the
// same command lines: FAT disk images (raw, FDI, D88, HDI, NHD, with a PC-98
// partition table or an IBM master boot record), ISO 9660 images and ZIP
// archives. The kind is told by the content; the extension only chooses what
// a file that is none of them is reported as.
#pragma once

#include <time.h>

#include <cstdint>
#include <string>
#include <vector>

#include "disk_image.h"
#include "fat_reader.h"

struct archive;

enum ContainerKind { CONTAINER_NONE, CONTAINER_DISK, CONTAINER_ISO, CONTAINER_ZIP };

struct ContainerMember {
    std::string name;     // stored path, CP932 bytes
    uint64_t size = 0, packed = 0;
    std::string stamp;    // "YYYY-MM-DD HH:MM:SS", or dashes when unknown
    time_t mtime = 0;     // for the extracted file; 0 when unknown
    std::string method;
    size_t index = 0;     // disk images: the file in `files`
};

struct Container {
    ContainerKind kind = CONTAINER_NONE;
    ImageFile file;
    DiskImage disk;
    std::vector<FatVolume> volumes;
    std::vector<FatFile> files;
    std::vector<size_t> fileVolume;   // the volume of each file
    size_t next = 0;
    struct archive* reader = nullptr;   // ISO and ZIP
    std::string damage;   // what is wrong with the container; empty when nothing
};

// Opens `path` when its content is one of the kinds; false otherwise (an LZH
// archive, or something else), with nothing left open.
bool containerOpen(Container* c, const char* path);
// The next member, or false at the end (c->damage then tells whether the
// end was clean).
bool containerNext(Container* c, ContainerMember* m);
// Writes the member just returned by containerNext into fd.
std::string containerWrite(Container* c, const ContainerMember& m, int fd);
void containerClose(Container* c);

// What a file named like one of the kinds but holding none is reported as
// ("not a disk image"...), or null for any other name.
const char* containerMismatchText(const char* path);

// ISO and ZIP through libarchive.
bool libarchiveOpen(Container* c, const char* path);
bool libarchiveNext(Container* c, ContainerMember* m);
std::string libarchiveWrite(Container* c, int fd);
void libarchiveClose(Container* c);

// DOS date and time fields as the listing shows them.
std::string dosStampText(unsigned date, unsigned time);
std::string unixStampText(time_t t);

// The two commands for a container already open; each returns the exit
// status and closes it.
int listContainer(Container* c, const char* path, int out, int err);
int extractContainer(Container* c, const char* path, char** names, int count);
