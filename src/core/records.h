// The shared records (run state, options, search argument, result store,
// directories, selection) back to their state at program start.
#pragma once

void resetRecords();
