// Conversions between the host charset (the locale's LC_CTYPE) and CP932.
#pragma once

#include <string>

// Reads the locale; called by hostInit. A C or POSIX locale counts as UTF-8.
void charsetInit();
// True when the host charset is of the Shift_JIS family: bytes pass unchanged.
bool charsetPassThrough();
// The codeset charsetInit took from the locale ("UTF-8" for a plain ASCII one).
const char* hostCharsetName();
// Strict conversions: false (and *out untouched) when the text is not valid in
// the source charset or has no form in the target one.
bool hostToCp932Strict(const std::string& text, std::string* out);
bool cp932ToHostStrict(const std::string& text, std::string* out);
