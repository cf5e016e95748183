// zek-lha: the parts of extraction that every kind of container shares:
// which member a request names, and the messages (writing a member whole or
// not at all is writeMember's, in member_file.h).
#pragma once

#include <time.h>

#include <functional>
#include <string>

// Host charset and signal handling; once, before any write.
void extractSetup();
// The host name to write when `request` names the member stored as
// `storedPath` (CP932), else an empty text.
std::string requestedName(const std::string& request, const std::string& storedPath);
void extractComplain(const char* archive, const std::string& name, const std::string& why);

// Lists or extracts `path` when it is a container other than an LZH
// archive (or named like one): true, with the exit status in *status. The
// listing goes to `out`, what is wrong to `err` (-1: nowhere).
bool listOtherContainer(const char* path, int out, int err, int* status);
bool extractOtherContainer(const char* path, char** names, int count, int* status);
