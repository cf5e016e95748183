// The file extensions of every kind of container, one list for zek (which
// files are searched inside) and its archiver (what a file so named but
// holding none of them is reported as). Upper case, without the dot.
#pragma once

// LZH archives, and the LArc (-lz4-, -lz5-, -lzs-) and PMarc (-pm0- to -pm2-)
// archives that share their headers and liblhasa reads as well.
inline constexpr const char* const LZH_EXTENSIONS[] = {"LZH", "LHA", "LZS", "PMA", nullptr};
inline constexpr const char* const DISK_IMAGE_EXTENSIONS[] = {"FDI", "HDM", "XDF", "DUP", "TFD", "D88", "D98",
                                                              "88D", "D77", "NFD", "HDI", "NHD", "THD", "IMG",
                                                              "FDD", "DIM", "HDD", "SLH", "VHD", "DCP", "DCU",
                                                              nullptr};
// The disk image extensions zek always knew, at the head of the list: they
// match wherever they begin after a dot, the later ones only whole.
inline constexpr int DISK_IMAGE_FIRST_KINDS = 14;
inline constexpr const char* const ISO_EXTENSIONS[] = {"ISO", nullptr};
// CD images in other forms: a cue sheet, CloneCD's CCD and Alcohol's MDS
// describe a track file beside them (BIN, IMG, MDF: never opened on their
// own), a Nero NRG holds its tracks itself.
inline constexpr const char* const CUE_EXTENSIONS[] = {"CUE", nullptr};
inline constexpr const char* const CCD_EXTENSIONS[] = {"CCD", nullptr};
inline constexpr const char* const MDS_EXTENSIONS[] = {"MDS", nullptr};
inline constexpr const char* const NRG_EXTENSIONS[] = {"NRG", nullptr};
inline constexpr const char* const CD_IMAGE_EXTENSIONS[] = {"CUE", "CCD", "MDS", "NRG", nullptr};
inline constexpr const char* const CD_EXTENSIONS[] = {"ISO", "CUE", "CCD", "MDS", "NRG", nullptr};
inline constexpr const char* const ZIP_EXTENSIONS[] = {"ZIP", nullptr};
// What libarchive reads besides ZIP and ISO: 7-Zip, RAR, CAB, tar and cpio,
// and single compressed files (a compressed tar among them).
inline constexpr const char* const SEVENZIP_EXTENSIONS[] = {"7Z", nullptr};
inline constexpr const char* const RAR_EXTENSIONS[] = {"RAR", nullptr};
inline constexpr const char* const CAB_EXTENSIONS[] = {"CAB", nullptr};
inline constexpr const char* const TAR_EXTENSIONS[] = {"TAR", "CPIO", nullptr};
inline constexpr const char* const COMPRESSED_EXTENSIONS[] = {"GZ",  "TGZ", "BZ2", "TBZ", "TBZ2", "XZ", "TXZ",
                                                              "Z",   "TAZ", "ZST", "TZST", "LZ", "LZMA", nullptr};
// ARJ archives, read when Debian's arj program is installed.
inline constexpr const char* const ARJ_EXTENSIONS[] = {"ARJ", nullptr};
// Programs that may carry an archive after their code (self-extracting LZH,
// LArc, PMarc and ZIP archives): opened only when a short read of their ends
// says so. That read still costs more than the walk spends on a file, so
// they are searched inside only when ZEK_ARCHIVES names them.
inline constexpr const char* const PROGRAM_EXTENSIONS[] = {"EXE", "COM", nullptr};

// Every list above, in the order zek has always named them.
inline constexpr const char* const* const CONTAINER_EXTENSIONS[] = {LZH_EXTENSIONS, DISK_IMAGE_EXTENSIONS,
                                                                    ISO_EXTENSIONS, ZIP_EXTENSIONS,
                                                                    SEVENZIP_EXTENSIONS, RAR_EXTENSIONS,
                                                                    CAB_EXTENSIONS, TAR_EXTENSIONS,
                                                                    COMPRESSED_EXTENSIONS, CD_IMAGE_EXTENSIONS,
                                                                    ARJ_EXTENSIONS};

// The kinds by name, for ZEK_ARCHIVES: a name stands for all its extensions
// (an extension names itself: "LZH", "ZIP", "7Z"...).
struct ContainerKindName {
    const char* name;
    const char* const* extensions;
};
inline constexpr ContainerKindName CONTAINER_KIND_NAMES[] = {
    {"LARC", LZH_EXTENSIONS},      {"PMARC", LZH_EXTENSIONS},           {"DISK", DISK_IMAGE_EXTENSIONS},
    {"CD", CD_EXTENSIONS},        {"7ZIP", SEVENZIP_EXTENSIONS},       {"COMPRESSED", COMPRESSED_EXTENSIONS},
    {"SFX", PROGRAM_EXTENSIONS},   {"PROGRAMS", PROGRAM_EXTENSIONS},
};
