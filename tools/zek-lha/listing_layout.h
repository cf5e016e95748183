// The layout of a zek-lha listing, for every kind of archive: five heading
// lines, one line per member, a rule and the totals. Readers skip the
// headings, take each following line as a member (its name from the third
// byte up to the first blank) until a line that begins with '-', and read
// each line whole. A line is at most 79 bytes, except one whose member name
// (often a path in the container's folders) is longer than its 12-byte
// field: that one holds the whole name and all its figures.
#pragma once

#include <cstdint>
#include <string>

// The five heading lines, naming the archive at `path`.
std::string listingHeadings(const char* path);

// One member's line: the name, its sizes and ratio, then `tail` (the time
// stamp and the method).
std::string listingMemberLine(const std::string& name, uint64_t size, uint64_t packed, const std::string& tail);

// The rule and the totals line.
std::string listingTotals(uint64_t files, uint64_t size, uint64_t packed);

// Writes all of `text` to `fd`; false with errno set when it cannot.
bool writeOut(int fd, const std::string& text);

// The exit status for a listing that could not be written: a cut listing
// would read as an archive with fewer members, and no room is said as such.
int listingWriteFailure(int error);
