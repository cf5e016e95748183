// The search engine: the search argument and name matching, the walk, match recording and
// the result store, archives, the saved result file.
#pragma once

#include "platform/platform.h"

// The search argument and name matching
void upcaseSjis(char* text);
int matchPattern(const char* pattern, const char* name);
void parseSearchSpec(const char* spec);
int matchesSpec(const char* name);
int isLeadByte(unsigned char byte);   // 0x81-0x9F, 0xE0-0xFE

// Walk and match recording
void walkDirectory();
void checkFile(const char* name);
void recordMatch(const char* name, const char* chainText, const char* innerName);
int storeIsFull();

// Archives
// Reads ZEK_ARCHIVES: the extensions of the files searched inside.
void loadArchiveKinds();
int isArchiveFile(const char* name);       // a disk file's name, any case
int isArchiveMember(const char* member);   // a member's name, as listed
void searchArchive(const char* archivePath, const char* chainText);
// The name the archiver writes a member under: its last path part, so a name
// from a listing or a catalogue never reaches a file outside the work directory.
const char* memberBaseName(const char* member);
// A byte-for-byte copy of an archive; 0, or -1 with no partial copy left.
int copyArchive(const char* from, const char* to);

// Result file
void writeResultLine(const char* text);
void searchResultFile();
