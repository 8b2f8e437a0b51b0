// The optional extension of the tuner library (tuner/StreamReaderExt.h), looked up at run time
// so that any library with the plain vendor interface still works.
#ifndef TUNER_CORE_TUNEREXTENSION_H
#define TUNER_CORE_TUNEREXTENSION_H

#include <string>

#include "tuner/StreamReaderExt.h"

namespace tuner {

struct Extension
{
    void (*setAirScanProgress)(AirScanProgressCallback) = nullptr;
    void (*abortAirScan)() = nullptr;
    const char* (*lastError)() = nullptr;
};

// What the loaded tuner library offers; every member may be null.
const Extension& extension();

// The library's reason for its last failure, or empty.
std::string lastErrorText();

} // namespace tuner

#endif
