// DOS date and time words (FAT directory entries, LZH level 0 and 1 headers)
// taken apart, one reading for every reader of them.
#pragma once

struct DosDateTime {
    unsigned year, month, day;       // 1980-2107, 1-12 (0 and 13-15 as stored), 1-31
    unsigned hour, minute, second;   // second in steps of 2
};

inline DosDateTime decodeDosStamp(unsigned date, unsigned time)
{
    return {1980 + (date >> 9), (date >> 5) & 0xF, date & 0x1F, time >> 11, (time >> 5) & 0x3F, (time & 0x1F) * 2};
}
