// The program's environment is the real process environment, so every child
// inherits it; values cross the boundary converted to and from CP932.
#include <cstdlib>
#include <map>
#include <string>

#include "platform/host/environment.h"
#include "platform/host/host.h"
#include "platform/platform.h"

namespace {

struct CachedValue {
    std::string host;   // the host value it was converted from
    std::string cp932;
};

// One converted value per name: a pointer handed out stays valid until that
// variable changes.
std::map<std::string, CachedValue> cache;

}  // namespace

void environmentReset() { cache.clear(); }

const char* dosGetEnv(const char* name)
{
    std::string hostName = cp932ToHost(name);
    const char* value = getenv(hostName.c_str());
    if (!value) {
        cache.erase(hostName);
        return nullptr;
    }
    CachedValue& c = cache[hostName];
    if (c.host != value || (c.cp932.empty() && *value)) {
        c.host = value;
        c.cp932 = hostToCp932(c.host);
    }
    return c.cp932.c_str();
}

int dosPutEnv(const char* assignment)
{
    std::string text = assignment;
    size_t eq = text.find('=');
    if (eq == std::string::npos || eq == 0) return -1;
    std::string name = cp932ToHost(text.substr(0, eq));
    std::string value = text.substr(eq + 1);
    cache.erase(name);
    if (value.empty()) return unsetenv(name.c_str()) == 0 ? 0 : -1;
    return setenv(name.c_str(), cp932ToHost(value).c_str(), 1) == 0 ? 0 : -1;
}
