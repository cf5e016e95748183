// The program driver: start-up, the search run and the exit.
#pragma once

#include "platform/platform.h"

// Puts every record and every module's state back to its state at program
// start (the start-up does this first; tests rely on it between runs).
void resetState();

// The whole program; does not return (ends through dosExit).
[[noreturn]] void zekMain(int argc, char** argv);

void startUp(int argc, char** argv);
// The start-up of a run that only hands out a file (--cat, --extract): the
// records reset, the archiver settings put aside, the work area checked.
void startUpForDelivery();
// zek --cat ENTRY, zek --extract ENTRY [DIR]; does not return.
[[noreturn]] void runMemberCommand(int argc, char** argv);
// Whether `arg` names one of those two commands.
int isMemberCommand(const char* arg);
// The paths to search, after the placeholder "Vux": from the command line,
// ZEKP, or the current directory.
extern char pathList[TEXT_SIZE];
void resetStartup();                     // resetState calls it
[[noreturn]] void showUsageAndExit();
void checkPath(const char* path);
void showPathList(const char* list);
int selectSearchPath(const char* list, int n);

[[noreturn]] void runSearch();
const char* onOffText(int flag);
