// Member names: what every container reader's names pass through before they
// are listed, matched or written.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// Longest name a listing line can hold: a line is read 79 bytes at a time,
// line feed included, so 78 bytes of text less the two leading blanks.
constexpr size_t LISTED_NAME_MAX = 76;

// The part of a (CP932) path after its last separator: '\\' unless it is a
// Shift-JIS trail byte, '/', or 0xFF (level 2 directories). For a name asked
// for, which may carry folders.
std::string basePart(const std::string& path);
// The name a member is listed, asked for and written under: its stored name
// (one component: a '/' or '\\' there is part of the name), each blank, '>',
// ':', '/', '\\' and control byte (C0, DEL, C1 alone or as UTF-8) turned into
// '_', "." and ".." into "_" and "__", cut to `maxBytes` at a character
// boundary. It is always a plain file name in the
// current directory and never a control sequence.
std::string safeMemberName(const std::string& stored, size_t maxBytes = LISTED_NAME_MAX);
// The name that identifies a member, listed and asked for: the safe names of
// the folders it lies in and its own, joined by '\\' (GAME2\\README.TXT).
// Empty and "." folders are left out, so no path begins with a separator;
// ".." is "__" as in any name. Never cut.
std::string memberPath(const std::vector<std::string>& folders, const std::string& name);
// A host text (a path, a name already converted) for a message: control
// bytes, C1 in UTF-8 included, become '?'.
std::string printableText(const std::string& text);
