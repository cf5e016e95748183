// What the terminal is sent for each cell: the host charset's form of a
// character, cached; never a control.
#pragma once

#include <string>

#include "platform/console/console_model.h"

// Reads the host charset and fills the cache, unless already done.
void terminalGlyphsPrepare();
// The cache is stale (a new terminal, or a new locale): prepared again when next needed.
void terminalGlyphsForget();
bool terminalGlyphsUtf8();   // the host charset is UTF-8 (a C locale counts as UTF-8)
const std::string& terminalGlyph(const ConCell& c);
