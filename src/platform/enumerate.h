// Enumeration internals shared with the start-up.
#pragma once

// Forgets the mount table; it is read again by the next enumeration.
void enumerateReset();
