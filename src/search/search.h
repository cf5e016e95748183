// The search engine: specification and matching, the walk, match recording and
// the result store, archives, the saved result file.
#pragma once

// Specification and matching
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
void searchArchive(const char* archivePath, const char* chainText);

// Result file
void writeResultLine(const char* text);
void searchResultFile();
