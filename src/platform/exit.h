// Exit internals shared with the start-up.
#pragma once

// Forgets a mark of dosMarkLeaveDirectory.
void exitReset();
