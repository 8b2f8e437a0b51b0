// The four kinds of plot markers and the rules by which they are removed. A marker's kind is
// known only by its pen style, so every place that makes or removes markers goes through here.
#ifndef MARKERS_H
#define MARKERS_H

#include <QColor>
#include <QString>

class QwtPlot;
class QwtPlotMarker;

namespace markers {

enum class Kind
{
    Carrier,
    CarrierEdge,
    Cursor,
    Range,
    Other
};

// Dash: carrier; dash-dot-dot: carrier edge; dash-dot: cursor; solid: range.
Kind kindOf(const QwtPlotMarker* m);

QwtPlotMarker* makeCarrier(double mhz, const QColor& color, const QString& label);
QwtPlotMarker* makeCarrierEdge(double mhz, const QColor& color);
QwtPlotMarker* makeCursor(double mhz, const QColor& color, const QString& label);
QwtPlotMarker* makeRange(double mhz, const QColor& color, const QString& label);

// An RF scan starts: every marker goes.
void removeAll(QwtPlot* plot);
// An air scan starts: markers from fromMHz to toMHz (inclusive) whose pen is not solid.
void removeInsideRange(QwtPlot* plot, double fromMHz, double toMHz);
// An air scan ends, or a range is selected: vertical lines at level 0 with a solid pen.
void removeRangeMarkers(QwtPlot* plot);
// A carrier is marked or a cursor placed: cursor markers less than 6 MHz away.
void removeCursorsNear(QwtPlot* plot, double mhz);

} // namespace markers

#endif
