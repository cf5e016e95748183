// Exit internals shared with the start-up.
#pragma once

#include <string>

// Forgets a mark of dosMarkLeaveDirectory.
void exitReset();

// A problem of the host that the screens have no text for (the archiver
// cannot be run): kept, and written once to standard error at exit, after
// the terminal is restored.
void exitNoteProblem(const std::string& text);
