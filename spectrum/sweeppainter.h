// Shows the points a sweep has just measured without redrawing the whole plot. While the
// scales stay as they are, only the canvas strip around the changed points is painted again,
// into the canvas's own backing store, and only the curve segments that reach into the strip
// are stroked; a wide antialiased curve of thousands of points would otherwise cost a full
// stroke per frame. A change of scale, or a canvas without a valid backing store, falls back to
// a full replot.
#ifndef SWEEPPAINTER_H
#define SWEEPPAINTER_H

#include <QRect>

class QwtPlot;
class QwtPlotCurve;

class SweepPainter
{
public:
    // The curve's samples must be in ascending x order.
    SweepPainter(QwtPlot* plot, QwtPlotCurve* curve);

    // Samples from..to (inclusive) changed since the last draw.
    void changed(int from, int to);
    // Shows every change so far; false when that took a full replot.
    bool draw();
    // A full replot has shown everything.
    void clear();

private:
    bool drawStrip();

    QwtPlot* plot;
    QwtPlotCurve* curve;
    int dirtyFrom = -1;
    int dirtyTo = -1;
};

#endif
