// Temporary: a minimal console so the platform tests link before the real
// console backends exist. Removed when they arrive.
#include <string>

#include "platform/console_backend.h"
#include "platform/headless.h"
#include "platform/host.h"
#include "platform/platform.h"

namespace {
std::string shown;
}

bool consoleHeadless() { return true; }
void consoleFlush() {}
void consoleHandOver() {}
void consoleTakeBack() {}
void consoleShutdown() {}
void headlessStart(int, int) { shown.clear(); }
std::string headlessScreenUtf8() { return cp932ToUtf8(shown); }
std::string headlessRowUtf8(int) { return cp932ToUtf8(shown); }
void conWindow(int, int, int, int) {}
void conClearWindow() { shown.clear(); }
void conPuts(const char* text) { shown += text; }
int conGetKey() { throw HeadlessScriptEnd{cp932ToUtf8(shown)}; }
