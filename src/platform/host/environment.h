// Environment internals shared with the start-up.
#pragma once

// Forgets the converted values handed out so far.
void environmentReset();
