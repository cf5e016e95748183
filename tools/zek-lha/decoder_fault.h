// A fault inside a decoder (liblhasa's code, run on hostile data) ends the
// member it was decoding as a failure: what was written for it is removed, its
// message is printed and zek-lha exits 1, as for any failed member. The
// process cannot go on after a memory fault, so later members are not tried.
#pragma once

// From here until decoderFaultDisarm, a crash (SIGSEGV, SIGBUS, SIGILL,
// SIGFPE), an abort or a sanitizer's report runs `cleanup` (which must be
// async-signal-safe), writes `message` (kept by the caller) to standard error
// and exits 1. After decoderFaultDisarm a fault still runs `cleanup`, then
// ends the process by its signal.
void decoderFaultArm(const char* message, void (*cleanup)());
void decoderFaultDisarm();
