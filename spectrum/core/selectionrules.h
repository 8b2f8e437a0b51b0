// How a click or drag on the spectrum becomes an air-scan range or a carrier to monitor.
#ifndef SPECTRUM_CORE_SELECTIONRULES_H
#define SPECTRUM_CORE_SELECTIONRULES_H

#include <cstdint>

namespace selection {

// A drag wider than this sets the air scan's range (once the air scan is available).
constexpr double kRangeMinWidthMHz = 10.0;
// A sample this close in frequency gives the cursor's level.
constexpr double kLevelNearMHz = 1.0;
// A new cursor replaces the cursors closer than this.
constexpr double kCursorReplaceMHz = 6.0;
// A click this close to the curve, in pixels, opens a monitor.
constexpr double kCurvePickPixels = 5.0;

struct Range
{
    bool valid = false; // false: the drag lies wholly outside the curve
    uint32_t startKHz = 0;
    uint32_t stopKHz = 0;
};

// The air-scan range of a drag from left to right MHz over a curve from lo to hi MHz (whole
// MHz): each edge inside the curve is taken, truncated to kHz, one outside becomes the curve's
// end; both then rounded to whole MHz (a remainder above 500 kHz up, else down).
Range airScanRange(double leftMHz, double rightMHz, int loMHz, int hiMHz);

// kHz rounded to whole MHz: a remainder above 500 up, otherwise down.
uint32_t roundToMHz(uint32_t kHz);

} // namespace selection

#endif
