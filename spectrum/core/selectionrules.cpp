#include "spectrum/core/selectionrules.h"

#include <algorithm>
#include <cmath>

namespace selection {

namespace {
// MHz to kHz, truncated, within what 32 bits hold.
uint32_t toKHz(double mhz)
{
    const double khz = std::trunc(mhz * 1000.0);
    return uint32_t(std::min(std::max(khz, 0.0), 4294967295.0));
}
} // namespace

uint32_t roundToMHz(uint32_t kHz)
{
    const uint32_t r = kHz % 1000u;
    if (r > 500u)
        return kHz > UINT32_MAX - (1000u - r) ? kHz - r : kHz + (1000u - r);
    return kHz - r;
}

Range airScanRange(double leftMHz, double rightMHz, int loMHz, int hiMHz)
{
    Range range;
    if ((loMHz > leftMHz && loMHz > rightMHz) || (hiMHz < leftMHz && hiMHz < rightMHz))
        return range;
    const bool leftInside = loMHz <= leftMHz && leftMHz <= hiMHz;
    const bool rightInside = loMHz <= rightMHz && rightMHz <= hiMHz;
    range.startKHz = roundToMHz(leftInside ? toKHz(leftMHz) : toKHz(loMHz));
    range.stopKHz = roundToMHz(rightInside ? toKHz(rightMHz) : toKHz(hiMHz));
    range.valid = true;
    return range;
}

} // namespace selection
