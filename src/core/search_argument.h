// The search argument ("[ARCHIVES>]NAMES.EXTS"), taken apart: the archive mask
// and the name and extension lists the walk and the catalogue match against.
#pragma once

enum { ARCHIVE_MASK_SIZE = 16, PATTERN_LIST_SIZE = 256 };

struct SearchArgument {
    char archiveMask[ARCHIVE_MASK_SIZE];
    char nameList[PATTERN_LIST_SIZE];
    char extList[PATTERN_LIST_SIZE];
};
extern SearchArgument searchArgument;
