// The capability bits of GetCaps() by name, in bit order: what a device can do, for a list of
// devices that says it in words. Header-only.
#ifndef TUNER_CORE_CAPABILITIES_H
#define TUNER_CORE_CAPABILITIES_H

#include <cstdint>
#include <vector>

#include "tuner/StreamReader.h"

namespace capabilities {

struct Capability
{
    uint32_t mask;
    const char* name; // one word, for scripts as well as people
};

inline constexpr Capability kTable[] = {
    {CAPS_SNR_BER, "snr-ber"},       {CAPS_SIGNAL_INFO, "signal-info"}, {CAPS_RF_SCAN, "rf-scan"},
    {CAPS_IQ_SCAN, "constellation"}, {CAPS_AIR_SCAN, "air-scan"},       {CAPS_CIR_SCAN, "impulse-response"},
    {CAPS_ESNO_SCAN, "esno"},
};

// The names of the bits set in mask, in table order; bits no one tests are not named.
inline std::vector<const char*> names(uint32_t mask)
{
    std::vector<const char*> out;
    for (const Capability& c : kTable)
        if (mask & c.mask)
            out.push_back(c.name);
    return out;
}

} // namespace capabilities

#endif
