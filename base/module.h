// The program's own modules, beside it: libraries loaded by the first use of what they hold (the
// sound player, printing, the carrier monitors), so that a start loads none of their libraries.
#ifndef BASE_MODULE_H
#define BASE_MODULE_H

#include <QString>

namespace module {

// The entry of a module beside the program, loaded by its path (under AddressSanitizer dlopen's
// caller is the sanitizer's runtime, not the program with its RUNPATH). Null, with the reason
// in error, when the module or its entry cannot be loaded; the next call tries again.
void* entry(const char* fileName, const char* symbol, QString* error);

} // namespace module

#endif
