// Rules of the spectrum plot that need no widgets: the frequency axis ticks, the width of an
// exported document, and the level texts of the cursor read-outs.
#ifndef PLOTRULES_H
#define PLOTRULES_H

#include <QString>

namespace plotrules {

// Major tick step in MHz for a span of stop - start MHz.
int frequencyStep(int spanMHz);
// At most this many major ticks (span / step, integer division; may be 0 or negative for
// a degenerate span, which the plot raises to 1).
int frequencyMaxMajor(int spanMHz);

// Width in millimetres of an exported document showing spanMHz of the frequency axis.
int exportWidthMM(int spanMHz);
constexpr int exportHeightMM = 150;
constexpr int exportResolutionDpi = 96;

// "474 MHz"
QString frequencyText(double mhz);
// Level in the unit of the RF level mode: 0 raw gain (truncated), 2 dBmV, 3 dBµV, else dBm.
QString levelText(int rfLevelMode, double level);
// Second line of the cursor tracker: "\n-45.127 dBm".
QString trackerLevelText(int rfLevelMode, double level);
// Level part of the status text while a selection is dragged: ";  -45.127 dBm".
QString movedLevelText(int rfLevelMode, double level);

} // namespace plotrules

#endif
