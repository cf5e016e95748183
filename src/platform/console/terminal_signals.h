// The terminal console's signal handlers: the terminal given back before the
// program ends or stops, the size read again after a resize or a continue.
#pragma once

void terminalSignalsInstall();
void terminalSignalsRestore();   // the handlers installed are taken away again
