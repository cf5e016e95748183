// DOS paths as every module reads them.
#pragma once

// The drive number of a path's letter, either case (A is 1); 0 when its first
// byte is no letter.
inline int driveOf(const char* path)
{
    unsigned char letter = static_cast<unsigned char>(path[0]) | 0x20;
    return letter >= 'a' && letter <= 'z' ? letter - 'a' + 1 : 0;
}
