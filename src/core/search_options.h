// The search options (B, S, L, N, W, R), as the option word or ZEKS sets them.
#pragma once

struct SearchOptions {
    int optBeep, optSubdir, optLzh, optNlzh, optWrite, optRead;
};
extern SearchOptions searchOptions;
