// The program driver: start-up, the search run and the exit.
#pragma once

#include "platform/platform.h"

// The whole program; does not return (ends through dosExit).
[[noreturn]] void zekMain(int argc, char** argv);

void startUp(int argc, char** argv);
extern char searchRoot[DOS_PATH_SIZE];   // the directory searched (startUp sets it)
void resetStartup();                     // resetState calls it
[[noreturn]] void showUsageAndExit();
void checkPath(const char* path);
void showPathList(const char* list);
int selectSearchPath(const char* list, int n);

[[noreturn]] void runSearch();
const char* onOffText(int flag);
