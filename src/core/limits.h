// Buffer sizes for the host: full paths, entry texts and result-file lines.
// Every fixed buffer of the program and its platform is one of these.
#pragma once

enum {
    DOS_PATH_SIZE = 4096,   // a full path "X:\..." of up to 4095 bytes
    TEXT_SIZE = 8192,       // entry texts and result-file lines of up to 8191
};
