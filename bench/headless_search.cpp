// Runs one zek search in-process on the headless console, for comparing the
// cost of drawing on a real terminal. Usage:
//   headless_search KEYS ARG...
// KEYS are typed one per wait ("\r" answers the start prompt; "\\e" stands for
// Esc). Prints "start NANOSECONDS" (wall clock just before the search) and
// "exit CODE SECONDS" and "matches COUNT" (the matches recorded).
#include <time.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/result_store.h"
#include "driver/driver.h"
#include "platform/console/headless.h"
#include "platform/host/host.h"

namespace {

std::string unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            char c = text[++i];
            out += c == 'e' ? '\x1b' : c == 'r' ? '\r' : c;
        } else {
            out += text[i];
        }
    }
    return out;
}

long long wallNanoseconds()
{
    timespec ts;
    clock_gettime(CLOCK_REALTIME, &ts);
    return ts.tv_sec * 1000000000LL + ts.tv_nsec;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        fprintf(stderr, "usage: headless_search KEYS ARG...\n");
        return 2;
    }
    headlessStart(25, 3);
    std::string error;
    if (hostInit(&error) != 0) {
        fprintf(stderr, "headless_search: %s\n", error.c_str());
        return 1;
    }
    headlessKeys(unescape(argv[1]));
    std::vector<char*> args{argv[0]};
    for (int i = 2; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    int count = static_cast<int>(args.size()) - 1;
    char** coreArgs = hostCoreArgs(count, args.data());
    long long start = wallNanoseconds();
    printf("start %lld\n", start);
    fflush(stdout);
    int code;
    try {
        zekMain(count, coreArgs);
    } catch (const HeadlessExit& e) {
        code = e.code;
    } catch (const HeadlessScriptEnd&) {
        code = -2;
    }
    printf("exit %d %.3f\n", code, (wallNanoseconds() - start) / 1e9);
    printf("matches %u\n", resultStore.entryCount);
    return 0;
}
